// Widgets drawn by the real renderer, checked with pixel probes; text sizes from real measuring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Stage.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/SpriteFrame.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/Texture2D.h"
#include "engine/render/CairoRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiFixture.h"
#include "tests/support/RendererComparison.h"

using engine::Image;
using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::ImageView;
using engine::ui::Layout;
using engine::ui::Text;
using engine::ui::Widget;

namespace {

// Pixels are 0xAARRGGBB with colour premultiplied by alpha, so a half-opaque red reads about
// 0x80800000.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00, kWhite = 0xFFFFFFFF, kCyan = 0xFF00FFFF;
constexpr uint32_t kMagenta = 0xFFFF00FF, kGrey = 0xFF808080, kNavy = 0xFF000080;
// Equals the transparent background the tests pass to the renderer, so a probe that finds it shows
// that nothing was drawn there.
constexpr uint32_t kClear = 0x00000000;

// A 30 × 24 picture of nine blocks (10 px columns, 8 px rows), one colour each.
uint32_t nineBlockColour(int u, int v) {
  // Indexed by row, then column: pixel (12, 20) is blocks[2][1], grey. Callers must keep u below
  // 30 and v below 24, as nothing here clamps them.
  static const uint32_t blocks[3][3] = {{kRed, kGreen, kBlue},
                                        {kYellow, kWhite, kCyan},
                                        {kMagenta, kGrey, kNavy}};
  return blocks[v / 8][u / 10];
}

// Registers the nine-block picture as a frame, either upright or stored turned 90° clockwise at
// (5, 3) inside a larger texture, as a sprite packer does.
void addNineBlockFrame(const std::string& name, bool rotated) {
  const int w = 30, h = 24;
  Image image = Image::make(40, 40);
  for (int v = 0; v < h; ++v) {
    for (int u = 0; u < w; ++u) {
      // Turning clockwise makes the upright top row the right-hand column: (0, 0) is stored at
      // (28, 3) and (29, 23) at (5, 32). The stored area is thus 24 wide and 30 high, and the
      // offset makes a wrong origin show up in the probes.
      if (rotated)
        image.setPixel(5 + (h - 1 - v), 3 + u, nineBlockColour(u, v));
      else
        image.setPixel(u, v, nineBlockColour(u, v));
    }
  }
  engine::Texture2D* texture = engine::Texture2D::createWithImage(std::move(image));
  // The rect keeps the upright size even for the turned picture: Rect(5, 3, 30, 24) describes
  // texels that occupy 24 × 30. The rotated flag passed below tells the two apart.
  const Rect rect = rotated ? Rect(5, 3, w, h) : Rect(0, 0, w, h);
  engine::SpriteFrameCache::getInstance()->addSpriteFrame(
      engine::SpriteFrame::create(texture, rect, rotated, Vec2(), Size(w, h)), name);
}

// The whole texture becomes the frame, so the frame's size is w × h. The colour has to be
// premultiplied already, since it is written to the pixels as it is.
void addSolidFrame(const std::string& name, int w, int h, uint32_t colour) {
  Image image = Image::make(w, h);
  image.fill(colour);
  engine::SpriteFrameCache::getInstance()->addSpriteFrame(
      engine::SpriteFrame::createWithTexture(engine::Texture2D::createWithImage(std::move(image))),
      name);
}

}  // namespace

// Tests build a loose tree of nodes and hand its root to the renderer; nothing has to be added to
// the running scene for it to be drawn.
class WidgetDrawTest : public UiTest {
 protected:
  // The frame cache is a singleton that outlives each test, and several tests register the same
  // names ("nine.png", "normal.png") with their own pictures, so it is emptied here.
  void TearDown() override {
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    UiTest::TearDown();
  }
  // Draws `root` into a 100 × 60 frame whose pixels are design units.
  Image render(engine::Node* root) {
    // Each picture is also compared with the GL renderer's, with the same viewport and background,
    // so a probe test covers both. Rows in the result count down from the top: design y 35 is the
    // boundary above row 25.
    Image out;
    renderer_.render(root, engine::Viewport::pixels(100, 60), out, engine::Color4B(0, 0, 0, 0));
    vktest::expectGlAgrees(root, engine::Viewport::pixels(100, 60), out, engine::Color4B(0, 0, 0, 0));
    return out;
  }
  // One renderer serves all the frames of a test, so what it keeps from one frame is in play in
  // the next; googletest builds a new fixture, and so a new renderer, for each test.
  engine::CairoRenderer renderer_;
};

