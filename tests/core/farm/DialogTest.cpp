// The reclamation and cultivation dialogs over the launched village: their texts by land, their
// placement (through the scene dump), that they swallow every touch, their buttons, and one
// rendered picture each (written under the build folder and probed), at both phone frames.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/farm/BaseLandNode.h"
#include "core/farm/DialogParts.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/records/LandDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/ArtScale.h"
#include "engine/gfx/SpriteFrame.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/Texture2D.h"
#include "engine/render/SceneDump.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "tests/core/farm/LaunchedFarmFixture.h"

namespace farm_test {
namespace {

using engine::Vec2;

// A box in design units with y growing upwards, so y is the lower edge and top() the upper one.
// Frame pixels count their rows from the top instead, and a test that compares the two has to flip
// y.
struct Bounds {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float top() const { return y + h; }
  float midX() const { return x + w / 2; }
  float midY() const { return y + h / 2; }
};

// A missing node records a failure without stopping the test and yields a zero box. The
// comparisons that follow then fail too, but nothing dereferences null.
Bounds boundsOf(const cJSON* node) {
  Bounds b;
  const cJSON* box = node ? cJSON_GetObjectItemCaseSensitive(node, "bounds") : nullptr;
  if (!box) {
    ADD_FAILURE() << "no such node in the dump";
    return b;
  }
  b.x = static_cast<float>(cJSON_GetObjectItemCaseSensitive(box, "x")->valuedouble);
  b.y = static_cast<float>(cJSON_GetObjectItemCaseSensitive(box, "y")->valuedouble);
  b.w = static_cast<float>(cJSON_GetObjectItemCaseSensitive(box, "w")->valuedouble);
  b.h = static_cast<float>(cJSON_GetObjectItemCaseSensitive(box, "h")->valuedouble);
  return b;
}

// Returns the "r,g,b" string that the fixture's describer writes for text nodes. A missing node or
// one without a colour gives an empty string, so the caller's comparison fails instead of
// crashing.
std::string colorOf(const cJSON* node) {
  const cJSON* color = node ? cJSON_GetObjectItemCaseSensitive(node, "color") : nullptr;
  return cJSON_IsString(color) ? color->valuestring : "";
}

constexpr const char* kGreen = "98,191,98";
constexpr const char* kOrange = "255,200,58";

void describeWidgets(const engine::Node& node, cJSON* object) {
  if (const auto* text = dynamic_cast<const engine::ui::Text*>(&node)) {
    // "text" is the dump's own.
    const engine::Color4B c = text->getTextColor();
    cJSON_AddStringToObject(object, "color",
                            (std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b)).c_str());
    cJSON_AddNumberToObject(object, "fontSize", text->getFontSize());
  } else if (const auto* button = dynamic_cast<const engine::ui::Button*>(&node)) {
    cJSON_AddStringToObject(object, "normal", button->getNormalImage().getName().c_str());
  } else if (const auto* image = dynamic_cast<const engine::ui::ImageView*>(&node)) {
    cJSON_AddStringToObject(object, "image", image->getImage().getName().c_str());
  }
}

// Every "text" of the dump under `node`, in draw order.
void collectTexts(const cJSON* node, std::vector<std::string>& out) {
  if (!node) return;
  const cJSON* text = cJSON_GetObjectItemCaseSensitive(node, "text");
  if (cJSON_IsString(text)) out.emplace_back(text->valuestring);
  const cJSON* child = nullptr;
  cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(node, "children")) collectTexts(child, out);
}

// The dialogs over the launched village, as its lands and parcels open them.
class DialogTest : public LaunchedFarmFixture {
 protected:
  void SetUp() override {
    static bool described = false;
    if (!described) {
      engine::SceneDump::addDescriber(describeWidgets);
      described = true;
    }
    LaunchedFarmFixture::SetUp();
  }
  void TearDown() override {
    for (cJSON* dump : dumps_) cJSON_Delete(dump);
    dumps_.clear();
    LaunchedFarmFixture::TearDown();
  }

