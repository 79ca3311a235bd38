#include <gtest/gtest.h>

#include <string>

#include "formats/PageFiles.h"
#include "formats/PageInfo.h"
#include "formats/PageNames.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

TEST(PageNames, NumberFromOneWithEnoughDigitsForTheCount) {
  struct Case {
    const char* path;
    int number;
    int count;
    const char* expected;
  };
  const Case cases[] = {
      {"/in/issue.tif", 1, 2, "/in/issue-p001.tif"},
      {"/in/issue.tif", 40, 40, "/in/issue-p040.tif"},
      {"/in/issue.TIFF", 999, 999, "/in/issue-p999.TIFF"},
      {"/in/issue.tif", 7, 1000, "/in/issue-p0007.tif"},
      {"/in/issue.tif", 10000, 10000, "/in/issue-p10000.tif"},
      {"/in/p.01.tif", 2, 3, "/in/p.01-p002.tif"},
      {"/in.d/scan", 2, 2, "/in.d/scan-p002"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberedPagePath(c.path, c.number, c.count), c.expected) << c.path << c.number;
  }
  // With the output naming rule a page of issue.tif becomes issue-p001.jpg.
  EXPECT_EQ(OutputPath(NumberedPagePath("/in/issue.tif", 1, 12), "/out", OutputFormat::Jpeg),
            "/out/issue-p001.jpg");
}

TEST(ScaledPageInfo, ResolutionFollowsTheExactSize) {
  const PageInfo dpi300{Resolution{300, 300}};
  // 2480 x 3508 at 50 %: the scaled sides are even, so exactly half.
  EXPECT_EQ(ScaledPageInfo(dpi300, 2480, 3508, 1240, 1754).resolution, (Resolution{150, 150}));
  // An odd side loses its last pixel to the even rounding: the resolution follows the pixels.
  const PageInfo odd = ScaledPageInfo(dpi300, 1001, 1000, 500, 500);
  ASSERT_TRUE(odd.resolution);
  EXPECT_DOUBLE_EQ(odd.resolution->x, 300.0 * 500 / 1001);
  EXPECT_DOUBLE_EQ(odd.resolution->y, 150);
  // No resolution stays none, an empty result has none.
  EXPECT_FALSE(ScaledPageInfo(PageInfo{}, 10, 10, 5, 5).resolution);
  EXPECT_FALSE(ScaledPageInfo(dpi300, 10, 10, 0, 0).resolution);
}

TEST(ValidResolution, RefusesValuesThatAreNotPositiveAndFinite) {
  EXPECT_TRUE(ValidResolution(72, 96));
  for (auto [x, y] : {std::pair{0.0, 72.0}, {72.0, -1.0}, {1.0 / 0.0, 72.0}, {0.0 / 0.0, 1.0}}) {
    EXPECT_FALSE(ValidResolution(x, y)) << x << " " << y;
  }
}

TEST(ResolutionFromPixelsPerMetre, WholeDotsPerInchWhenTheMetreCountCannotSayItCloser) {
  // 11811 and 5906 are the nearest whole counts to 300 and 150 dpi.
  EXPECT_EQ(ResolutionFromPixelsPerMetre(11811, 5906), (Resolution{300, 150}));
  EXPECT_EQ(ResolutionFromPixelsPerMetre(PixelsPerMetre(600), PixelsPerMetre(72)),
            (Resolution{600, 72}));
  EXPECT_EQ(ResolutionFromPixelsPerMetre(3780, 3780), (Resolution{96, 96}));  // 96.012 dpi
  const auto odd = ResolutionFromPixelsPerMetre(11800, 3700);  // 299.72 and 93.98 dpi
  ASSERT_TRUE(odd);
  EXPECT_DOUBLE_EQ(odd->x, 11800 * 0.0254);
  EXPECT_DOUBLE_EQ(odd->y, 3700 * 0.0254);
  EXPECT_FALSE(ResolutionFromPixelsPerMetre(0, 3780));
}

TEST(OpenPageBytes, SinglePageFormatsHaveOnePageAndTheDecodersPixels) {
  const Bitmap page = testing::TestPage(7, 5);
  const std::vector<uint8_t> png = EncodePng(page, 6);
  const std::unique_ptr<PageSource> source =
      OpenPageBytes(CopyBytes(png.data(), png.size()), "/mem/page.png");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->PageCount(), 1);
  EXPECT_TRUE(testing::SameBitmap(source->DecodePage(0).bitmap, page));
  EXPECT_THROW(source->DecodePage(1), ImageError);
  EXPECT_FALSE(OpenPageBytes(CopyBytes(png.data(), png.size()), "/mem/page.txt"));
}

}  // namespace
}  // namespace velmora
