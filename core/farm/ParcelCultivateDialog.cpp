/*
 * Builds the panel in a single pass of init and afterwards only repositions it. The parts that
 * depend on the screen's shape are collected in `frame`, which farm_dialog::layOut places once
 * during init and again on each layoutInVisibleArea call. The rows inside the panel hang on one
 * another by relative-layout names, so the order in which they are made matters. Touches that
 * reach the buttons go through onButClick to confirmCallback, or through onCloseView to close.
 */
#include "core/farm/ParcelCultivateDialog.h"

#include <cstdint>
#include <new>

#include "core/farm/DialogParts.h"
#include "core/records/LandDataInfo.h"
#include "core/services/UserService.h"
#include "core/util/StringHelper.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Stage.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LinearLayoutParameter.h"

namespace {

using engine::ui::Layout;
using engine::ui::Margin;
using TextureResType = engine::ui::Widget::TextureResType;
using Align = engine::ui::RelativeLayoutParameter::RelativeAlign;
using Gravity = engine::ui::LinearLayoutParameter::LinearGravity;

// Gives a child of a linear row its margin and centres it vertically. A null widget is ignored,
// and without a parameter object the widget keeps the layout it had.
void placeInRow(engine::ui::Widget* widget, const Margin& margin) {
  engine::ui::LinearLayoutParameter* parameter = engine::ui::LinearLayoutParameter::create();
  if (!widget || !parameter) return;
  parameter->setGravity(Gravity::CENTER_VERTICAL);
  parameter->setMargin(margin);
  widget->setLayoutParameter(parameter);
}

std::string twoDecimals(double value) { return StringHelper::to_string_with_precision(value, 2); }

// The backend's counts are shown as unsigned 64-bit numbers.
std::string unsignedText(int64_t value) { return std::to_string(static_cast<uint64_t>(value)); }

}  // namespace

