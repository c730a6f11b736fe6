// The GL renderer's own promises, in a real headless EGL context (Mesa's llvmpipe): pictures go
// to the GPU once per version of their pixels and leave with it, sprites of one texture batch
// into one draw call (pictures drawn out of order only where nothing between them overlaps),
// polygons fill their inside only, text rasters stay within their byte budget with the texts in use kept,
// unchanged frames are skipped, and a machine without EGL gets a reason and the cairo renderer.
// Its pictures are compared with the cairo renderer's in every rendering test's fixture
// (tests/support/RendererComparison.h).
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Stage.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/Texture2D.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/base/LayerColor.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/gl/GlCurrentContext.h"
#include "engine/render/gl/GlOffscreen.h"
#include "engine/ui/Text.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/RendererComparison.h"

namespace engine {
namespace {

class GlRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    gl = GlOffscreen::create(error);
    if (!gl) GTEST_SKIP() << "no GL here: " << error;
  }
  const GlRenderer::Stats& frame(Node* root, int w = 64, int h = 64) {
    gl->render(root, Viewport::pixels(w, h), picture, Color4B(0, 0, 0, 255));
    return gl->renderer().lastStats();
  }
  Sprite* sprite(Texture2D* texture, float x, float y) {
    Sprite* s = Sprite::createWithTexture(texture);
    s->setPosition(x, y);
    root->addChild(s);
    return s;
  }

  AutoreleasePool pool;
  std::unique_ptr<GlOffscreen> gl;
  RefPtr<Node> root = RefPtr<Node>(Node::create());
  Image picture;
};

TEST_F(GlRendererTest, PicturesGoToTheGpuOncePerVersionAndLeaveWithIt) {
  RefPtr<Texture2D> texture(Texture2D::createWithImage(test::solid(16, 16, test::kRed)));
  Sprite* s = sprite(texture.get(), 20, 20);
  const size_t heldBefore = frame(root.get()).textureBytesHeld;
  EXPECT_EQ(gl->renderer().lastStats().textureBytes, 16u * 16 * 4);
  s->setPosition(30, 30);  // moved: drawn again, nothing sent
  EXPECT_EQ(frame(root.get()).textureBytes, 0u);
  EXPECT_TRUE(gl->renderer().lastStats().frameChanged);

  texture->setImage(test::solid(16, 16, test::kBlue));  // new pixels: sent once, the old copy freed
  EXPECT_EQ(frame(root.get()).textureBytes, 16u * 16 * 4);
  EXPECT_EQ(gl->renderer().lastStats().textureBytesHeld, heldBefore);
  EXPECT_EQ(picture.pixel(30, 64 - 1 - 30), test::kBlue);

  s->removeFromParent();
  pool.clear();
  texture.reset();  // the texture gone: its GPU copy goes at the next frame
  EXPECT_EQ(frame(root.get()).textureBytesHeld, heldBefore - 16 * 16 * 4);
}

TEST_F(GlRendererTest, SpritesOfOneTextureBatchTogetherUnlessTheyMustLieOverAnotherTexture) {
  RefPtr<Texture2D> red(Texture2D::createWithImage(test::solid(4, 4, test::kRed)));
  RefPtr<Texture2D> blue(Texture2D::createWithImage(test::solid(4, 4, test::kBlue)));
  for (int i = 0; i < 10; ++i) sprite(red.get(), 4.f + 5 * i, 10);
  EXPECT_EQ(frame(root.get()).drawCalls, 1);
  // Beside the blue one, a red picture joins the red batch drawn before it: nothing between.
  sprite(blue.get(), 30, 40);
  sprite(red.get(), 40, 40);
  EXPECT_EQ(frame(root.get()).drawCalls, 2) << "red (with the one beside blue), blue";
  EXPECT_EQ(picture.pixel(40, 64 - 1 - 40), test::kRed);
  EXPECT_EQ(picture.pixel(30, 64 - 1 - 40), test::kBlue);
  // Over the blue one (sharing its edge counts), a red picture must come after it.
  sprite(red.get(), 33, 40);
  EXPECT_EQ(frame(root.get()).drawCalls, 3) << "red, blue, the red over blue";
  EXPECT_EQ(picture.pixel(31, 64 - 1 - 40), test::kRed) << "drawn over the blue picture";
  EXPECT_EQ(picture.pixel(29, 64 - 1 - 40), test::kBlue);
  // A shape joins the batch at the end; a blue picture over that shape follows it, and a red
  // one after both that meets only the shape joins the red batch that holds it.
  LayerColor* band = LayerColor::create(Color4B(0, 255, 0, 255), 64, 4);
  band->setPosition(0, 50);
  root->addChild(band);
  sprite(blue.get(), 10, 52);
  sprite(red.get(), 50, 52);
  EXPECT_EQ(frame(root.get()).drawCalls, 4) << "red, blue, red with the band, blue over the band";
  EXPECT_EQ(picture.pixel(10, 64 - 1 - 52), test::kBlue);
  EXPECT_EQ(picture.pixel(50, 64 - 1 - 52), test::kRed);
  EXPECT_EQ(picture.pixel(30, 64 - 1 - 52), 0xff00ff00u);
}

