#include "jobs/StreamedPage.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "formats/ImageCodecs.h"
#include "formats/PageFiles.h"
#include "formats/PageStream.h"
#include "formats/SafeWrite.h"
#include "jobs/CleanBitmap.h"
#include "jobs/ImageFiles.h"
#include "jobs/SourcePage.h"
#include "kernel/FollowerThread.h"
#include "kernel/RowFlow.h"
#include "kernel/Strips.h"

namespace velmora {

namespace {

constexpr int32_t kUnscaledPercent = 100;

// The first format a page's files are written in, or none.
std::optional<OutputFormat> FirstFormat(JobHost& host) {
  const auto first =
      std::find_if(std::begin(kFormats), std::end(kFormats),
                   [&](const FormatSpec& spec) { return host.FormatChecked(spec.id); });
  if (first == std::end(kFormats)) return std::nullopt;
  return first->id;
}

// The host as the cleaning sees it while the page may still fail to decode: the progress
// it reports is held back until the decoder has succeeded, so that a page that fails to
// decode reports none, as when it was decoded before it was cleaned. Everything else goes
// straight to the host.
class ProgressAfterDecoding : public PipelineHost {
 public:
  ProgressAfterDecoding(PipelineHost& host, const PageStream& stream)
      : host_(host), stream_(stream) {}

  int32_t SliderPosition(Slider slider) override { return host_.SliderPosition(slider); }
  bool SwitchChecked(Switch sw) override { return host_.SwitchChecked(sw); }
  void SetProgressMax(int32_t max) override { Report(true, max); }
  void SetProgressPosition(int32_t position) override { Report(false, position); }
  void ProcessMessages() override { host_.ProcessMessages(); }
  bool ParametersFixed() override { return host_.ParametersFixed(); }
  GeometryOptions PageGeometry() override { return host_.PageGeometry(); }

  // Reports what was held back; called once the page is known to be sound.
  void Release() {
    released_ = true;
    for (const auto& [isMax, value] : held_) {
      if (isMax) {
        host_.SetProgressMax(value);
      } else {
        host_.SetProgressPosition(value);
      }
    }
    held_.clear();
  }

 private:
  void Report(bool isMax, int32_t value) {
    held_.emplace_back(isMax, value);
    if (released_ || stream_.Succeeded()) Release();
  }

