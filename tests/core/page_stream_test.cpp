// A JPEG page handed out before its pixels are decoded, and the JPEG and PNG encoders
// following a stage that is still writing the page: the same pages and bytes as the plain calls,
// the same errors, and no row read before it is final.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "formats/CodecSupport.h"
#include "formats/ImageCodecs.h"
#include "formats/PageFiles.h"
#include "formats/PageStream.h"
#include "kernel/PixelRows.h"
#include "tests/core/job_test_support.h"
#include "tests/core/test_images.h"

namespace velmora {
namespace {

std::vector<bool> Every(int32_t n, int32_t step) {
  std::vector<bool> marks(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) marks[static_cast<size_t>(i)] = i % step == 0;
  return marks;
}

// Copies each row of a streamed page the moment it is published, as a stage that follows
// the decoder would read it.
std::vector<std::vector<uint8_t>> RowsAsPublished(PageStream& stream) {
  const RowFlow& rows = stream.Rows();
  const Bitmap& page = stream.Page().bitmap;
  std::vector<std::vector<uint8_t>> seen;
  for (int32_t y = 0; y < rows.Rows();) {
    rows.WaitFor(y + 1);
    for (const int32_t ready = rows.Ready(); y < ready; ++y) {
      seen.emplace_back(page.ScanLine(y), page.ScanLine(y) + page.Stride());
    }
  }
  return seen;
}

TEST(PageStream, GivesTheDecodedPageRowByRowOnEveryLayoutAndPart) {
  // Many batches of rows, each long enough to decode that a row published too early is
  // still being written when it is copied; odd sides, so that the kept parts are uneven.
  const Bitmap picture = testing::TestPage(1201, 157, 4);
  const PartWanted parts[] = {
      nullptr,
      [](int32_t w, int32_t h) { return PicturePart(Every(h, 2), Every(w, 2)); },
      [](int32_t, int32_t h) { return PicturePart(Every(h, 3)); },
      [](int32_t, int32_t h) { return PicturePart(std::vector<bool>(static_cast<size_t>(h))); },
  };
  for (const auto& [layout, file] : test::JpegLayouts(picture)) {
    for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
      const pixelrows::ScopedIsa scoped(isa);
      for (size_t n = 0; n < 2 * std::size(parts); ++n) {
        // The decoder on a thread of its own, or on this one with the follower on another.
        const bool decodedHere = n >= std::size(parts);
        SCOPED_TRACE(layout + ", part " + std::to_string(n % std::size(parts)) + ", " +
                     pixelrows::IsaName(isa) + (decodedHere ? ", decoded here" : ""));
        const PartWanted* part =
            parts[n % std::size(parts)] ? &parts[n % std::size(parts)] : nullptr;
        PageInfo info;
        int32_t pictureHeight = -1, pictureWidth = -1;
        const Bitmap whole = DecodeJpegLimited(file.data(), file.size(), "t.jpg", kMaxPixels, part,
                                               &info, &pictureHeight, &pictureWidth);
        const std::unique_ptr<PageStream> stream =
            StreamJpegLimited(file.data(), file.size(), "t.jpg", kMaxPixels, part);
        DecodedPage& page = stream->Page();
        // Known before the pixels.
        ASSERT_EQ(page.bitmap.Width(), whole.Width());
        ASSERT_EQ(page.bitmap.Height(), whole.Height());
        EXPECT_EQ(page.pictureHeight, pictureHeight);
        EXPECT_EQ(page.pictureWidth, pictureWidth);
        EXPECT_EQ(page.info.resolution.has_value(), info.resolution.has_value());
        ASSERT_EQ(stream->Rows().Rows(), whole.Height());
        std::vector<std::vector<uint8_t>> seen;
        if (decodedHere) {
          // The follower maps the memory ahead first, as the cleaning's thread does.
          std::thread follower([&] {
            stream->MapAhead();
            seen = RowsAsPublished(*stream);
          });
          stream->Decode();
          follower.join();
        } else {
          stream->Start();
          seen = RowsAsPublished(*stream);
        }
        stream->Finish();
        EXPECT_TRUE(testing::SameBitmap(page.bitmap, whole));
        ASSERT_EQ(seen.size(), static_cast<size_t>(whole.Height()));
        for (int32_t y = 0; y < whole.Height(); ++y) {
          ASSERT_EQ(0, std::memcmp(seen[static_cast<size_t>(y)].data(), whole.ScanLine(y),
                                   whole.Stride()))
              << "row " << y << " was published before it was written";
        }
      }
    }
  }
}

TEST(PageStream, ReportsTheErrorsOfAPlainDecodingAndAbortsItsRows) {
  const std::vector<uint8_t> file = test::JpegLayouts(testing::TestPage(64, 200, 2))[1].second;
  const auto plainError = [](const std::vector<uint8_t>& bytes, uint64_t maxPixels = 1 << 20) {
    return test::ErrorOf(
        [&] { DecodeJpegLimited(bytes.data(), bytes.size(), "t.jpg", maxPixels); });
  };
  // Found in the header, or in the sizes it gives: thrown by the call that hands the page
  // out.
  const struct {
    std::vector<uint8_t> bytes;
    uint64_t maxPixels;
  } refused[] = {
      {{}, 1 << 20}, {{'P', 'K', 3, 4}, 1 << 20}, {test::Prefix(file, 40), 1 << 20}, {file, 1000}};
  for (const auto& r : refused) {
    const std::string expected = plainError(r.bytes, r.maxPixels);
    ASSERT_NE(expected, "no error");
    EXPECT_EQ(test::ErrorOf(
                  [&] { StreamJpegLimited(r.bytes.data(), r.bytes.size(), "t.jpg", r.maxPixels); }),
              expected);
  }
  // Found among the pixels (the file ends early, or just before its end marker): the rows
  // stop arriving and Finish throws the plain decoding's error, from a decoder started on
  // its own thread or from one Finish runs itself.
  for (const size_t length : {file.size() / 3, file.size() - 2}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> cut = test::Prefix(file, length);
    const std::string expected = plainError(cut);
    ASSERT_NE(expected, "no error");
    const std::unique_ptr<PageStream> stream =
        StreamJpegLimited(cut.data(), cut.size(), "t.jpg", 1 << 20);
    if (length < file.size() / 2) {
      stream->Start();
      EXPECT_THROW(stream->Rows().WaitFor(stream->Rows().Rows()), FlowAborted);
    }
    EXPECT_EQ(test::ErrorOf([&] { stream->Finish(); }), expected);
    EXPECT_EQ(stream->Rows().Ready(), -1);
  }
}

TEST(PageStream, AStreamDroppedUnfinishedStopsItsDecoder) {
  // Dropped before it starts, at once, and while a follower is half way: none hangs or
  // touches freed memory (the sanitizer build checks the latter).
  const std::vector<uint8_t> file = test::JpegLayouts(testing::TestPage(300, 900, 3))[0].second;
  StreamJpegLimited(file.data(), file.size(), "t.jpg", kMaxPixels).reset();
  StreamJpegLimited(file.data(), file.size(), "t.jpg", kMaxPixels)->Start();
  std::unique_ptr<PageStream> stream =
      StreamJpegLimited(file.data(), file.size(), "t.jpg", kMaxPixels);
  stream->Start();
  stream->Rows().WaitFor(450);
  stream.reset();
}

// The encoders that can follow a stage, each beside its plain call.
const struct {
  const char* format;
  std::vector<uint8_t> (*following)(const Bitmap&, int, const PageInfo&, const RowFlow&);
  std::vector<uint8_t> (*plain)(const Bitmap&, int, const PageInfo&);
  int quality;
} kFollowers[] = {
    {"JPEG", EncodeJpegFollowing, EncodeJpeg, 77},
    {"PNG", EncodePngFollowing, EncodePng, 6},
};

// A gray page, and the same with colour from row `from` on (a JPEG is compressed from the
// gray bytes of a page whose first rows are gray, and must start again from its pixels).
Bitmap GrayPageColouredFrom(int32_t width, int32_t height, int32_t from) {
  Bitmap page = testing::TestPage(width, height, 3);
  for (int32_t y = 0; y < std::min(from, height); ++y) {
    uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) row[3 * x + 1] = row[3 * x + 2] = row[3 * x];
  }
  return page;
}