  // Adds `dialog` as its opener would (host interface hidden first), then lays it out.
  template <class Dialog>
  Dialog* show(Dialog* dialog) {
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    GameControllerService::getInstance()->hideUI();
    engine::Stage::getInstance()->getRunningScene()->addChild(dialog, farm_dialog::kDialogZOrder);
    engine::Stage::getInstance()->step(1.f / 60.f);
    trace.clear();
    return dialog;
  }
  // The running scene as a cJSON tree (with "text" and "color" for Text, "image" for images,
  // "normal" for buttons); freed by the fixture.
  cJSON* dumpScene() {
    cJSON* dump = engine::SceneDump::toCJson(engine::Stage::getInstance()->getRunningScene());
    dumps_.push_back(dump);
    return dump;
  }
  const cJSON* dialogDump(const char* type) { return findInDump(dumpScene(), "type", type); }

  // The frame as the host shows it, also saved as <build>/farm-dialogs/<name>-<frame>.png.
  engine::Image render(const std::string& name) {
    const char* binary = std::getenv("VK_BINARY_DIR");
    if (binary) std::filesystem::create_directories(std::string(binary) + "/farm-dialogs");
    return renderFrame("farm-dialogs/" + name + "-" + frameTag() + ".png");
  }

  // What `node` adds to the frame: the pixels that change when it alone is hidden.
  Drawn drawnBy(engine::Node* node) {
    const engine::Image with = renderFrame();
    node->setVisible(false);
    const engine::Image without = renderFrame();
    node->setVisible(true);
    return difference(with, without);
  }
  // The image view under `root` that shows the sheet frame `name`.
  static engine::Node* imageNamed(engine::Node* root, const std::string& name) {
    if (auto* image = dynamic_cast<engine::ui::ImageView*>(root))
      if (image->getImage().getName() == name) return image;
    for (engine::Node* child : root->getChildren())
      if (engine::Node* found = imageNamed(child, name)) return found;
    return nullptr;
  }
  // Sizes and places from pictures are whole art pixels: within half of one, in design units.
  static float halfArtPixel() { return 0.5f / engine::ArtScale::factor(); }

  // The confirm button is nine-sliced to the panel's width, which differs by phone (377 units
  // at 9:16, 303 at 19.5:9); its label 确认 (white, bold, 19.8 units) must keep its own size on
  // each. The label is what is near white on the button: its drawn width, centre and height
  // against the text's measured size.
  void checkConfirmLabel() {
    landRecord.grade = 1;
    show(OpenLandDilaog::create(&landRecord));
    const cJSON* dump = findInDump(dialogDump("OpenLandDilaog"), "normal", "confirm_button.png");
    ASSERT_NE(dump, nullptr);
    const Bounds button = boundsOf(dump);
    const engine::Image frame = render("open-land-confirm");
    engine::View* view = engine::Stage::getInstance()->getView();
    const Vec2 a = view->designToFrame(Vec2(button.x, button.top()));
    const Vec2 b = view->designToFrame(Vec2(button.right(), button.y));
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int y = std::max(0, int(std::ceil(a.y))); y < std::min(frame.height, int(std::floor(b.y))); ++y) {
      for (int x = std::max(0, int(std::ceil(a.x))); x < std::min(frame.width, int(std::floor(b.x))); ++x) {
        const uint32_t p = frame.pixel(x, y);
        if (((p >> 16) & 0xFF) < 235 || ((p >> 8) & 0xFF) < 235 || (p & 0xFF) < 235) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, left) << "no label on the button";
    const float s = view->getScaleX();
    const float width = (right - left + 1) / s, height = (bottom - top + 1) / s;
    const float midX = view->frameToDesign(Vec2((left + right + 1) / 2.f, 0)).x;
    engine::TextStyle style;
    style.fontSize = 19.8f;
    style.bold = true;
    const engine::Size natural = engine::Renderer::measureText(style, "确认");
    // The glyphs' ink lies within their advance, less the side bearings.
    EXPECT_GE(width, 0.9f * natural.width) << "squeezed";
    EXPECT_LE(width, natural.width) << "stretched";
    EXPECT_GE(height, 0.6f * natural.height);
    EXPECT_LE(height, natural.height);
    EXPECT_NEAR(midX, button.midX(), 1.5f);
  }