  PipelineHost& host_;
  const PageStream& stream_;
  bool released_ = false;
  std::vector<std::pair<bool, int32_t>> held_;
};

// A stream for the file at path, into which its encoder writes the bytes as it makes them,
// or none when the file cannot be opened now: it is then encoded and written in its turn,
// which reports why, after any error of the page's decoding or cleaning, as always.
std::unique_ptr<OutputStream> OpenStreamOrNone(FileWriter& writer, const std::string& path) {
  try {
    return writer.OpenStream(path);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Joins a stage's thread however the scope ends. A flow it follows that is not complete by
// then is aborted first, so that the stage cannot wait for rows that will never come.
class JoinOnExit {
 public:
  JoinOnExit(std::thread& thread, RowFlow& followed) : thread_(thread), followed_(followed) {}
  ~JoinOnExit() {
    if (followed_.Ready() != followed_.Rows()) followed_.Abort();
    if (thread_.joinable()) thread_.join();
  }
  JoinOnExit(const JoinOnExit&) = delete;
  JoinOnExit& operator=(const JoinOnExit&) = delete;

 private:
  std::thread& thread_;
  RowFlow& followed_;
};

// Encodes page into encoded (a format that EncodesFollowing) on a thread of its own,
// following cleaned: into encoded's stream when it has one (a JPEG file; encodeAgain is set
// when writing to it failed or its bytes cannot go on as they began), otherwise into its
// bytes. The thread's error goes into
// encoded. Returns no thread, having started nothing, when the system has none to give.
std::thread StartEncoder(EncodedFile& encoded, const Bitmap& page, int quality,
                         const PageInfo& info, const RowFlow& cleaned, bool& encodeAgain) {
  try {
    return std::thread([&encoded, &page, &info, &cleaned, &encodeAgain, quality] {
      BecomeFollower();
      try {
        if (encoded.stream) {
          OutputStream& stream = *encoded.stream;
          EncodeJpegFollowing(page, quality, info, cleaned,
                              [&stream, &encodeAgain](const uint8_t* bytes, size_t size) {
                                try {
                                  stream.Write(bytes, size);
                                } catch (...) {
                                  encodeAgain = true;
                                  throw;
                                }
                              });
        } else {
          encoded.bytes = EncodePageFollowing(page, encoded.format, quality, info, cleaned);
        }
      } catch (const RowsNotGray&) {
        encodeAgain = true;
      } catch (...) {
        encoded.error = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

bool CleanOnePageStreamed(JobHost& host, PageSource& source, int index, const std::string& namePath,
                          const std::string& outputFolder, FileWriter& writer) {
  if (!host.ParametersFixed() || strips::Threads() < 2 || host.PageGeometry().AnyOn()) {
    return false;
  }
  const int32_t percent = host.SliderPosition(Slider::Scale);
  const std::unique_ptr<PageStream> stream = source.StreamPage(index, ScaledPart(percent));
  if (!stream) return false;
  DecodedPage& page = stream->Page();
  const int32_t width = page.pictureWidth != 0 ? page.pictureWidth : page.bitmap.Width();
  const int32_t height = page.pictureHeight != 0 ? page.pictureHeight : page.bitmap.Height();
  const int32_t scaledWidth = ScaledSide(width, percent);
  const int32_t scaledHeight = ScaledSide(height, percent);
  CleanedPage out;
  const bool inPlace =
      percent == kUnscaledPercent || (page.pictureWidth != 0 && page.pictureHeight != 0);
  if (!inPlace || scaledWidth <= 0 || scaledHeight <= 0) {
    // Scaled into a page of its own, or cleaned to nothing: the whole page first.
    stream->Finish();
    CleanDecodedPage(host, std::move(page), out);
    EncodeImageFiles(host, out.result, out.info, namePath, outputFolder, writer);
    return true;
  }
  out.info = ScaledPageInfo(host.InputResolution().Apply(page.info), width, height, scaledWidth,
                            scaledHeight);
  RowFlow cleaned(scaledHeight);
  std::optional<EncodedFile> encoded;
  bool encodeAgain = false;  // set by the encoder's thread, read once it is joined
  std::thread encoder;       // started by the cleaning's thread, joined here
  {
    const JoinOnExit join(encoder, cleaned);
    // The first format written follows the cleaning when its rows are written in order.
    const std::optional<OutputFormat> first = FirstFormat(host);
    if (first && EncodesFollowing(*first)) {
      encoded.emplace();
      encoded->format = *first;
      if (first == OutputFormat::Jpeg) {
        encoded->stream = OpenStreamOrNone(writer, OutputPath(namePath, outputFolder, *first));
      }
    }
    const int quality = host.SliderPosition(Slider::Quality);
    ProgressAfterDecoding cleaningHost(host, *stream);
    std::exception_ptr cleaningError;
    const auto clean = [&] {
      try {
        if (encoded) {
          encoder = StartEncoder(*encoded, page.bitmap, quality, out.info, cleaned, encodeAgain);
          // No thread to be had: the format is encoded after the cleaning, as the others are.
          if (!encoder.joinable()) encoded.reset();
        }
        CleanArriving(cleaningHost, page.bitmap, page.pictureWidth, page.pictureHeight,
                      stream->Rows(), cleaned);
      } catch (...) {
        cleaningError = std::current_exception();
        cleaned.Abort();
      }
    };
    // The decoder, which every stage waits for, runs on this thread, which has a processor
    // now; a new thread may wait for one. The stages are started from a thread of their own,
    // which maps the page's memory ahead of the decoder first and then cleans. With no thread
    // to be had, the decoder gets one if it can and the cleaning runs here.
    std::thread cleaning;
    try {
      cleaning = std::thread([&] {
        BecomeFollower();
        stream->MapAhead();
        clean();
      });
    } catch (const std::system_error&) {
      stream->Start();
      clean();
    }
    if (cleaning.joinable()) {
      stream->Decode();
      cleaning.join();
    }
    if (cleaningError) {
      // A decoding error comes first, as when the page was decoded before it was cleaned.
      stream->Finish();
      std::rethrow_exception(cleaningError);
    }
    stream->Finish();
    cleaningHost.Release();
  }
  if (page.bitmap.Width() != scaledWidth || page.bitmap.Height() != scaledHeight) {
    throw std::logic_error("the page cleaned in place is not the scaled page");
  }
  out.result = std::move(page.bitmap);
  // A file that could not be written as it was made is encoded and written again in its
  // turn, the usual way, which tells why it cannot be written; so is one whose rows turned
  // out not all gray after gray ones.
  if (encodeAgain) encoded.reset();
  EncodeImageFiles(host, out.result, out.info, namePath, outputFolder, writer,
                   encoded ? &*encoded : nullptr);
  return true;
}

}  // namespace velmora