struct NineSliceCase {
  const char* name;
  bool rotated;
  // Origin and size of the centre slice in picture pixels: Rect(10, 8, 10, 8) in a 30 × 24 picture
  // leaves borders of 10 left and right and 8 above and below.
  Rect insets;
};

TEST_F(WidgetDrawTest, NineSliceKeepsCornersAndStretchesEdgesAndCentre) {
  // All three cases must give the same pixels, so they share one probe table: thirds of 30 × 24
  // are 10 and 8, the very insets the first two cases spell out.
  const std::vector<NineSliceCase> cases = {
      {"upright", false, Rect(10, 8, 10, 8)},
      {"rotated frame", true, Rect(10, 8, 10, 8)},
      {"zero insets mean the centre third", false, Rect()},
  };
  // Probes sit close to the splits to tell slicing from plain stretching. Stretched whole, the
  // picture would change columns at x 33.3, and (12, 3) would be red instead of green.
  struct Probe {
    int x, y;  // frame pixels, y down
    uint32_t colour;
  };
  // Onto 100 × 60: corners stay 10 × 8, so the columns split at 10 and 90, the rows at 8 and 52.
  const std::vector<Probe> probes = {
      {4, 3, kRed},     {7, 6, kRed},      {95, 3, kBlue},   {4, 56, kMagenta}, {95, 56, kNavy},
      {12, 3, kGreen},  {50, 3, kGreen},   {87, 5, kGreen},  {4, 11, kYellow},  {4, 30, kYellow},
      {95, 30, kCyan},  {50, 56, kGrey},   {50, 30, kWhite}, {12, 11, kWhite},  {88, 49, kWhite},
  };
  for (const NineSliceCase& c : cases) {
    addNineBlockFrame("nine.png", c.rotated);
    engine::Node* root = engine::Node::create();
    ImageView* view = ImageView::create("nine.png", Widget::TextureResType::PLIST);
    view->setScale9Enabled(true);
    view->setCapInsets(c.insets);
    // The size holds without ignoreContentAdaptWithSize(false), which the plain image view further
    // down needs: the probes at x 95 rely on a nine-sliced view being as large as set here.
    view->setContentSize(Size(100, 60));
    view->setAnchorPoint(Vec2(0, 0));
    root->addChild(view);
    const Image out = render(root);
    for (const Probe& p : probes)
      EXPECT_EQ(out.pixel(p.x, p.y), p.colour) << c.name << " at " << p.x << "," << p.y;
  }
}

