// The frame handoff: both pixel layouts byte for byte, refusals that write nothing anywhere,
// unchanged frames that cost no copy, and a resized frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/jni/FrameHandoff.h"

namespace engine {
namespace {

// Tests the path from a rendered stage to pixels in a caller's buffer. The first two tests convert
// hand-made images with copyFramePixels; the fixture tests put a red 8 x 6 layer on the shared
// stage and ask a FrameHandoff for it, which answers CHANGED, UNCHANGED or REFUSED. Buffers are
// filled with the sentinel byte beforehand, so a write where none is allowed shows up. Scene
// changes reach the handoff through a stage step, and a new frame size through frameSizeChanged.
constexpr uint8_t kSentinel = 0xAB;
using Result = FrameHandoff::Result;

TEST(CopyFramePixels, EachLayoutHasItsDocumentedBytes) {
  Image frame = Image::make(2, 1);
  frame.setPixel(0, 0, 0xFF112233u);  // opaque R 11 G 22 B 33
  // Premultiplied means that no colour channel exceeds alpha: 40, 20 and 10 all lie below 80. Both
  // layouts must pass these values through without dividing by alpha.
  frame.setPixel(1, 0, 0x80402010u);  // half transparent, premultiplied
  {
    std::vector<uint32_t> out(2, 0);
    std::string error;
    // The capacity counts bytes, not elements: two pixels of 4 bytes make 8.
    ASSERT_TRUE(copyFramePixels(frame, PixelLayout::ARGB_PRE_INT, out.data(), 8, error)) << error;
    EXPECT_EQ(0xFF112233u, out[0]);
    EXPECT_EQ(0x80402010u, out[1]);
  }
  {
    std::vector<uint8_t> out(8, 0);
    std::string error;
    ASSERT_TRUE(copyFramePixels(frame, PixelLayout::RGBA_8888_BYTES, out.data(), 8, error)) << error;
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF, 0x40, 0x20, 0x10, 0x80}), out);
  }
}

TEST(CopyFramePixels, RgbaConversionCoversEveryPixelOfAnOddSizedFrame) {
  Image frame = Image::make(7, 5);
  // Red is x * 16 + y, different for each pixel and at most 6 * 16 + 4 = 100, so it fits a byte
  // and shows swapped rows or columns.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) frame.setPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 16 + y) << 16 | 0x0102u);
  // The frame takes 140 bytes and four more guard its end. 35 pixels leave a remainder for a loop
  // that converts several at a time.
  std::vector<uint8_t> out(7 * 5 * 4 + 4, kSentinel);
  std::string error;
  ASSERT_TRUE(copyFramePixels(frame, PixelLayout::RGBA_8888_BYTES, out.data(), out.size(), error));
  for (int i = 0; i < 35; ++i) {
    const int x = i % 7, y = i / 7;
    EXPECT_EQ(x * 16 + y, out[i * 4]) << i;
    EXPECT_EQ(0x01, out[i * 4 + 1]) << i;
    EXPECT_EQ(0x02, out[i * 4 + 2]) << i;
    EXPECT_EQ(0xFF, out[i * 4 + 3]) << i;
  }
  for (size_t i = 35 * 4; i < out.size(); ++i) EXPECT_EQ(kSentinel, out[i]) << "past the frame at " << i;
}

class FrameHandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Stage* stage = Stage::getInstance();
    // The stage is one shared instance, so state from an earlier test has to go before this one
    // sets it up.
    stage->reset();
    stage->getView()->setFrameSize(kWidth, kHeight);
    // With design size equal to frame size, one layer unit is one pixel and the layer covers the
    // frame exactly.
    stage->getView()->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::EXACT_FIT);
    Scene* scene = Scene::create();
    layer = LayerColor::create(Color4B(255, 0, 0, 255), kWidth, kHeight);
    scene->addChild(layer);
    stage->runWithScene(scene);
  }
  void TearDown() override { Stage::getInstance()->reset(); }

  // A buffer `slack` bytes larger than the frame, every byte the sentinel.
  static std::vector<uint8_t> buffer(int width, int height, size_t slack = 16) {
    // The cast comes first so that the product is computed in size_t; 8 x 6 with the default slack
    // gives 208 bytes.
    return std::vector<uint8_t>(static_cast<size_t>(width) * height * 4 + slack, kSentinel);
  }
  static bool untouched(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
      if (b != kSentinel) return false;
    return true;
  }
  static uint32_t pixelAt(const std::vector<uint8_t>& bytes, int index) {
    uint32_t v;
    // Copying avoids an unaligned uint32_t read from a byte buffer. The value comes out in host
    // byte order, so the expected constants for the byte layout below assume little-endian.
    std::memcpy(&v, bytes.data() + index * 4, 4);
    return v;
  }

  static constexpr int kWidth = 8;
  static constexpr int kHeight = 6;
  // Declared before the handoff, so it exists when SetUp creates the scene and is destroyed after
  // the handoff.
  AutoreleasePool pool;
  LayerColor* layer = nullptr;
  FrameHandoff handoff;
};