  LandDataInfo landRecord;

 private:
  std::vector<cJSON*> dumps_;
};

// --- reclamation dialog ----------------------------------------------------------------------

TEST_P(DialogTest, ReclamationTextsByGrade) {
  struct Row {
    int grade;
    const char* name;
    const char* remark1;
    const char* remark2;
  };
  const Row rows[] = {
      {1, "粮食用地", "开垦完成可获得5块 \n可用粮食用地", "开垦粮食用地后，土 \n地可以用来种植粮食"},
      {2, "经济用地", "开垦完成可获得5块 \n可用经济用地", "开垦经济用地后，土 \n地可以用来种植鲜花"},
      {3, "用水产用地", "开垦完成可获得5块 \n可用水产用地", "开垦水产用地后，土 \n地可以用来养殖鱼"},
      {4, "养殖用地", "开垦完成可获得5块 \n可用养殖用地", "开垦养殖用地后，土 \n地可以用来养殖奶牛"},
      {0, "", "", ""},
      {5, "", "", ""},
  };
  for (const Row& row : rows) {
    landRecord.grade = row.grade;
    OpenLandDilaog* dialog = OpenLandDilaog::create(&landRecord);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getText3(), row.name);
    EXPECT_EQ(dialog->getText1(), row.remark1);
    EXPECT_EQ(dialog->getText2(), row.remark2);
  }
}

TEST_P(DialogTest, ReclamationDialogShowsItsPartsWhereTheyBelong) {
  landRecord.grade = 3;
  show(OpenLandDilaog::create(&landRecord));
  const cJSON* dialog = dialogDump("OpenLandDilaog");
  ASSERT_NE(dialog, nullptr);
  const Bounds veil = boundsOf(dialog);
  EXPECT_EQ(veil.w, kWidth);
  EXPECT_EQ(veil.h, kHeight);

  std::vector<std::string> texts;
  collectTexts(dialog, texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"用水产用地", "1、", "开垦完成可获得5块 \n可用水产用地", "2、",
                                             "开垦水产用地后，土 \n地可以用来养殖鱼"}));
  for (const char* text : {"用水产用地", "1、", "2、"}) EXPECT_EQ(colorOf(findInDump(dialog, "text", text)), kGreen);

  const Bounds background = boundsOf(findInDump(dialog, "image", "开垦农场弹窗.png"));
  EXPECT_EQ(background.y, 0);
  EXPECT_EQ(background.midX(), kWidth / 2);
  const Bounds close = boundsOf(findInDump(dialog, "normal", "icon_close_dilaog.png"));
  EXPECT_EQ(close.w, 34);
  EXPECT_EQ(close.h, 34);
  EXPECT_EQ(close.midX(), kWidth - 79);
  EXPECT_EQ(close.midY(), 316);

  // The panel is 377 × 275 on the bottom edge, centred: x 18.5 to 395.5.
  const Bounds confirm = boundsOf(findInDump(dialog, "normal", "confirm_button.png"));
  const float halfPixel = halfArtPixel();
  EXPECT_EQ(confirm.w, kWidth - 37);
  EXPECT_NEAR(confirm.h, 44, halfPixel);
  EXPECT_EQ(confirm.y, 35);
  EXPECT_EQ(confirm.midX(), kWidth / 2);

  const Bounds picture = boundsOf(findInDump(dialog, "image", "开垦_3.png"));
  const Bounds name = boundsOf(findInDump(dialog, "text", "用水产用地"));
  // The picture box (bg_1, 130 × 150) sits in the panel's top-left corner.
  EXPECT_NEAR(name.y, 275 - 150 + 27, halfPixel);
  EXPECT_NEAR(name.midX(), 18.5f + 65, halfPixel);
  EXPECT_FLOAT_EQ(picture.y, name.top());
  EXPECT_FLOAT_EQ(picture.midX(), name.midX());

  const Bounds one = boundsOf(findInDump(dialog, "text", "1、"));
  const Bounds two = boundsOf(findInDump(dialog, "text", "2、"));
  EXPECT_NEAR(one.x, 18.5f + 130 + 43, halfPixel);
  EXPECT_NEAR(one.top(), 275 - 25, halfPixel);
  EXPECT_FLOAT_EQ(two.x, one.x);
  EXPECT_LT(two.top(), one.y) << "remark 2 lies below remark 1";
  const Bounds remark2 = boundsOf(findInDump(dialog, "text", "开垦水产用地后，土 \n地可以用来养殖鱼"));
  EXPECT_NEAR(remark2.y, 275 - 150 + 50, halfPixel) << "bottom-aligned with the picture box, 50 up";
  EXPECT_LE(remark2.right(), 395.5f) << "inside the panel";
}

