// Picture decoding by content: PNG, JPEG and WebP give the same picture whatever the file is
// called; cut, corrupt and oversized files fail with a reason and leave the output untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/Image.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/PictureBytes.h"

namespace engine {
namespace {

// Left half red, right half blue, a transparent bottom-right quarter (for the formats that
// keep alpha).
Image picture(bool withAlpha) {
  Image img = test::solid(16, 8, test::kRed);
  test::paint(img, 8, 0, 8, 8, test::kBlue);
  if (withAlpha) test::paint(img, 8, 4, 8, 4, 0);
  return img;
}

std::vector<uint8_t> png(const Image& img) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(encodePng(img, out));
  return out;
}

TEST(ImageFormatsTest, EachFormatDecodesToThePictureItHolds) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    ImageFormat format;
    bool alpha;
    int tolerance;
  } cases[] = {
      {"PNG", png(picture(true)), ImageFormat::PNG, true, 0},
      {"JPEG", testing_support::jpegBytes(picture(false)), ImageFormat::JPEG, false, 8},
      {"WebP lossless", testing_support::webpBytes(picture(true)), ImageFormat::WEBP, true, 0},
      {"WebP lossy", testing_support::webpBytes(picture(false), false), ImageFormat::WEBP, false, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sniffImageFormat(c.bytes.data(), c.bytes.size()), c.format);
    Image out;
    std::string error;
    ASSERT_TRUE(decodeImage(c.bytes.data(), c.bytes.size(), out, &error)) << error;
    ASSERT_EQ(out.width, 16);
    ASSERT_EQ(out.height, 8);
    EXPECT_EQ(out.stride, 64);
    // Away from the colour edge, where lossy formats blur.
    EXPECT_TRUE(test::near(out.pixel(2, 2), test::kRed, c.tolerance));
    EXPECT_TRUE(test::near(out.pixel(13, 1), test::kBlue, c.tolerance));
    EXPECT_TRUE(test::near(out.pixel(13, 6), c.alpha ? 0u : test::kBlue, c.tolerance));
  }
}

TEST(ImageFormatsTest, BrokenFilesFailWithAReasonAndLeaveTheOutputAlone) {
  const std::vector<uint8_t> jpeg = testing_support::jpegBytes(picture(false));
  const std::vector<uint8_t> webp = testing_support::webpBytes(picture(true));
  // A JPEG whose frame header claims 40000 × 40000 pixels: refused before decoding.
  std::vector<uint8_t> huge = jpeg;
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 7] = 0x9C;
      huge[i + 6] = huge[i + 8] = 0x40;
      break;
    }
  }
  std::vector<uint8_t> corruptWebp = webp;
  for (size_t i = 20; i < corruptWebp.size(); ++i) corruptWebp[i] ^= 0x5A;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a PNG, JPEG or WebP"},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, "not a PNG, JPEG or WebP"},
      {"JPEG cut after its header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30), "corrupt JPEG"},
      {"JPEG of 40000 pixels a side", huge, "larger than"},
      {"WebP cut short", std::vector<uint8_t>(webp.begin(), webp.begin() + 16), "corrupt WebP"},
      {"WebP with scrambled data", corruptWebp, "corrupt WebP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image out = test::solid(2, 2, test::kGreen);
    std::string error;
    EXPECT_FALSE(decodeImage(c.bytes.data(), c.bytes.size(), out, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.pixel(1, 1), test::kGreen);
  }
}

}  // namespace
}  // namespace engine