// A null record is refused here because init dereferences landData without a check of its own.
// Autorelease comes only after init has succeeded, so the failure path gives up the one reference
// held from `new` and nothing releases the dialog a second time.
ParcelCultivateDialog* ParcelCultivateDialog::create(LandDataInfo* landData, int sort) {
  if (!landData) return nullptr;
  auto* dialog = new (std::nothrow) ParcelCultivateDialog(landData, sort);
  if (!dialog) return nullptr;
  if (!dialog->init()) {
    dialog->release();
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

ParcelCultivateDialog::~ParcelCultivateDialog() = default;

// Only the backdrop, the panel and the content box are required: without one of them init fails
// and create returns null. A picture, button or label that cannot be made is left out and the rest
// is still built.
bool ParcelCultivateDialog::init() {
  if (!farm_dialog::initModalBackdrop(this)) return false;

  // The grade selects two pictures by name: grade 2 gives "cultivate_dialog_bg_2.png" here and
  // "crop_2.png" further down.
  const std::string grade = std::to_string(landData->grade);
  if (auto* background = engine::ui::ImageView::create("cultivate_dialog_bg_" + grade + ".png", TextureResType::PLIST)) {
    background->ignoreContentAdaptWithSize(false);
    background->setContentSize(background->getNaturalSize());
    background->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    addChild(background);
    frame.background = background;
    frame.backgroundSpansVisibleWidth = true;
  }

  frame.closeButton = farm_dialog::addCloseButton(this, [this](engine::Ref* sender) { onCloseView(sender); });
  frame.closeY = 372;

  Layout* panel = farm_dialog::addPanel(this, 330);
  if (!panel) return false;
  // The panel fields have to be set before the layOut call below, because the content box copies
  // the panel's width when it is made. Building the box first would give it a width from before
  // the layout.
  frame.panel = panel;
  frame.panelInset = 50;
  frame.panelCentreY = 165;
  // The panel's width comes from the visible area; the rows below are laid out in it.
  farm_dialog::layOut(this, frame, engine::Stage::getInstance()->getVisibleRect());

  if (Layout* pointsBar = farm_dialog::makeRow()) {
    pointsBar->setBackGroundImageScale9Enabled(true);
    pointsBar->setBackGroundImage("bg_2.png", TextureResType::PLIST);
    pointsBar->setContentSize(engine::Size(147.5f, 40));
    farm_dialog::placeRelative(pointsBar, Align::PARENT_TOP_CENTER_HORIZONTAL, "", "");
    panel->addChild(pointsBar);

    if (auto* icon = engine::ui::ImageView::create("积分.png", TextureResType::PLIST)) {
      icon->ignoreContentAdaptWithSize(false);
      icon->setContentSize(engine::Size(25, 25));
      // The icon takes 40 of the bar's 147.5 width (7.5 + 25 + 7.5). With the text's right margin
      // of 7.5, that leaves 100 for the points text.
      placeInRow(icon, Margin(7.5f, 0, 7.5f, 0));
      pointsBar->addChild(icon);
    }
    const UserInfo* profile = UserService::getUserInfo();
    const double points = profile ? profile->villagePoint : 0.0;
    if (auto* available = farm_dialog::makeText("可用" + twoDecimals(points), 15, engine::Color4B::WHITE)) {
      placeInRow(available, Margin(0, 0, 7.5f, 0));
      pointsBar->addChild(available);
    }
  }

  Layout* content = Layout::create();
  if (!content) return false;
  content->setLayoutType(Layout::Type::RELATIVE);
  content->setBackGroundImageScale9Enabled(true);
  content->setBackGroundImage("bg_1.png", TextureResType::PLIST);
  content->setContentSize(engine::Size(panel->getContentSize().width, 241));
  // The bottom margin of 39 and the height of 241 put the box's top edge 280 above the panel's
  // bottom edge; the points bar hangs from the panel's top edge instead.
  farm_dialog::placeRelative(content, Align::PARENT_BOTTOM_CENTER_HORIZONTAL, "", "", Margin(0, 0, 0, 39));
  panel->addChild(content);
  // The width set above is a copy of the panel's, so the box is handed to layOut through the frame
  // to be handled on later layouts too.
  frame.panelWide.push_back(content);

  // Shared by the picture and the divider: with a left margin of 4 the picture ends at 124, and
  // the divider stands at 126, two units clear of it. Changing the side moves both.
  const float cropSide = 120;
  if (auto* crop = engine::ui::ImageView::create("crop_" + grade + ".png", TextureResType::PLIST)) {
    crop->ignoreContentAdaptWithSize(false);
    crop->setContentSize(engine::Size(cropSide, cropSide));
    // "crop_image" is the name that the cultivate button and the first text label are placed
    // against, so it must match the strings used there.
    farm_dialog::placeRelative(crop, Align::PARENT_TOP_LEFT, "crop_image", "", Margin(4, 20, 0, 0));
    content->addChild(crop);
  }
  if (auto* divider = engine::ui::ImageView::create("vertical_dashed_line.png", TextureResType::PLIST)) {
    divider->ignoreContentAdaptWithSize(false);
    // A box height of 241 gives a line of 183, which leaves 29 free above and below it once
    // centred.
    divider->setContentSize(engine::Size(1, content->getContentSize().height - 58));
    farm_dialog::placeRelative(divider, Align::PARENT_LEFT_CENTER_VERTICAL, "", "", Margin(cropSide + 6, 0, 0, 0));
    content->addChild(divider);
  }
  if (auto* cultivate = BaseButtonNode::create("parce_cultivate_button_normal.png",
                                               "parce_cultivate_button_.select.png", "", TextureResType::PLIST)) {
    cultivate->setScale9Enabled(true);
    cultivate->setContentSize(engine::Size(100, 34));
    farm_dialog::placeRelative(cultivate, Align::LOCATION_BELOW_CENTER, "", "crop_image", Margin(11.5f, 0, 0, 0));
    cultivate->setOnClickCallback([this](engine::Ref* sender) { onButClick(sender); });
    content->addChild(cultivate);
  }

  // One text row. `name` is both the row's own layout name and the anchor for the row after it, so
  // names must differ within the table.
  struct Line {
    const char* name;
    std::string text;
    float fontSize;
    engine::Color4B color;
    Margin margin;
  };
  // Table order is screen order, as each row hangs below the one before. The top margin is
  // therefore the gap to the previous row: 28 sets the second heading apart, while 5 keeps related
  // rows together.
  const Line lines[] = {
      {"label_1_layout_params", "种植成本", 13, farm_dialog::kGreen, Margin(18, 44, 10, 0)},
      {"label_2_layout_params", "种子：" + unsignedText(landData->needVillagePoints) + "种子", 11,
       farm_dialog::kGreen, Margin(0, 11, 0, 0)},
      {"label_2_1_layout_params", "养料：" + twoDecimals(landData->needVillagePointsNutrient) + "种子", 11,
       farm_dialog::kGreen, Margin(0, 5, 0, 0)},
      {"label_3_layout_params",
       "工具：" + landData->toolStr + "(当前数量" + unsignedText(landData->toolNumber) + ")", 11,
       farm_dialog::kGreen, Margin(0, 5, 0, 0)},
      {"label_4_layout_params", "收益", 13, farm_dialog::kGreen, Margin(0, 28, 0, 0)},
      {"label_5_layout_params", "每日收益：" + twoDecimals(landData->produceVillagePoints) + "x加速器", 11,
       farm_dialog::kOrange, Margin(0, 5, 0, 0)},
      {"label_6_layout_params", "周期采摘完成后退回种植成本", 11, farm_dialog::kGreen, Margin(0, 5, 0, 0)},
  };
  // Name of the last label actually placed; empty until there is one. The first label goes to the
  // right of the crop picture, and later ones align with its left edge, which is why only the
  // first entry carries a left margin.
  std::string previous;
  for (const Line& line : lines) {
    engine::ui::Text* label = farm_dialog::makeText(line.text, line.fontSize, line.color);
    // Skipping leaves `previous` unchanged, so the chain closes over the gap: without label_2,
    // label_2_1 hangs below label_1.
    if (!label) continue;
    if (previous.empty()) {
      farm_dialog::placeRelative(label, Align::LOCATION_RIGHT_OF_TOPALIGN, line.name, "crop_image", line.margin);
    } else {
      farm_dialog::placeRelative(label, Align::LOCATION_BELOW_LEFTALIGN, line.name, previous, line.margin);
    }
    content->addChild(label);
    previous = line.name;
  }
  return true;
}

// Moves the existing parts only; the texts are not rebuilt, so the figures stay as they were at
// creation.
void ParcelCultivateDialog::layoutInVisibleArea(const engine::Rect& visible) {
  farm_dialog::layOut(this, frame, visible);
}

void ParcelCultivateDialog::onButClick(engine::Ref*) { farm_dialog::runConfirm(confirmCallback); }

void ParcelCultivateDialog::onCloseView(engine::Ref*) { close(); }

// Leaving the parent can drop the last reference to the dialog, so no member is touched after this
// call.
void ParcelCultivateDialog::close() { farm_dialog::closeDialog(this); }

// Claims the touch wherever it lands, beside the panel as well as on it.
bool ParcelCultivateDialog::onTouchBegan(engine::Touch*, engine::Event*) { return true; }