// --- cultivation dialog ----------------------------------------------------------------------

TEST_P(DialogTest, CultivationPointsBarReadsTheProfile) {
  struct Row {
    bool loggedIn;
    double points;
    const char* text;
  };
  const Row rows[] = {{true, 12.5, "可用12.50"}, {true, 0, "可用0.00"}, {true, 1234.567, "可用1234.57"},
                      {false, 0, "可用0.00"}};
  landRecord.grade = 1;
  for (const Row& row : rows) {
    UserService::loginOut();
    if (row.loggedIn) logIn(row.points);
    ParcelCultivateDialog* dialog = ParcelCultivateDialog::create(&landRecord, 2);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getSort(), 2);
    cJSON* dump = engine::SceneDump::toCJson(dialog);
    EXPECT_NE(findInDump(dump, "text", row.text), nullptr) << row.text;
    cJSON_Delete(dump);
  }
}

TEST_P(DialogTest, CultivationDialogShowsCostsAndIncomeInOrder) {
  logIn(100);
  landRecord.grade = 2;
  landRecord.needVillagePoints = 0;
  landRecord.needVillagePointsNutrient = 2.5;
  landRecord.produceVillagePoints = 10;
  landRecord.toolStr = "锄头";
  landRecord.toolNumber = 3;
  show(ParcelCultivateDialog::create(&landRecord, 1));
  const cJSON* dialog = dialogDump("ParcelCultivateDialog");
  ASSERT_NE(dialog, nullptr);

  const char* lines[] = {"种植成本",         "种子：0种子",      "养料：2.50种子",
                         "工具：锄头(当前数量3)", "收益",              "每日收益：10.00x加速器",
                         "周期采摘完成后退回种植成本"};
  const Bounds crop = boundsOf(findInDump(dialog, "image", "crop_2.png"));
  EXPECT_EQ(crop.w, 120);
  EXPECT_EQ(crop.h, 120);
  Bounds previous;
  for (size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i]);
    const cJSON* label = findInDump(dialog, "text", lines[i]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(colorOf(label), i == 5 ? kOrange : kGreen);
    const Bounds b = boundsOf(label);
    if (i == 0) {
      EXPECT_FLOAT_EQ(b.x, crop.right() + 18);
      EXPECT_FLOAT_EQ(b.top(), crop.top() - 44);
    } else {
      EXPECT_FLOAT_EQ(b.x, previous.x) << "left edges aligned";
      EXPECT_LT(b.top(), previous.y) << "below the line before";
    }
    previous = b;
  }
  EXPECT_NE(findInDump(dialog, "image", "cultivate_dialog_bg_2.png"), nullptr);
  const Bounds background = boundsOf(findInDump(dialog, "image", "cultivate_dialog_bg_2.png"));
  EXPECT_EQ(background.w, kWidth);
  EXPECT_EQ(background.y, 0);
  const Bounds button = boundsOf(findInDump(dialog, "normal", "parce_cultivate_button_normal.png"));
  EXPECT_EQ(button.w, 100);
  EXPECT_EQ(button.h, 34);
  EXPECT_FLOAT_EQ(button.midX(), crop.midX());
  EXPECT_FLOAT_EQ(button.top(), crop.y);
  const Bounds close = boundsOf(findInDump(dialog, "normal", "icon_close_dilaog.png"));
  EXPECT_EQ(close.midX(), kWidth - 79);
  EXPECT_EQ(close.midY(), 372);
  const Bounds bar = boundsOf(findInDump(dialog, "text", "可用100.00"));
  EXPECT_LE(bar.top(), 330);
  EXPECT_GE(bar.y, 330 - 40);
}