// A solid picture nine-sliced anywhere must come out solid: where two slices meet inside a
// device pixel, each covers it only partly and the backdrop shows through as a thin seam.
TEST_F(WidgetDrawTest, NineSliceBoundariesLeaveNoSeams) {
  // Odd sides put the default thirds off the pixel grid, at 10.33 across and 8.33 down. Being
  // opaque white on a transparent background, the picture turns any partly covered pixel into
  // something other than kWhite.
  addSolidFrame("solid.png", 31, 25, kWhite);
  struct Case {
    const char* name;
    Vec2 position;
    Size size;
    float scale;
    Rect insets;
    bool layoutBackground;
  };
  // The shrunk case is smaller than its fixed borders: 10 left and 11 right need 21 pixels, but
  // the widget is 15.5 wide. The scaled case is 50 × 1.37 = 68.5 wide on screen.
  const std::vector<Case> cases = {
      {"fractional place and size", Vec2(10.3f, 5.6f), Size(63.7f, 41.3f), 1.f, Rect(10, 8, 10, 8), false},
      {"default thirds of an odd picture", Vec2(20, 10), Size(31, 25), 1.f, Rect(), false},
      {"scaled node", Vec2(7, 3), Size(50, 40), 1.37f, Rect(9, 7, 12, 10), false},
      {"shrunk below its caps", Vec2(40.5f, 20.25f), Size(15.5f, 11.5f), 1.f, Rect(10, 8, 10, 8), false},
      {"layout background", Vec2(12.75f, 8.4f), Size(147.5f, 40.6f), 1.f, Rect(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Node* root = engine::Node::create();
    engine::ui::Widget* widget = nullptr;
    // Layout backgrounds and image views are set up through different calls, so both are tried;
    // from here on they are placed and checked alike through the Widget pointer.
    if (c.layoutBackground) {
      Layout* layout = Layout::create();
      layout->setBackGroundImageScale9Enabled(true);
      layout->setBackGroundImage("solid.png", Widget::TextureResType::PLIST);
      layout->setBackGroundImageCapInsets(c.insets);
      widget = layout;
    } else {
      ImageView* view = ImageView::create("solid.png", Widget::TextureResType::PLIST);
      view->setScale9Enabled(true);
      view->setCapInsets(c.insets);
      widget = view;
    }
    widget->setContentSize(c.size);
    // With the anchor at the lower left corner, the position is that corner, which the bounds
    // computed below depend on.
    widget->setAnchorPoint(Vec2(0, 0));
    widget->setPosition(c.position);
    widget->setScale(c.scale);
    root->addChild(widget);
    // Frame pixels (y down) wholly inside the picture.
    const float x0 = c.position.x, x1 = c.position.x + c.size.width * c.scale;
    // Design y points up and frame y down, so the top edge comes from position plus height. The
    // shrunk case spans design y 20.25 to 31.75, which is frame y 268.25 to 279.75.
    const float y0 = kHeight - (c.position.y + c.size.height * c.scale), y1 = kHeight - c.position.y;
    // The first frame draws directly, later ones through the renderer's scaled-picture cache.
    for (int frame = 0; frame < 3; ++frame) {
      Image out;
      // The stage's 400 × 300 view is used instead of render()'s 100 × 60, because the layout case
      // reaches x 160.25.
      renderer_.render(root, engine::Viewport::fromView(*engine::Stage::getInstance()->getView()), out,
                       engine::Color4B(0, 0, 0, 0));
      vktest::expectGlAgrees(root, engine::Viewport::fromView(*engine::Stage::getInstance()->getView()), out,
                             engine::Color4B(0, 0, 0, 0));
      int seams = 0;
      // Pixels cut by the widget's own outline are rightly translucent, so only those wholly
      // inside count: x from 40.5 to 56 checks columns 41 to 55.
      for (int y = static_cast<int>(std::ceil(y0)); y + 1 <= y1; ++y) {
        for (int x = static_cast<int>(std::ceil(x0)); x + 1 <= x1; ++x) {
          if (out.pixel(x, y) == kWhite) continue;
          // Only the first three seams of a frame are reported by place, to keep a failure
          // readable; the check after the loops gives the total.
          if (seams++ < 3) ADD_FAILURE() << "frame " << frame << ": seam at " << x << "," << y;
        }
      }
      EXPECT_EQ(seams, 0) << "frame " << frame;
    }
  }
}

// The slices together use every pixel of the picture once: its last column and row show too.
TEST_F(WidgetDrawTest, NineSliceDrawsThePictureEdgesAtItsOwnSize) {
  Image image = Image::make(31, 25);
  image.fill(kWhite);
  for (int v = 0; v < 25; ++v) image.setPixel(30, v, kBlue);
  // Written after the blue column, so the shared corner (30, 24) is red; the probes below stay
  // clear of it.
  for (int u = 0; u < 31; ++u) image.setPixel(u, 24, kRed);
  engine::SpriteFrameCache::getInstance()->addSpriteFrame(
      engine::SpriteFrame::createWithTexture(engine::Texture2D::createWithImage(std::move(image))), "edged.png");
  engine::Node* root = engine::Node::create();
  ImageView* view = ImageView::create("edged.png", Widget::TextureResType::PLIST);
  view->setScale9Enabled(true);  // default insets: thirds at 10.33 and 20.67 pixels
  view->setAnchorPoint(Vec2(0, 0));
  // Puts the picture's top row on frame row 0, so at its own size a frame pixel and a picture
  // pixel have the same coordinates.
  view->setPosition(Vec2(0, 60 - 25));
  root->addChild(view);
  const Image out = render(root);
  // The rows fall in the top, middle and bottom slices, so each of the three right-hand slices
  // must reach the last column.
  for (int y : {0, 5, 12, 20}) EXPECT_EQ(out.pixel(30, y), kBlue) << "last column, row " << y;
  for (int x : {0, 10, 15, 25}) EXPECT_EQ(out.pixel(x, 24), kRed) << "last row, column " << x;
  // Column 20 holds the slice boundary at 20.67, yet must stay pure white.
  EXPECT_EQ(out.pixel(20, 12), kWhite);
}

TEST_F(WidgetDrawTest, ImageViewWithoutNineSliceTakesTheImageSizeAndStretchesWhenSized) {
  addNineBlockFrame("nine.png", false);
  ImageView* view = ImageView::create("nine.png", Widget::TextureResType::PLIST);
  EXPECT_EQ(view->getContentSize(), Size(30, 24));
  // Stops the view from following its image's size, so that the 60 × 48 set next is what gets
  // drawn.
  view->ignoreContentAdaptWithSize(false);
  view->setContentSize(Size(60, 48));
  view->setAnchorPoint(Vec2(0, 0));
  engine::Node* root = engine::Node::create();
  root->addChild(view);
  const Image out = render(root);
  // The view covers columns 0 to 59 and rows 12 to 59, so row 14 lies in the top blocks and x 70
  // is outside.
  EXPECT_EQ(out.pixel(18, 14), kRed);  // the 10 × 8 block is now 20 × 16
  EXPECT_EQ(out.pixel(22, 14), kGreen);
  EXPECT_EQ(out.pixel(70, 14), kClear);
}

TEST_F(WidgetDrawTest, ButtonShowsTheImageOfItsLook) {
  addSolidFrame("normal.png", 20, 10, kRed);
  addSolidFrame("pressed.png", 20, 10, kGreen);
  addSolidFrame("disabled.png", 20, 10, kBlue);
  struct Case {
    const char* name;
    const char* disabledImage;
    bool highlighted;
    bool enabled;
    uint32_t colour;
  };
  // The last case has no disabled picture and must fall back to the normal one instead of showing
  // nothing.
  const std::vector<Case> cases = {
      {"normal", "disabled.png", false, true, kRed},
      {"pressed", "disabled.png", true, true, kGreen},
      {"disabled", "disabled.png", false, false, kBlue},
      {"disabled without its image", "", false, false, kRed},
  };
  for (const Case& c : cases) {
    engine::Node* root = engine::Node::create();
    Button* button = Button::create("normal.png", "pressed.png", c.disabledImage,
                                    Widget::TextureResType::PLIST);
    // The position is the button's centre: 20 × 10 at (50, 30) covers x 40 to 60, so the probe at
    // 62 is just outside.
    button->setPosition(Vec2(50, 30));
    button->setEnabled(c.enabled);
    button->setHighlighted(c.highlighted);
    root->addChild(button);
    EXPECT_EQ(button->getContentSize(), Size(20, 10)) << c.name;
    const Image out = render(root);
    EXPECT_EQ(out.pixel(50, 30), c.colour) << c.name;
    EXPECT_EQ(out.pixel(62, 30), kClear) << c.name;
  }
}

TEST_F(WidgetDrawTest, MissingImagesLeaveAnEmptyButtonThatStillWorks) {
  Button* button = Button::create("no-such-frame.png", "", "", Widget::TextureResType::PLIST);
  // Stops the test here on null, since the lines below dereference the button.
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->getNormalImage().empty());
  EXPECT_EQ(button->getContentSize(), Size());
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(34, 34));
  EXPECT_EQ(button->getContentSize(), Size(34, 34));
  engine::Node* root = engine::Node::create();
  root->addChild(button);
  EXPECT_EQ(render(root).pixel(50, 30), kClear);
}

