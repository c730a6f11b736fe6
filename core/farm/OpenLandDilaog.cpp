/*
 * Shows a modal dialog that presents one kind of land, with its picture, name and two remarks, and
 * asks for confirmation. The grade taken at creation selects the texts and the picture. init
 * builds the parts and collects those that depend on the screen in frame, which
 * layoutInVisibleArea reuses to place them again for another visible rectangle. Confirming only
 * runs confirmCallback, while closing removes the dialog and brings the host's interface back.
 */
#include "core/farm/OpenLandDilaog.h"

#include <new>

#include "core/farm/DialogParts.h"
#include "core/records/LandDataInfo.h"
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

const char* const kLandNames[] = {"粮食用地", "经济用地", "用水产用地", "养殖用地"};
const char* const kRemarks1[] = {
    "开垦完成可获得5块 \n可用粮食用地",
    "开垦完成可获得5块 \n可用经济用地",
    "开垦完成可获得5块 \n可用水产用地",
    "开垦完成可获得5块 \n可用养殖用地",
};
const char* const kRemarks2[] = {
    "开垦粮食用地后，土 \n地可以用来种植粮食",
    "开垦经济用地后，土 \n地可以用来种植鲜花",
    "开垦水产用地后，土 \n地可以用来养殖鱼",
    "开垦养殖用地后，土 \n地可以用来养殖奶牛",
};

// Grades start at 1 and the tables at 0, so grade 3 reads texts[2]; a grade outside 1 to 4 gives
// an empty text. The parameter type accepts only arrays of exactly four entries, which keeps the
// index in bounds.
std::string byGrade(const char* const (&texts)[4], int grade) {
  return grade >= 1 && grade <= 4 ? texts[grade - 1] : "";
}

// "1、" (or "2、") and the remark, side by side in one row.
Layout* makeRemark(const char* number, const std::string& text) {
  Layout* row = farm_dialog::makeRow();
  if (!row) return nullptr;
  if (auto* label = farm_dialog::makeText(number, 13, farm_dialog::kGreen)) row->addChild(label);
  if (auto* label = farm_dialog::makeText(text, 13, farm_dialog::kGreen)) row->addChild(label);
  // Runs once the labels are in, because the row's size is summed from its children.
  farm_dialog::fitRowToChildren(row);
  return row;
}

}  // namespace