TEST_F(GlRendererTest, PolygonsFillTheirInsideOnlyAsCairoFillsThem) {
  // A U from its inner top corner (not star-shaped about its first corner: a fan from it would
  // fill part of the notch), clockwise and counter-clockwise, half transparent (triangles that
  // overlapped would show darker), and a convex one with a border.
  const Vec2 u[] = {{20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}, {30, 0}, {30, 30}};
  const Vec2 reversed[] = {{30, 30}, {30, 0}, {0, 0}, {0, 30}, {10, 30}, {10, 10}, {20, 10}, {20, 30}};
  const Color4F half(0.f, 0.f, 1.f, 0.5f);
  for (const Vec2* outline : {u, reversed}) {
    root->removeAllChildren();
    DrawNode* shape = DrawNode::create();
    shape->drawPolygon(outline, 8, half, 0.f, half);
    shape->setPosition(4, 4);
    root->addChild(shape);
    DrawNode* box = DrawNode::create();
    const Vec2 square[] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}};
    box->drawPolygon(square, 4, Color4F(1.f, 0.f, 0.f, 1.f), 2.f, Color4F(0.f, 1.f, 0.f, 1.f));
    box->setPosition(44, 44);
    root->addChild(box);
    frame(root.get());
    EXPECT_EQ(picture.pixel(4 + 18, 64 - 1 - (4 + 25)), 0xff000000u) << "the notch stays empty";
    EXPECT_EQ(picture.pixel(4 + 15, 64 - 1 - (4 + 20)), 0xff000000u);
    for (const Vec2& p : {Vec2(5, 25), Vec2(25, 25), Vec2(15, 5), Vec2(28, 2)})
      EXPECT_TRUE(test::near(picture.pixel(4 + int(p.x), 64 - 1 - (4 + int(p.y))), 0xff000080u, 2))
          << "once over the background at " << p.x << "," << p.y;
    EXPECT_EQ(picture.pixel(44 + 6, 64 - 1 - (44 + 6)), test::kRed);
    EXPECT_EQ(picture.pixel(44 + 12, 64 - 1 - (44 + 6)), test::kGreen) << "the border";
    CairoRenderer cairo;
    Image drawn;
    cairo.render(root.get(), Viewport::pixels(64, 64), drawn);
    vktest::expectGlAgrees(root.get(), Viewport::pixels(64, 64), drawn);
  }
}

TEST_F(GlRendererTest, AnUnchangedFrameIntoTheSameTargetIsNotDrawnAgain) {
  RefPtr<Texture2D> red(Texture2D::createWithImage(test::solid(4, 4, test::kRed)));
  sprite(red.get(), 10, 10);
  frame(root.get());
  EXPECT_FALSE(frame(root.get()).frameChanged);
  Image other;
  gl->render(root.get(), Viewport::pixels(64, 64), other, Color4B(0, 0, 0, 255));
  EXPECT_TRUE(gl->renderer().lastStats().frameChanged) << "another target does not hold the frame";
  gl->renderer().invalidate();
  EXPECT_TRUE(frame(root.get()).frameChanged);
}