TEST_F(WidgetDrawTest, PressedZoomEnlargesTheNormalImageAboutItsCentre) {
  addSolidFrame("normal.png", 20, 10, kRed);
  engine::Node* root = engine::Node::create();
  Button* button = Button::create("normal.png", "", "", Widget::TextureResType::PLIST);
  button->setPressedActionEnabled(true);
  // The zoom is added to 1, so a pressed button is drawn at 1.5 times its size.
  button->setZoomScale(0.5f);
  button->setPosition(Vec2(50, 30));
  root->addChild(button);
  EXPECT_EQ(render(root).pixel(63, 30), kClear);
  // The larger image must show in the very next frame, with no step of the stage in between. There
  // is no pressed image, so the normal one is enlarged.
  button->setHighlighted(true);
  EXPECT_EQ(render(root).pixel(63, 30), kRed);  // 30 wide now: x 35..65
  EXPECT_EQ(render(root).pixel(67, 30), kClear);
}

TEST_F(WidgetDrawTest, LayoutBackgroundColourUsesItsOwnOpacityUnderTheImage) {
  addSolidFrame("small.png", 20, 10, kGreen);
  engine::Node* root = engine::Node::create();
  Layout* layout = Layout::create();
  layout->setContentSize(Size(100, 60));
  layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
  layout->setBackGroundColor(engine::Color3B(255, 0, 0));
  // Applies to the colour alone: the image on top must still come out as fully opaque green.
  layout->setBackGroundColorOpacity(128);
  layout->setBackGroundImage("small.png", Widget::TextureResType::PLIST);
  root->addChild(layout);
  const Image out = render(root);
  EXPECT_EQ(out.pixel(50, 30), kGreen);  // the image at its own size, centred
  const uint32_t edge = out.pixel(5, 5);
  EXPECT_NEAR(static_cast<int>(edge >> 24), 128, 1);
  EXPECT_NEAR(static_cast<int>((edge >> 16) & 0xFF), 128, 1);  // premultiplied red
  // The low 16 bits are green and blue, which pure red leaves at zero.
  EXPECT_EQ(edge & 0xFFFF, 0u);
}

