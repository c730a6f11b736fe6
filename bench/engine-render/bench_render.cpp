// Frames of a scene with many sprites at 1080 × 1920 (some scaled, rotated or faded, one
// circular clip), against a memcpy of one frame from a 256 MB ring, interleaved (see
// bench/support/Figures.h): the scene redrawn at rest, and with every sprite moved by a
// fraction of a pixel each frame. No goals: the figures watch the renderer's general path
// (rotated and clipped pictures are drawn directly, never pre-scaled).
// With --write-frame=PATH the sprite scene's frame is also saved as PNG for a look.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/support/Figures.h"
#include "bench/support/FrameCopy.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Log.h"
#include "engine/base/Node.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Sprite.h"
#include "engine/io/FileUtils.h"
#include "engine/render/CairoRenderer.h"

namespace engine {
namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// A 256 × 256 atlas of 16 coloured 64 × 64 cells with soft edges.
Texture2D* makeAtlas() {
  Image atlas = Image::make(256, 256);
  for (int cell = 0; cell < 16; ++cell) {
    const int cx = (cell % 4) * 64, cy = (cell / 4) * 64;
    for (int y = 2; y < 62; ++y)
      for (int x = 2; x < 62; ++x) {
        const uint8_t a = (x < 6 || y < 6 || x > 57 || y > 57) ? 128 : 255;
        atlas.setPixel(cx + x, cy + y,
                       premultipliedArgb(static_cast<uint8_t>(cell * 16), static_cast<uint8_t>(255 - cell * 12),
                                         static_cast<uint8_t>(x * 4), a));
      }
  }
  Texture2D* texture = Texture2D::createWithImage(std::move(atlas));
  texture->retain();
  return texture;
}

// `count` sprites from the atlas scattered over the frame, some scaled, rotated or faded, over
// a background layer, plus one circular clip.
Node* makeScene(Texture2D* atlas, int count) {
  Node* root = Node::create();
  root->retain();
  root->addChild(LayerColor::create(Color4B(40, 90, 40, 255), kWidth, kHeight), -10);
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < count; ++i) {
    const int cell = static_cast<int>(next() % 16);
    Sprite* s = Sprite::createWithTexture(atlas, Rect((cell % 4) * 64.f, (cell / 4) * 64.f, 64, 64));
    s->setPosition(static_cast<float>(next() % kWidth), static_cast<float>(next() % kHeight));
    if (i % 3 == 0) s->setScale(1.5f);
    if (i % 7 == 0) s->setRotation(static_cast<float>(next() % 360));
    if (i % 5 == 0) s->setOpacity(160);
    root->addChild(s, i % 4);
  }
  DrawNode* circle = DrawNode::create();
  circle->drawDot(Vec2(0, 0), 120, Color4F(0, 1, 0, 1));
  ClippingNode* clip = ClippingNode::create(circle);
  clip->setPosition(540, 1500);
  Sprite* avatar = Sprite::createWithTexture(atlas);
  clip->addChild(avatar);
  root->addChild(clip, 10);
  return root;
}

struct SpriteScene {
  SpriteScene(Texture2D* atlas, int count) : root(makeScene(atlas, count)) {}
  ~SpriteScene() { root->release(); }
  void render() {
    renderer.render(root, Viewport::pixels(kWidth, kHeight), frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  Node* root;
  CairoRenderer renderer;
  Image frame;
};

void BM_SceneFrames(benchmark::State& state) {
  AutoreleasePool pool;
  Texture2D* atlas = makeAtlas();
  vkbench::FrameCopy copy(kWidth, kHeight);
  SpriteScene still500(atlas, 500), still2000(atlas, 2000), moving500(atlas, 500);
  float shift = 0.f;
  for (auto _ : state) {
    const std::vector<double> t = vkbench::interleavedMedians(
        {{[&] { copy.memcpyFrame(); }},
         {[&] {
           still500.renderer.invalidate();
           still500.render();
         }},
         {[&] {
           still2000.renderer.invalidate();
           still2000.render();
         }},
         {[&] {
           // No picture is where it was the frame before.
           shift = shift > 10.f ? 0.f : shift + 0.37f;
           for (Node* child : moving500.root->getChildren())
             if (dynamic_cast<Sprite*>(child)) child->setPositionX(child->getPositionX() + (shift > 5.f ? 0.37f : -0.37f));
           moving500.render();
         }}},
        15);
    vkbench::reportMillis(state, "memcpy_ms", t[0]);
    vkbench::reportMillis(state, "scene500_ms", t[1]);
    vkbench::reportMillis(state, "scene2000_ms", t[2]);
    vkbench::reportMillis(state, "moving500_ms", t[3]);
    vkbench::figures().push_back({"500 sprites at rest, in full / memcpy", t[1] / t[0], vkbench::kNoGoal});
    vkbench::figures().push_back({"2000 sprites at rest, in full / memcpy", t[2] / t[0], vkbench::kNoGoal});
    vkbench::figures().push_back({"500 sprites all moving / memcpy", t[3] / t[0], vkbench::kNoGoal});
  }
  atlas->release();
}
BENCHMARK(BM_SceneFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine

int main(int argc, char** argv) {
  engine::setLogEnabled(false);
  std::string writeFrame;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--write-frame=", 14) == 0) writeFrame = argv[i] + 14;
  if (!writeFrame.empty()) {
    engine::AutoreleasePool pool;
    engine::Texture2D* atlas = engine::makeAtlas();
    engine::Node* root = engine::makeScene(atlas, 500);
    engine::CairoRenderer renderer;
    engine::Image frame;
    renderer.render(root, engine::Viewport::pixels(engine::kWidth, engine::kHeight), frame);
    std::vector<uint8_t> png;
    if (engine::encodePng(frame, png)) engine::FileUtils::getInstance()->writeDataToFile(png, writeFrame);
    root->release();
    atlas->release();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vkbench::printFigures();
  return 0;
}