TEST_F(GlRendererTest, TextRastersKeepToTheirBudgetAndKeepTheTextsInUse) {
  // One page of text rasters at most; a text shown every frame stays while others come and go.
  gl->renderer().setTextBudget(size_t(1024) * 1024 * 4);
  ui::Text* steady = ui::Text::create("常驻文字", "", 12);
  steady->setPosition(Vec2(30, 50));
  root->addChild(steady);
  ui::Text* changing = ui::Text::create("", "", 400);  // large: about a third of a page each
  changing->setPosition(Vec2(30, 20));
  root->addChild(changing);
  size_t most = 0;
  for (int i = 0; i < 12; ++i) {
    changing->setString("字" + std::to_string(i));
    const GlRenderer::Stats& s = frame(root.get(), 200, 100);
    most = std::max(most, s.textBytesHeld);
    EXPECT_GT(s.textureBytes, 0u) << "frame " << i << ": the new text is rasterised";
  }
  // Pages go whole: the steady text's page is in use every frame, so the changing texts may
  // need one page more than the budget while they are drawn.
  EXPECT_LE(most, size_t(2) * 1024 * 1024 * 4);
  changing->setString("");
  EXPECT_EQ(frame(root.get(), 200, 100).textureBytes, 0u) << "the steady text is still there";
  EXPECT_LE(gl->renderer().lastStats().textBytesHeld, size_t(1024) * 1024 * 4) << "back within the budget";
}

// A framebuffer of the host's own (as a GLSurfaceView's back buffer), bound in the context
// current now.
struct HostFramebuffer {
  HostFramebuffer(int w, int h) : width(w), height(h) {
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &colour);
    glGenRenderbuffers(1, &stencil);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
  }
  // RGBA bytes of the pixel x, y (y down from the top, as the frame's).
  uint32_t at(int x, int y) const {
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  int width, height;
  GLuint fbo = 0, colour = 0, stencil = 0;
};

TEST(GlCurrentContextTest, DrawsIntoTheHostsBoundFramebufferAndStartsAfreshInANewContext) {
  std::string error;
  EXPECT_FALSE(GlCurrentContext::usable(error)) << "no context is current yet";
  EXPECT_NE(error.find("no EGL context"), std::string::npos) << error;
  std::unique_ptr<GlContext> host = GlContext::headless(error);
  if (!host) GTEST_SKIP() << "no GL here: " << error;
  AutoreleasePool pool;
  RefPtr<Node> root(Node::create());
  root->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 60, 40));
  RefPtr<Texture2D> red(Texture2D::createWithImage(test::solid(10, 10, test::kRed)));
  Sprite* sprite = Sprite::createWithTexture(red.get());
  sprite->setPosition(15, 25);  // covers frame pixels 10..20 across, 10..20 down
  root->addChild(sprite);

  GlCurrentContext engine;
  HostFramebuffer first(60, 40);
  ASSERT_TRUE(engine.draw(root.get(), Viewport::pixels(60, 40), Color4B(0, 0, 0, 255), error)) << error;
  EXPECT_EQ(first.at(15, 15), 0xff0000ffu) << "the sprite, true RGBA, top row up";
  EXPECT_EQ(first.at(40, 30), 0x0000ffffu) << "the colour layer";
  EXPECT_GT(engine.renderer()->lastStats().textureBytes, 0u);
  ASSERT_TRUE(engine.draw(root.get(), Viewport::pixels(60, 40), Color4B(0, 0, 0, 255), error));
  EXPECT_EQ(engine.renderer()->lastStats().textureBytes, 0u) << "the picture is on the GPU already";

  // The host's context is made anew (a GLSurfaceView after a pause): the pictures go up again.
  host.reset();
  std::unique_ptr<GlContext> again = GlContext::headless(error);
  ASSERT_TRUE(again) << error;
  HostFramebuffer second(60, 40);
  ASSERT_TRUE(engine.draw(root.get(), Viewport::pixels(60, 40), Color4B(0, 0, 0, 255), error)) << error;
  EXPECT_GT(engine.renderer()->lastStats().textureBytes, 0u);
  EXPECT_EQ(second.at(15, 15), 0xff0000ffu);
}

TEST(GlFallbackTest, WithoutAWorkingEglTheHeadlessDisplayKeepsCairoAndSaysWhy) {
  // In a fresh process (EGL reads its vendor list once per process), glvnd finds no EGL vendor
  // library: no display can be had.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", 1);
        AutoreleasePool pool;
        HeadlessBackend backend;
        backend.setFrameSize(40, 30);
        std::string error;
        const bool gl = backend.useGl(error);
        const bool said = error.find("EGL") != std::string::npos;
        const bool cairo = backend.getRendererKind() == RendererKind::CAIRO;
        const bool frames = backend.renderNow().width == 40;  // frames still come, from cairo
        std::fprintf(stderr, "useGl %d, reason \"%s\", cairo %d, frames %d\n", gl, error.c_str(), cairo, frames);
        std::exit(!gl && said && cairo && frames ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "reason \"no EGL display");
}

}  // namespace
}  // namespace engine