TEST(Encoders, FollowingAStageWriteTheBytesOfThePlainCall) {
  const PageInfo info{Resolution{150, 150}};
  const struct {
    const char* name;
    Bitmap page;
  } finals[] = {{"colour", testing::TestPage(97, 61, 7)},
                {"gray", GrayPageColouredFrom(97, 61, 61)},
                {"gray, then colour", GrayPageColouredFrom(97, 61, 40)}};
  for (const auto& [name, final] : finals) {
    for (const auto& e : kFollowers) {
      for (const int32_t batch : {1, 7, 16, 61}) {
        SCOPED_TRACE(std::string(e.format) + ", " + name + ", batches of " + std::to_string(batch));
        // The stage before sizes the page, then writes it a batch at a time, publishing each
        // batch once written; rows not yet published hold zeros meanwhile.
        Bitmap page;
        RowFlow rows(final.Height());
        std::thread stage([&] {
          page = Bitmap(final.Width(), final.Height());
          for (int32_t y = 0; y < final.Height(); y += batch) {
            const int32_t n = std::min(batch, final.Height() - y);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            for (int32_t i = 0; i < n; ++i) {
              std::memcpy(page.ScanLine(y + i), final.ScanLine(y + i), final.Stride());
            }
            rows.Publish(y + n);
          }
        });
        std::vector<uint8_t> bytes;
        EXPECT_NO_THROW(bytes = e.following(page, e.quality, info, rows));
        stage.join();
        EXPECT_EQ(bytes, e.plain(final, e.quality, info));
      }
    }
  }
}