// The content area and what frames it: its margin on the panel, the crop picture's margins in
// its corner, the dashed divider beside the picture, the points bar on top of the panel.
TEST_P(DialogTest, CultivationContentAreaMarginsAndDivider) {
  logIn(100);
  landRecord.grade = 1;
  ParcelCultivateDialog* dialog = show(ParcelCultivateDialog::create(&landRecord, 1));
  engine::Node* crop = imageNamed(dialog, "crop_1.png");
  engine::Node* divider = imageNamed(dialog, "vertical_dashed_line.png");
  ASSERT_NE(crop, nullptr);
  ASSERT_NE(divider, nullptr);
  engine::Node* content = crop->getParent();
  ASSERT_EQ(divider->getParent(), content);
  engine::Node* panel = content->getParent();
  const engine::Rect area = worldRect(content), panelRect = worldRect(panel);
  EXPECT_FLOAT_EQ(panelRect.size.width, kWidth - 50);
  EXPECT_FLOAT_EQ(panelRect.size.height, 330);
  EXPECT_FLOAT_EQ(panelRect.getMinY(), 0);
  EXPECT_FLOAT_EQ(area.size.width, panelRect.size.width);
  EXPECT_FLOAT_EQ(area.size.height, 241);
  EXPECT_FLOAT_EQ(area.getMinY(), panelRect.getMinY() + 39) << "39 above the panel's bottom";
  EXPECT_FLOAT_EQ(area.getMidX(), panelRect.getMidX());

  const engine::Rect picture = worldRect(crop);
  EXPECT_FLOAT_EQ(picture.getMinX(), area.getMinX() + 4);
  EXPECT_FLOAT_EQ(picture.getMaxY(), area.getMaxY() - 20);
  const engine::Rect line = worldRect(divider);
  EXPECT_FLOAT_EQ(line.size.width, 1);
  EXPECT_FLOAT_EQ(line.size.height, 241 - 58);
  EXPECT_FLOAT_EQ(line.getMinX(), area.getMinX() + 120 + 6);
  EXPECT_FLOAT_EQ(line.getMidY(), area.getMidY());

  engine::Node* bar = imageNamed(dialog, "积分.png")->getParent();
  const engine::Rect barRect = worldRect(bar);
  EXPECT_FLOAT_EQ(barRect.size.width, 147.5f);
  EXPECT_FLOAT_EQ(barRect.size.height, 40);
  EXPECT_FLOAT_EQ(barRect.getMaxY(), panelRect.getMaxY());
  EXPECT_FLOAT_EQ(barRect.getMidX(), panelRect.getMidX());
}

TEST_P(DialogTest, UnsignedCountsShowAsTheBackendSentThemBitForBit) {
  landRecord.grade = 1;
  landRecord.needVillagePoints = -1;
  landRecord.toolNumber = 7;
  ParcelCultivateDialog* dialog = ParcelCultivateDialog::create(&landRecord, 1);
  cJSON* dump = engine::SceneDump::toCJson(dialog);
  EXPECT_NE(findInDump(dump, "text", "种子：18446744073709551615种子"), nullptr);
  cJSON_Delete(dump);
}

