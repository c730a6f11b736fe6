#include "core/farm/LandParcelNode.h"

#include <new>

#include "core/backend/BackendService.h"
#include "core/backend/api/LandParcelCultivateApi.h"
#include "core/farm/CropNode.h"
#include "core/farm/DialogParts.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/records/LandDataInfo.h"
#include "core/records/ParcelDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/actions/EaseBounceIn.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Scene.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Stage.h"
#include "engine/gfx/Sprite.h"

namespace {

constexpr int kReadyToPlant = 3;
constexpr int kGrowing = 4;
constexpr float kHintRise = 15.f;    // hint above the parcel position, design units
constexpr float kHintBob = 10.f;     // how far the hint bobs up
constexpr float kHintHalfPeriod = 2.f;  // seconds up, then as many down
constexpr float kCropRise = 10.f;
constexpr const char* kLoadingText = "正在请求中";

}  // namespace

LandParcelNode* LandParcelNode::create(LandDataInfo* landData, ParcelDataInfo* parcelData, int parcelIndex,
                                       engine::Node* tiledMap, const engine::Vec2& mapPosition) {
  auto* node = new (std::nothrow) LandParcelNode(landData, parcelData, parcelIndex, tiledMap, mapPosition);
  if (!node) return nullptr;
  if (!node->init()) {
    node->release();
    return nullptr;
  }
  node->autorelease();
  return node;
}

LandParcelNode::LandParcelNode(LandDataInfo* landData, ParcelDataInfo* parcelData, int parcelIndex,
                               engine::Node* tiledMap, const engine::Vec2& mapPosition)
    : parcelIndex(parcelIndex), mapPosition(mapPosition), landData(landData), parcelData(parcelData),
      tiledMap(tiledMap) {}

LandParcelNode::~LandParcelNode() = default;

bool LandParcelNode::init() {
  if (!Layer::init() || !landData || !tiledMap) return false;
  const std::string frame = getParcelSpriteFrame();
  parcelButton = BaseButtonNode::create(frame, frame, "", BaseButtonNode::TextureResType::PLIST);
  if (!parcelButton) return false;
  parcelButton->setOnClickCallback([this](engine::Ref* sender) { onParceClick(sender); });
  parcelButton->setTouchPriority(kTouchPriority);
  parcelButton->setPropagateTouchEvents(true);  // a drag that starts on a parcel pans the map
  addChild(parcelButton);
  if (parcelData && parcelData->status == kReadyToPlant) createHud();
  createCrop();
  return true;
}

std::string LandParcelNode::getParcelSpriteFrame() const {
  switch (parcelData ? parcelData->grade : 0) {
    case 1:
      return "粮食土地.png";
    case 4:
      return "牛棚.png";
    default:
      return "经济土地.png";
  }
}

void LandParcelNode::createHud() {
  if (hintHud || !tiledMap) return;
  engine::Sprite* hint = engine::Sprite::createWithSpriteFrameName("提示种植.png");
  if (!hint) return;
  tiledMap->addChild(hint, kHintZOrder);
  startBobbing(hint);
  hintHud = hint;
}

void LandParcelNode::startBobbing(engine::Sprite* hint) {
  const engine::Vec2 low(mapPosition.x, mapPosition.y + kHintRise);
  const engine::Vec2 high(low.x, low.y + kHintBob);
  hint->setPosition(low);
  engine::FiniteTimeAction* up = engine::EaseBounceIn::create(engine::MoveTo::create(kHintHalfPeriod, high));
  engine::FiniteTimeAction* down = engine::EaseBounceIn::create(engine::MoveTo::create(kHintHalfPeriod, low));
  if (up && down) {
    if (auto* bob = engine::Sequence::create(up, down, nullptr)) hint->runAction(engine::RepeatForever::create(bob));
  }
}

void LandParcelNode::onEnter() {
  Layer::onEnter();
  engine::Sprite* hint = hintHud.get();
  if (hint && hint->getNumberOfRunningActions() == 0) startBobbing(hint);
}

void LandParcelNode::createCrop() {
  if (!CropNode::hasCrop(parcelData) || !tiledMap) return;
  removeHint();
  removeCrop();
  CropNode* crop = CropNode::create(landData, parcelData);
  if (!crop) return;
  tiledMap->addChild(crop, kCropZOrder);
  crop->setPosition(getCropPoint());
  cropNode = crop;
}

engine::Vec2 LandParcelNode::getCropPoint() const { return engine::Vec2(mapPosition.x, mapPosition.y + kCropRise); }

