// The scene dump: built-in members, sprite frames, stencils and registered describers.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/render/SceneDump.h"
#include "tests/engine/gfx/GfxFixtures.h"

namespace engine {
namespace {

// Builds small node trees, turns them into JSON and reads the members back by key, so the tests
// pin member names and values rather than the text layout. The first test walks a parsed tree
// through the two lookup helpers below, going down by draw order. The second searches the printed
// string for what a registered callback added. Sprite frames and callbacks are registered before
// the dump that has to show them.
double number(const cJSON* object, const char* key) {
  // A missing or non-numeric member yields NaN, which equals nothing, so it fails the comparison
  // instead of passing as 0.
  return cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(object, key));
}
const cJSON* child(const cJSON* object, int index) {
  return cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(object, "children"), index);
}

TEST(SceneDumpTest, DescribesTheTreeWithFramesBoundsAndStencils) {
  AutoreleasePool pool;
  Texture2D* texture = Texture2D::createWithImage(test::solid(40, 20, test::kRed));
  SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(texture), "施肥广场.png");
  Node* root = Node::create();
  root->setName("root");
  Sprite* square = Sprite::createWithSpriteFrameName("施肥广场.png");
  square->setPosition(100, 50);
  square->setScale(2.f);
  root->addChild(square, 200, "fertilizer");
  ClippingNode* clip = ClippingNode::create(DrawNode::create());
  clip->setInverted(true);
  clip->setVisible(false);
  root->addChild(clip, -1, 7);

  cJSON* tree = SceneDump::toCJson(root);
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(tree, "name")), "root");
  const cJSON* first = child(tree, 0);  // draw order: z = -1 first
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(first, "type")), "ClippingNode");
  EXPECT_EQ(number(first, "tag"), 7);
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(first, "inverted")));
  EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(first, "visible")));
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetObjectItem(first, "stencil"), "type")),
               "DrawNode");

  const cJSON* sprite = child(tree, 1);
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(sprite, "type")), "Sprite");
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(sprite, "name")), "fertilizer");
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(sprite, "frame")), "施肥广场.png");
  EXPECT_EQ(number(sprite, "z"), 200);
  // The sprite measures 80 × 40 after scaling; taking half of that from its centre gives 100 - 40
  // = 60 and 50 - 20 = 30.
  const cJSON* bounds = cJSON_GetObjectItem(sprite, "bounds");
  EXPECT_EQ(number(bounds, "x"), 60);  // 40 × 20 at scale 2 around (100, 50)
  EXPECT_EQ(number(bounds, "y"), 30);
  EXPECT_EQ(number(bounds, "w"), 80);
  EXPECT_EQ(number(bounds, "h"), 40);
  // A node without children has no such member at all, not an empty array.
  EXPECT_EQ(cJSON_GetObjectItem(sprite, "children"), nullptr);
  // Frees the whole tree, so first, sprite and bounds dangle from here on.
  cJSON_Delete(tree);
  SpriteFrameCache::getInstance()->removeSpriteFrames();

  EXPECT_EQ(SceneDump::toJson(nullptr), "null");
}

TEST(SceneDumpTest, RegisteredDescribersAddTheirMembers) {
  AutoreleasePool pool;
  // Captures nothing, so the callback holds no reference to this test's locals.
  SceneDump::addDescriber([](const Node& node, cJSON* object) {
    if (node.getName() == "label") cJSON_AddStringToObject(object, "text", "正在请求中");
  });
  Node* root = Node::create();
  Node* label = Node::create();
  label->setName("label");
  root->addChild(label);
  const std::string json = SceneDump::toJson(root, false);
  EXPECT_NE(json.find("\"text\":\"正在请求中\""), std::string::npos) << json;
  // Equal first and last positions mean one occurrence; two misses would also be equal, which the
  // check above rules out.
  EXPECT_EQ(json.find("\"text\""), json.rfind("\"text\""));  // only on the label
}

}  // namespace
}  // namespace engine