TEST_F(WidgetDrawTest, TextContentSizeGrowsWithTheText) {
  Text* text = Text::create("a", "", 12);
  const Size one = text->getContentSize();
  EXPECT_GT(one.width, 0.f);
  EXPECT_GT(one.height, 0.f);
  text->setString("aaaa");
  EXPECT_GT(text->getContentSize().width, one.width);
  // The height depends on the number of lines and the font size, not on how long a line is.
  EXPECT_FLOAT_EQ(text->getContentSize().height, one.height);
  text->setString("a\na");
  EXPECT_GT(text->getContentSize().height, one.height * 1.5f);
  text->setFontSize(24);
  // Two lines at twice the size come to about four times the first height; the bound of 3 leaves
  // room for font metrics and rounding.
  EXPECT_GT(text->getContentSize().height, one.height * 3.f);
  text->setString("");
  EXPECT_EQ(text->getContentSize(), Size());
}

TEST_F(WidgetDrawTest, TextWithAMissingFontFileFallsBackAndIsMeasured) {
  Text* fallback = Text::create("开垦完成可获得5块", "fonts/no-such-font.ttf", 13);
  Text* system = Text::create("开垦完成可获得5块", "", 13);
  // The style keeps the path that was asked for, even though another font does the measuring.
  EXPECT_EQ(fallback->getTextStyle().fontFile, "fonts/no-such-font.ttf");
  EXPECT_GT(fallback->getContentSize().width, 0.f);
  EXPECT_EQ(fallback->getContentSize(), system->getContentSize());
}

TEST_F(WidgetDrawTest, TextAreaFixesTheWidthAndWrapsTheText) {
  Text* text = Text::create("种植成本 种植成本 种植成本 种植成本", "", 12);
  const Size line = text->getContentSize();
  // A height of 0 leaves the height free to grow. Half of the one-line width forces at least a
  // second line.
  text->setTextAreaSize(Size(line.width / 2, 0));
  EXPECT_FLOAT_EQ(text->getContentSize().width, line.width / 2);
  EXPECT_GT(text->getContentSize().height, line.height * 1.5f);
}