// --- both dialogs: modal behaviour and buttons -----------------------------------------------

TEST_P(DialogTest, DialogsSwallowEveryTouchAndTheirButtonsWork) {
  logInWithLands(100, landJson(1, 1, {{1, 1, 0, "NO-1"}, {2, 1, 3, "NO-2"}}));
  LandParcelNode* parcel = parcelOf(1, 1);
  ASSERT_NE(parcel, nullptr);
  // Open ground of the village above both panels: a drag there pans the map.
  const Vec2 ground(kWidth / 2, kHeight / 2 + 60);

  landRecord.grade = 1;
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "reclamation" : "cultivation");
    engine::Node* dialog = nullptr;
    int confirmed = 0;
    if (kind == 0) {
      auto* d = show(OpenLandDilaog::create(&landRecord));
      dialog = d;
    } else {
      auto* d = show(ParcelCultivateDialog::create(&landRecord, 1));
      dialog = d;
    }
    engine::RefPtr<engine::Node> keep(dialog);
    const cJSON* dump = dialogDump(kind == 0 ? "OpenLandDilaog" : "ParcelCultivateDialog");
    const Bounds confirm =
        boundsOf(findInDump(dump, "normal", kind == 0 ? "confirm_button.png" : "parce_cultivate_button_normal.png"));
    const Bounds close = boundsOf(findInDump(dump, "normal", "icon_close_dilaog.png"));

    // The parcel under the veil and the map under it get nothing.
    const Vec2 parcelPoint = groundOf(parcel);
    const Vec2 mapBefore = mapNode->getPosition();
    tap(parcelPoint);
    drag(ground, Vec2(-50, -20));
    EXPECT_EQ(parcel->getOpenDialog(), nullptr);
    EXPECT_EQ(mapNode->getPosition(), mapBefore);
    EXPECT_TRUE(trace.empty());

    // Confirm without a callback does nothing; with one, once per click, and the dialog stays.
    tap(Vec2(confirm.midX(), confirm.midY()));
    EXPECT_EQ(dialog->getParent(), scene);
    auto callback = [&confirmed] { ++confirmed; };
    if (kind == 0) static_cast<OpenLandDilaog*>(dialog)->confirmCallback = callback;
    else static_cast<ParcelCultivateDialog*>(dialog)->confirmCallback = callback;
    tap(Vec2(confirm.midX(), confirm.midY()));
    tap(Vec2(confirm.midX(), confirm.midY()));
    EXPECT_EQ(confirmed, 2);
    EXPECT_EQ(dialog->getParent(), scene);
    // A drag on the confirm button does not click.
    drag(Vec2(confirm.midX(), confirm.midY()), Vec2(10, 0));
    EXPECT_EQ(confirmed, 2);

    tap(Vec2(close.midX(), close.midY()));
    EXPECT_EQ(dialog->getParent(), nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"showUI"}));
    trace.clear();
    tap(parcelPoint);
    ASSERT_NE(parcel->getOpenDialog(), nullptr) << "with the dialog gone the parcel takes taps again";
    parcel->getOpenDialog()->close();
    trace.clear();
  }
  // The drag the veil swallowed pans the map once nothing covers it.
  const Vec2 mapBefore = mapNode->getPosition();
  drag(ground, Vec2(-50, -20));
  EXPECT_NE(mapNode->getPosition(), mapBefore);
}

// --- pictures --------------------------------------------------------------------------------