// Only the grade is read from the record; a null record counts as grade 0, which leaves the name
// and remarks empty.
OpenLandDilaog* OpenLandDilaog::create(LandDataInfo* landData) {
  auto* dialog = new (std::nothrow) OpenLandDilaog(landData ? landData->grade : 0);
  if (!dialog) return nullptr;
  if (!dialog->init()) {
    dialog->release();
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

OpenLandDilaog::~OpenLandDilaog() = default;

// Fails only when the backdrop or the panel cannot be made; another part that cannot be created is
// left out.
bool OpenLandDilaog::init() {
  if (!farm_dialog::initModalBackdrop(this)) return false;

  if (auto* background = engine::ui::ImageView::create("开垦农场弹窗.png", TextureResType::PLIST)) {
    background->setScale9Enabled(true);
    background->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    addChild(background);
    frame.background = background;
  }

  frame.closeButton = farm_dialog::addCloseButton(this, [this](engine::Ref* sender) { onClose(sender); });
  frame.closeY = 316;

  Layout* panel = farm_dialog::addPanel(this, 275);
  if (!panel) return false;
  frame.panel = panel;
  frame.panelInset = 37;
  // Half the panel's height of 275, so its lower edge rests on the visible bottom.
  frame.panelCentreY = 137.5f;
  // The panel's width comes from the visible area; the confirm button takes it.
  farm_dialog::layOut(this, frame, engine::Stage::getInstance()->getVisibleRect());

  if (Layout* pictureBox = Layout::create()) {
    pictureBox->setLayoutType(Layout::Type::RELATIVE);
    pictureBox->setBackGroundImageScale9Enabled(true);
    pictureBox->setBackGroundImage("bg_1.png", TextureResType::PLIST);
    pictureBox->setContentSize(farm_dialog::frameSize("bg_1.png"));
    pictureBox->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    pictureBox->setBackGroundColor(engine::Color3B(255, 0, 0));
    // Both remarks refer to this box by name, so the string has to match in all three places.
    farm_dialog::placeRelative(pictureBox, Align::PARENT_TOP_LEFT, "crop_image_bg_layout_params", "");
    panel->addChild(pictureBox);

    if (auto* name = farm_dialog::makeText(getText3(), 15, farm_dialog::kGreen)) {
      farm_dialog::placeRelative(name, Align::PARENT_BOTTOM_CENTER_HORIZONTAL, "crop_name", "",
                                 Margin(0, 0, 0, 27));
      pictureBox->addChild(name, 10);
    }
    // Grade 2 loads 开垦_2.png, so a new grade needs a frame named this way as well as entries in
    // the text tables.
    const std::string picture = "开垦_" + std::to_string(grade_) + ".png";
    if (auto* landPicture = engine::ui::ImageView::create(picture, TextureResType::PLIST)) {
      farm_dialog::placeRelative(landPicture, Align::LOCATION_ABOVE_CENTER, "", "crop_name");
      pictureBox->addChild(landPicture);
    }
  }

  if (Layout* remark1 = makeRemark("1、", getText1())) {
    farm_dialog::placeRelative(remark1, Align::LOCATION_RIGHT_OF_TOPALIGN, "remark_1_content_layout_params",
                               "crop_image_bg_layout_params", Margin(43, 25, 30, 0));
    panel->addChild(remark1);
  }
  // Sits 50 up from the box's bottom edge, while the first remark hangs 25 below its top; the
  // shared left margin of 43 lines the two up.
  if (Layout* remark2 = makeRemark("2、", getText2())) {
    farm_dialog::placeRelative(remark2, Align::LOCATION_RIGHT_OF_BOTTOMALIGN, "", "crop_image_bg_layout_params",
                               Margin(43, 0, 30, 50));
    panel->addChild(remark2);
  }

  if (auto* confirm = BaseButtonNode::create("confirm_button.png", "", "", TextureResType::PLIST)) {
    confirm->setScale9Enabled(true);
    // The layOut call above ran before this button existed, so its first width is copied from the
    // panel here, 338 on a 375-wide visible area.
    confirm->setContentSize(
        engine::Size(panel->getContentSize().width, farm_dialog::frameSize("confirm_button.png").height));
    farm_dialog::placeRelative(confirm, Align::PARENT_BOTTOM_CENTER_HORIZONTAL, "button", "",
                               Margin(0, 0, 0, 35));
    // The label is the button's title, not part of its picture: nine-slice stretches the
    // picture's middle to the panel's width, which differs by phone, and would squash a label
    // baked into it on tall phones. White, bold, 0.45 of the picture's 44-unit height.
    confirm->setTitleText("确认");
    confirm->setTitleFontSize(19.8f);
    confirm->setTitleColor(engine::Color3B(255, 255, 255));
    confirm->setTitleBold(true);
    confirm->setOnClickCallback([this](engine::Ref* sender) { onButClick(sender); });
    panel->addChild(confirm);
    // Later layOut calls find the button here and keep it as wide as the panel.
    frame.panelWide.push_back(confirm);
  }
  return true;
}

std::string OpenLandDilaog::getText1() const { return byGrade(kRemarks1, grade_); }
std::string OpenLandDilaog::getText2() const { return byGrade(kRemarks2, grade_); }
std::string OpenLandDilaog::getText3() const { return byGrade(kLandNames, grade_); }

void OpenLandDilaog::layoutInVisibleArea(const engine::Rect& visible) { farm_dialog::layOut(this, frame, visible); }

// The dialog stays open unless the callback closes it.
void OpenLandDilaog::onButClick(engine::Ref*) { farm_dialog::runConfirm(confirmCallback); }

void OpenLandDilaog::onClose(engine::Ref*) { close(); }

void OpenLandDilaog::close() { farm_dialog::closeDialog(this); }

// Claims every touch offered to the veil; with swallowing on, what lies below does not receive it.
bool OpenLandDilaog::onTouchBegan(engine::Touch*, engine::Event*) { return true; }