TEST_F(FrameHandoffTest, NothingRendersUntilAFrameIsAsked) {
  Stage::getInstance()->step(1.f / 60);
  // A step alone must not start rendering; isRendering turns true only in the tests that have
  // called handOff first.
  EXPECT_FALSE(handoff.isRendering());
  EXPECT_EQ(0u, handoff.framesRendered());
}

TEST_F(FrameHandoffTest, FirstHandOffGivesTheCurrentFrame) {
  std::vector<uint8_t> out = buffer(kWidth, kHeight);
  std::string error;
  ASSERT_EQ(Result::CHANGED,
            handoff.handOff(kWidth, kHeight, PixelLayout::ARGB_PRE_INT, out.data(), out.size(), error)) << error;
  for (int i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(0xFFFF0000u, pixelAt(out, i)) << i;
  for (size_t i = kWidth * kHeight * 4; i < out.size(); ++i) EXPECT_EQ(kSentinel, out[i]);
}

TEST_F(FrameHandoffTest, BadRequestsAreRefusedAndWriteNothing) {
  // 8 * 6 * 4 = 192 bytes, so the first row offers 191.
  const size_t exact = kWidth * kHeight * 4;
  struct Row {
    const char* what;
    int width, height, layout;
    bool nullBuffer;
    size_t capacity;
    const char* errorPart;
  } rows[] = {
      {"too small by one byte", kWidth, kHeight, 0, false, exact - 1, "needs"},
      {"empty", kWidth, kHeight, 1, false, 0, "needs"},
      {"null", kWidth, kHeight, 0, true, exact, "null"},
      {"wrong width", kWidth + 1, kHeight, 0, false, exact + 64, "the frame is 8x6"},
      {"wrong height", kWidth, kHeight - 1, 0, false, exact, "the frame is 8x6"},
      {"negative size", -kWidth, kHeight, 0, false, exact, "the frame is"},
      {"unknown layout", kWidth, kHeight, 7, false, exact, "layout"},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> out = buffer(kWidth + 1, kHeight);
    std::string error;
    // The rows keep the layout as an int so that 7 can be cast to a PixelLayout that is no known
    // layout.
    EXPECT_EQ(Result::REFUSED, handoff.handOff(row.width, row.height, static_cast<PixelLayout>(row.layout),
                                               row.nullBuffer ? nullptr : out.data(), row.capacity, error))
        << row.what;
    // Matching part of the message proves the call was refused for the row's own reason and not
    // for another one.
    EXPECT_NE(std::string::npos, error.find(row.errorPart)) << row.what << ": " << error;
    EXPECT_TRUE(untouched(out)) << row.what;
  }
  // A refusal hands nothing over: the next good call still gets the frame.
  std::vector<uint8_t> out = buffer(kWidth, kHeight);
  std::string error;
  EXPECT_EQ(Result::CHANGED, handoff.handOff(kWidth, kHeight, PixelLayout::ARGB_PRE_INT, out.data(), out.size(), error));
}

TEST_F(FrameHandoffTest, AFrameAlreadyHandedOverIsNotCopiedAgain) {
  std::vector<uint8_t> out = buffer(kWidth, kHeight);
  std::string error;
  ASSERT_EQ(Result::CHANGED, handoff.handOff(kWidth, kHeight, PixelLayout::ARGB_PRE_INT, out.data(), out.size(), error));
  std::vector<uint8_t> again = buffer(kWidth, kHeight);
  EXPECT_EQ(Result::UNCHANGED,
            handoff.handOff(kWidth, kHeight, PixelLayout::ARGB_PRE_INT, again.data(), again.size(), error));
  // UNCHANGED also means the new buffer was not written, even though it never received this frame:
  // what counts is what the handoff gave out, not which buffer got it.
  EXPECT_TRUE(untouched(again));
  const Image* frame = nullptr;
  // next follows the same rule as handOff, but offers the frame by pointer; here the pointer must
  // stay null.
  EXPECT_EQ(Result::UNCHANGED, handoff.next(kWidth, kHeight, again.size(), frame, error));
  EXPECT_EQ(nullptr, frame);
}

TEST_F(FrameHandoffTest, AStepThatChangesTheSceneGivesTheNewFrame) {
  std::vector<uint8_t> out = buffer(kWidth, kHeight);
  std::string error;
  ASSERT_EQ(Result::CHANGED, handoff.handOff(kWidth, kHeight, PixelLayout::RGBA_8888_BYTES, out.data(), out.size(), error));
  EXPECT_EQ(0xFF0000FFu, pixelAt(out, 0));  // bytes FF 00 00 FF: red, opaque
  layer->setColor(Color3B(0, 0, 255));
  // The recoloured layer is asked for only after a step, the point at which a handoff that is
  // already rendering gets its new frame.
  Stage::getInstance()->step(1.f / 60);
  EXPECT_TRUE(handoff.isRendering());
  ASSERT_EQ(Result::CHANGED, handoff.handOff(kWidth, kHeight, PixelLayout::RGBA_8888_BYTES, out.data(), out.size(), error));
  EXPECT_EQ(0xFFFF0000u, pixelAt(out, 0));  // bytes 00 00 FF FF: blue
}

TEST_F(FrameHandoffTest, AResizedFrameRefusesTheOldSizeAndHandsOverTheNew) {
  std::vector<uint8_t> out = buffer(kWidth, kHeight);
  std::string error;
  ASSERT_EQ(Result::CHANGED, handoff.handOff(kWidth, kHeight, PixelLayout::ARGB_PRE_INT, out.data(), out.size(), error));
  Stage::getInstance()->getView()->setFrameSize(4, 3);
  // Told after the view has its new size; from then on 8 x 6 is refused and 4 x 3 accepted.
  handoff.frameSizeChanged();
  std::vector<uint8_t> old = buffer(kWidth, kHeight);
  EXPECT_EQ(Result::REFUSED, handoff.handOff(kWidth, kHeight, PixelLayout::ARGB_PRE_INT, old.data(), old.size(), error));
  EXPECT_TRUE(untouched(old));
  // No slack: 4 * 3 * 4 = 48 bytes, which shows that a capacity equal to the need is enough.
  std::vector<uint8_t> small = buffer(4, 3, 0);
  EXPECT_EQ(Result::CHANGED, handoff.handOff(4, 3, PixelLayout::ARGB_PRE_INT, small.data(), small.size(), error));
  // Index 11 is the last of the 12 pixels, so the red has to reach the far corner of the smaller
  // frame.
  EXPECT_EQ(0xFFFF0000u, pixelAt(small, 11));
}

TEST(FrameSize, LimitsKeepTheByteCountWithinAJavaInt) {
  struct Row {
    int width, height;
    bool allowed;
  } rows[] = {{1, 1, true}, {kMaxFrameSide, kMaxFrameSide, true}, {0, 10, false}, {10, -1, false},
              {kMaxFrameSide + 1, 1, false}, {1, kMaxFrameSide + 1, false}};
  for (const Row& row : rows) EXPECT_EQ(row.allowed, isFrameSizeAllowed(row.width, row.height)) << row.width << "x" << row.height;
  // Widened before multiplying so that the check itself cannot overflow. The largest side that
  // passes is 23170, which gives 2147395600 bytes; 23171 would go over.
  EXPECT_LE(static_cast<long long>(kMaxFrameSide) * kMaxFrameSide * 4, 2147483647LL);
}

}  // namespace
}  // namespace engine