void LandParcelNode::removeCrop() {
  if (CropNode* crop = cropNode.get()) {
    crop->detach();
    crop->removeFromParent();
  }
  cropNode.reset();
}

void LandParcelNode::removeHint() {
  if (engine::Sprite* hint = hintHud.get()) hint->removeFromParent();
  hintHud.reset();
}

void LandParcelNode::clearAllView() {
  removeAllChildren();
  parcelButton = nullptr;
  removeCrop();
  removeHint();
  if (ParcelCultivateDialog* dialog = dialog_.get()) dialog->close();
  dialog_.reset();
  landData = nullptr;
  parcelData = nullptr;
}

int LandParcelNode::getLandType() const { return parcelData ? parcelData->grade : 0; }

bool LandParcelNode::isExistHud() const { return static_cast<bool>(hintHud); }

bool LandParcelNode::isExistCrop() const { return static_cast<bool>(cropNode); }

ParcelCultivateDialog* LandParcelNode::getOpenDialog() const {
  ParcelCultivateDialog* dialog = dialog_.get();
  return dialog && dialog->getParent() ? dialog : nullptr;
}

void LandParcelNode::onParceClick(engine::Ref*) {
  if (cropNode || !landData || !parcelData) return;
  engine::Node* scene = getScene();
  if (!scene) scene = engine::Stage::getInstance()->getRunningScene();
  if (!scene) return;

  // The host may log out from inside hideUI: the land then clears this parcel (and may drop
  // the last reference to it), so the node is held and what the dialog needs is taken first.
  engine::RefPtr<LandParcelNode> keep(this);
  LandDataInfo* land = landData;
  const int sort = parcelData->sort;
  GameControllerService* host = GameControllerService::getInstance();
  host->hideUI();
  if (landData != land || !parcelData) {
    host->showUI();  // no dialog opens on a logged-out village; the host's interface comes back
    return;
  }
  ParcelCultivateDialog* dialog = ParcelCultivateDialog::create(land, sort);
  if (!dialog) {
    host->showUI();
    return;
  }
  engine::WeakPtr<LandParcelNode> self(this);
  engine::WeakPtr<ParcelCultivateDialog> opened(dialog);
  dialog->confirmCallback = [self, opened] {
    if (LandParcelNode* parcel = self.get()) parcel->cultivate(opened);
  };
  scene->addChild(dialog, farm_dialog::kDialogZOrder);
  dialog_ = dialog;
}

void LandParcelNode::cultivate(engine::WeakPtr<ParcelCultivateDialog> dialog) {
  if (!landData || !parcelData) return;
  engine::RefPtr<LandParcelNode> keep(this);
  const auto landType = static_cast<LandDataInfo::LandType>(getLandType());
  const int sort = parcelData->sort;
  GameControllerService* host = GameControllerService::getInstance();
  host->showLoading(kLoadingText);
  // A logout from inside showLoading cleared the parcel: nothing is sent for an ended session.
  if (!landData || !parcelData) {
    host->hideLoading();
    return;
  }
  // The callbacks guard the node themselves (instead of a guarded request target), because a
  // reply for a parcel that has gone must still hide the loading indicator and show its toast.
  engine::WeakPtr<LandParcelNode> self(this);
  BackendService::getInstance()->send(LandParcelCultivateApi::create(
      landType, sort, nullptr,
      [self, dialog](const char*) {
        GameControllerService* host = GameControllerService::getInstance();
        host->hideLoading();
        LandParcelNode* parcel = self.get();
        // Cleared (its land was cleared at logout): the dialog was closed with it.
        if (!parcel || !parcel->landData || !parcel->parcelData) return;
        if (UserInfo* profile = UserService::getUserInfo()) {
          profile->villagePoint -= parcel->landData->needVillagePointsNutrient;
          profile->villagePoint -= static_cast<double>(parcel->landData->needVillagePoints);
          UserService::saveUserInfo(profile);
        }
        // The host hooks may log out from inside (the parcel is then cleared or gone).
        if (!self.get() || !parcel->parcelData) return;
        if (ParcelCultivateDialog* open = dialog.get()) open->removeFromParent();
        host->showUI();
        if (!self.get() || !parcel->parcelData) return;
        parcel->parcelData->status = kGrowing;
        parcel->createCrop();
      },
      [](int, const char* message) {
        GameControllerService* host = GameControllerService::getInstance();
        host->hideLoading();
        host->toast_short(message);
      }));
}
