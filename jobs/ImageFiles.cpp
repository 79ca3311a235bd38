/*
 * Turns one cleaned page into a file per checked format and foretells the paths such a job will
 * write. EncodeImageFiles walks kFormats, takes a format's bytes from the ready-made EncodedFile
 * or from EncodePage, and then writes or commits them before the next format starts. OutputPathsOf
 * walks the same table through the same OutputPath call, so the naming and order of the two must
 * change together.
 */
#include "jobs/ImageFiles.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "formats/PageNames.h"
#include "util/DString.h"

namespace velmora {

void EncodeImageFiles(JobHost& host, const Bitmap& result, const PageInfo& info,
                      const std::string& namePath, const std::string& outputFolder,
                      FileWriter& writer, EncodedFile* encoded) {
  for (const FormatSpec& spec : kFormats) {
    if (!host.FormatChecked(spec.id)) continue;
    // Tested inside the loop so that a job with no format checked logs nothing, while the return
    // keeps several checked formats from logging the same line twice.
    if (result.Empty()) {
      // No format can hold a page without pixels.
      host.AppendLog("No output for " + namePath + ": the cleaned page is empty (" +
                     NumToStr(result.Width()) + " x " + NumToStr(result.Height()) + " pixels)");
      return;
    }
    const std::string path = OutputPath(namePath, outputFolder, spec.id);
    std::vector<uint8_t> bytes;
    OutputStream* written = nullptr;
    try {
      if (encoded != nullptr && encoded->format == spec.id) {
        if (encoded->error) std::rethrow_exception(encoded->error);
        written = encoded->stream.get();
        // Moved out, so one EncodedFile serves a single call; with a stream, the bytes are not
        // used at all.
        bytes = std::move(encoded->bytes);
      } else {
        bytes = EncodePage(result, spec.id, host.SliderPosition(Slider::Quality), info);
      }
    } catch (const ImageError&) {
      // Passes through with its own message; other exceptions gain the output path below.
      throw;
    } catch (const std::exception& e) {
      throw ImageError("cannot write " + path + ": " + e.what());
    }
    if (written != nullptr) {
      written->Commit();
    } else {
      writer.WriteFile(path, bytes);
    }
  }
}

void EncodeImageFiles(JobHost& host, const Bitmap& result, const std::string& inputPath,
                      const std::string& outputFolder, FileWriter& writer) {
  EncodeImageFiles(host, result, PageInfo{}, inputPath, outputFolder, writer);
}

std::vector<std::string> OutputPathsOf(const std::string& inputPath,
                                       const std::string& outputFolder,
                                       const std::array<bool, kFormatCount>& formats, int pageCount,
                                       bool halves) {
  std::vector<std::string> paths;
  auto add = [&](const std::string& namePath) {
    for (const FormatSpec& spec : kFormats) {
      if (formats[static_cast<size_t>(spec.id)]) {
        paths.push_back(OutputPath(namePath, outputFolder, spec.id));
      }
    }
  };
  // A count of 0 or less still runs once and lists the plain name.
  for (int page = 1; page <= std::max(pageCount, 1); ++page) {
    const std::string namePath =
        pageCount > 1 ? NumberedPagePath(inputPath, page, pageCount) : inputPath;
    add(namePath);
    if (halves) {
      // Halves are numbered under the page's name, so page 3 of 10 with two formats checked adds
      // six paths: two whole, then two for each half.
      add(NumberedPagePath(namePath, 1, 2));
      add(NumberedPagePath(namePath, 2, 2));
    }
  }
  return paths;
}

int PageCountOf(const std::string& path) {
  const InputFormat* format = InputFormatOf(path);
  if (format == nullptr || !format->severalPages) return 1;
  try {
    const std::unique_ptr<PageSource> source = OpenPageFile(path);
    return source ? source->PageCount() : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace velmora