TEST_P(DialogTest, RenderedDialogsDarkenTheMapAndShowTheirPanels) {
  logIn(12.5);
  const Vec2 probe(kWidth / 2, kHeight - 40);  // near the top of the window

  landRecord.grade = 1;
  landRecord.needVillagePoints = 30;
  landRecord.needVillagePointsNutrient = 2.5;
  landRecord.produceVillagePoints = 10;
  landRecord.toolStr = "锄头";
  landRecord.toolNumber = 3;
  auto channel = [](uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); };
  engine::View* view = engine::Stage::getInstance()->getView();
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "reclamation" : "cultivation");
    engine::Node* dialog = kind == 0 ? static_cast<engine::Node*>(show(OpenLandDilaog::create(&landRecord)))
                                     : show(ParcelCultivateDialog::create(&landRecord, 1));
    // Above the panel the village (with the HUD hidden as the dialog's opener hides it) shows
    // through the veil at about half its brightness.
    const uint32_t veiled = pixelAt(render(kind == 0 ? "open-land-dialog" : "parcel-cultivate-dialog"), probe);
    dialog->setVisible(false);
    const uint32_t mapPixel = pixelAt(renderFrame(), probe);
    dialog->setVisible(true);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(veiled, shift), channel(mapPixel, shift) / 2, 3) << shift;
    // The panel's picture is drawn across the bottom of the window where it is laid out, over
    // most of its rectangle, and nowhere else (two frame pixels of slack for the edges' blending).
    engine::Node* panel = imageNamed(dialog, kind == 0 ? "开垦农场弹窗.png" : "cultivate_dialog_bg_1.png");
    ASSERT_NE(panel, nullptr);
    const engine::Rect area = worldRect(panel);
    EXPECT_EQ(area.getMinY(), 0);
    const Drawn drawn = drawnBy(panel);
    const float slack = 2 / view->getScaleX();
    // What lies on the panel (texts, buttons, pictures) hides part of it.
    EXPECT_GE(drawn.area, 0.4 * area.size.width * area.size.height);
    EXPECT_GE(drawn.bounds.getMinX(), area.getMinX() - slack);
    EXPECT_LE(drawn.bounds.getMaxX(), area.getMaxX() + slack);
    EXPECT_GE(drawn.bounds.getMinY(), area.getMinY() - slack);
    EXPECT_LE(drawn.bounds.getMaxY(), area.getMaxY() + slack);
    dialog->removeFromParent();
  }
}

TEST_P(DialogTest, ConfirmButtonTextIsDrawnAtItsOwnSize) { checkConfirmLabel(); }

INSTANTIATE_TEST_SUITE_P(Phones, DialogTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

// On a 19.5:9 phone the no-border policy cuts the window's sides: both dialogs' panel pictures
// lie centred on what is shown, at its bottom, the cultivation picture exactly as wide as it.
class TallPhoneDialogTest : public DialogTest {};

TEST_P(TallPhoneDialogTest, PanelsLieCentredInTheVisibleArea) {
  const engine::Rect visible = visibleRect();
  ASSERT_LT(visible.size.width, kWidth - 50) << "the sides are cut";
  landRecord.grade = 1;
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "reclamation" : "cultivation");
    engine::Node* dialog = kind == 0 ? static_cast<engine::Node*>(show(OpenLandDilaog::create(&landRecord)))
                                     : show(ParcelCultivateDialog::create(&landRecord, 1));
    engine::Node* panel = imageNamed(dialog, kind == 0 ? "开垦农场弹窗.png" : "cultivate_dialog_bg_1.png");
    ASSERT_NE(panel, nullptr);
    const engine::Rect area = worldRect(panel);
    EXPECT_NEAR(area.getMidX(), visible.getMidX(), 0.01);
    EXPECT_NEAR(area.getMinY(), visible.getMinY(), 0.01);
    if (kind == 1) {
      EXPECT_NEAR(area.size.width, visible.size.width, 0.01);
    }
    dialog->removeFromParent();
  }
}

TEST_P(TallPhoneDialogTest, ConfirmButtonTextIsDrawnAtItsOwnSize) { checkConfirmLabel(); }

INSTANTIATE_TEST_SUITE_P(TallPhone, TallPhoneDialogTest,
                         ::testing::Values(testing_support::FrameSize{1080, 2340}), testing_support::frameName);

}  // namespace
}  // namespace farm_test
