// Sprites, draw nodes and clipping nodes as scene objects (their pixels are checked in the
// renderer tests), and the PNG codec round trip.
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "tests/engine/gfx/GfxFixtures.h"

namespace engine {
namespace {

TEST(ImageCodecTest, PngRoundTripKeepsPremultipliedPixels) {
  // Pixels that are not set stay 0, fully transparent. The last check relies on this for (0, 1).
  Image image = Image::make(3, 2);
  image.setPixel(0, 0, test::kRed);
  image.setPixel(1, 0, premultipliedArgb(0, 0, 255, 128));
  image.setPixel(2, 1, test::kWhite);
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePng(image, png));
  Image back;
  std::string error;
  ASSERT_TRUE(decodePng(png.data(), png.size(), back, &error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixel(0, 0), test::kRed);
  // PNG stores colour without premultiplied alpha, so this half-transparent pixel is divided by
  // its alpha on encoding and multiplied again on decoding. Rounding may move a channel by one;
  // opaque and fully transparent pixels must come back exactly.
  EXPECT_TRUE(test::near(back.pixel(1, 0), premultipliedArgb(0, 0, 255, 128), 1));
  EXPECT_EQ(back.pixel(2, 1), test::kWhite);
  EXPECT_EQ(back.pixel(0, 1), 0u);
}

TEST(ImageCodecTest, BadPngBytesFailAndLeaveTheImageAlone) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePng(test::solid(8, 8, test::kBlue), png));
  // The two cuts end at different places: 8 bytes are the signature alone, and 20 bytes stop
  // inside the header chunk, just after the width.
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, {'G', 'I', 'F', '8'}, std::vector<uint8_t>(png.begin(), png.begin() + 20),
      std::vector<uint8_t>(png.begin(), png.begin() + 8)};
  for (const auto& bytes : inputs) {
    // A known green pixel shows whether a failed decode wrote to its output.
    Image out = test::solid(1, 1, test::kGreen);
    std::string error;
    EXPECT_FALSE(decodePng(bytes.data(), bytes.size(), out, &error)) << bytes.size();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out.pixel(0, 0), test::kGreen);
  }
  // An image without pixels cannot be encoded, and the call reports that by returning false.
  EXPECT_FALSE(encodePng(Image(), png));
}

class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
  }
  void TearDown() override {
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
  }
  test::ScratchFolder folder;
  // Objects made by the create functions are owned by the pool, so the tests delete nothing. As
  // the last member it is destroyed first, while the scratch folder still exists.
  AutoreleasePool pool;
};

TEST_F(SpriteTest, MissingFrameOrFileGivesAnEmptySpriteNotNull) {
  // Each of the four ways to create a sprite gets an input that leads to no picture: two unknown
  // names and two null pointers. Callers get a usable node of zero size, with its anchor still in
  // the centre.
  Sprite* byName = Sprite::createWithSpriteFrameName("no_such_frame.png");
  Sprite* byFile = Sprite::create("no_such_file.png");
  Sprite* byFrame = Sprite::createWithSpriteFrame(nullptr);
  Sprite* byTexture = Sprite::createWithTexture(nullptr);
  for (Sprite* s : {byName, byFile, byFrame, byTexture}) {
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isEmpty());
    EXPECT_EQ(s->getContentSize(), Size());
    EXPECT_EQ(s->getSpriteFrameName(), "");
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
  }
}

TEST_F(SpriteTest, ContentSizeIsTheFramesOriginalSize) {
  ASSERT_TRUE(folder.writePng("pic.png", test::solid(30, 20, test::kRed)));
  Texture2D* texture = TextureCache::getInstance()->addImage("pic.png");
  ASSERT_NE(texture, nullptr);
  // The frame is trimmed: 10 × 8 pixels are stored, but the untrimmed picture was 14 × 12. The
  // sprite must take the larger size, so that layout does not depend on trimming.
  SpriteFrameCache::getInstance()->addSpriteFrame(
      SpriteFrame::create(texture, Rect(0, 0, 10, 8), false, Vec2(1, 1), Size(14, 12)), "f.png");

  Sprite* framed = Sprite::createWithSpriteFrameName("f.png");
  EXPECT_EQ(framed->getContentSize(), Size(14, 12));
  EXPECT_EQ(framed->getSpriteFrameName(), "f.png");

  Sprite* whole = Sprite::create("pic.png");
  EXPECT_EQ(whole->getContentSize(), Size(30, 20));
  // A sprite made from a file has no frame name, so it reports the path of its texture.
  EXPECT_EQ(whole->getSpriteFrameName(), texture->getPath());

  // An unknown name empties the sprite and does not keep the old picture. Setting a texture
  // afterwards restores it at the texture's full size.
  whole->setSpriteFrame("gone.png");
  EXPECT_TRUE(whole->isEmpty());
  EXPECT_EQ(whole->getContentSize(), Size());
  whole->setTexture(texture);
  EXPECT_EQ(whole->getContentSize(), Size(30, 20));
}

TEST_F(SpriteTest, DrawNodeKeepsOnlyDrawableShapes) {
  DrawNode* node = DrawNode::create(2.f);
  const Vec2 line[2] = {Vec2(0, 0), Vec2(1, 1)};
  // None of these three can be drawn: two points enclose no area, a null array has no points
  // whatever the count says, and a dot of radius 0 covers nothing.
  node->drawPolygon(line, 2, Color4F(1, 0, 0, 1), 1, Color4F(1, 0, 0, 1));
  node->drawPolygon(nullptr, 5, Color4F(1, 0, 0, 1), 1, Color4F(1, 0, 0, 1));
  node->drawDot(Vec2(0, 0), 0.f, Color4F(1, 0, 0, 1));
  EXPECT_TRUE(node->getShapes().empty());
  node->drawSolidRect(Vec2(0, 0), Vec2(4, 3), Color4F(0, 1, 0, 1));
  node->drawDot(Vec2(1, 1), 2.f, Color4F(0, 0, 1, 1));
  ASSERT_EQ(node->getShapes().size(), 2u);
  // The rectangle is stored as a polygon of four corners, although only two opposite ones were
  // passed.
  EXPECT_EQ(node->getShapes()[0].points.size(), 4u);
  node->clear();
  EXPECT_TRUE(node->getShapes().empty());
}

TEST_F(SpriteTest, ClippingNodeHoldsItsStencilAndClampsTheThreshold) {
  DrawNode* stencil = DrawNode::create();
  ClippingNode* clip = ClippingNode::create(stencil);
  EXPECT_EQ(clip->getStencil(), stencil);
  EXPECT_EQ(stencil->getReferenceCount(), 2u);  // the pool's and the clipping node's
  // The threshold is limited to the range 0 to 1, so 3 becomes 1 and -1 becomes 0.
  clip->setAlphaThreshold(3.f);
  EXPECT_EQ(clip->getAlphaThreshold(), 1.f);
  clip->setAlphaThreshold(-1.f);
  EXPECT_EQ(clip->getAlphaThreshold(), 0.f);
  // Clearing the stencil gives up the clipping node's reference. The pool's own reference keeps
  // the object alive, so its count can still be read.
  clip->setStencil(nullptr);
  EXPECT_EQ(stencil->getReferenceCount(), 1u);
}

}  // namespace
}  // namespace engine