// Handed to a sink, the bytes of a gray page are those of the plain call; a row of colour
// after gray ones cannot be taken back, so the caller is told to start again.
TEST(Encoders, JpegIntoASinkTellsWhenColourFollowsGray) {
  for (const int32_t from : {61, 17, 60}) {
    SCOPED_TRACE("colour from row " + std::to_string(from));
    const Bitmap page = GrayPageColouredFrom(97, 61, from);
    RowFlow rows(page.Height());
    rows.Finish();
    std::vector<uint8_t> bytes;
    const ByteSink sink = [&](const uint8_t* data, size_t size) {
      bytes.insert(bytes.end(), data, data + size);
    };
    if (from == page.Height()) {
      EncodeJpegFollowing(page, 80, {}, rows, sink);
      EXPECT_EQ(bytes, EncodeJpeg(page, 80));
    } else {
      EXPECT_THROW(EncodeJpegFollowing(page, 80, {}, rows, sink), RowsNotGray);
    }
  }
}

TEST(Encoders, FollowingAStageThatStopsThrowFlowAborted) {
  const Bitmap page = testing::TestPage(40, 64, 1);
  for (const auto& e : kFollowers) {
    for (const int32_t published : {0, 20}) {
      SCOPED_TRACE(std::string(e.format) + ", " + std::to_string(published) + " rows");
      RowFlow rows(page.Height());
      rows.Publish(published);
      std::thread stage([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rows.Abort();
      });
      EXPECT_THROW(e.following(page, e.quality, {}, rows), FlowAborted);
      stage.join();
    }
  }
}

// A page's first format, when it follows the cleaning: EncodePage's bytes at the same quality
// position for the formats whose rows are compressed in order, a refusal for the others.
TEST(Encoders, EncodePageFollowingGivesTheBytesOfEncodePage) {
  const Bitmap page = testing::TestPage(33, 20, 5);
  const PageInfo info{Resolution{200, 200}};
  RowFlow rows(page.Height());
  rows.Finish();
  for (const FormatSpec& spec : kFormats) {
    SCOPED_TRACE(spec.extension);
    if (EncodesFollowing(spec.id)) {
      EXPECT_TRUE(EncodePageFollowing(page, spec.id, 45, info, rows) ==
                  EncodePage(page, spec.id, 45, info));
    } else {
      EXPECT_THROW(EncodePageFollowing(page, spec.id, 45, info, rows), std::logic_error);
    }
  }
}

}  // namespace
}  // namespace velmora
