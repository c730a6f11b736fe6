#include "core/farm/CropNode.h"

#include <new>

#include "core/backend/BackendService.h"
#include "core/backend/api/LandParcelHarvestApi.h"
#include "core/hud/MainSceneHud.h"
#include "core/records/LandDataInfo.h"
#include "core/records/ParcelDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/RefPtr.h"
#include "engine/base/WeakPtr.h"
#include "engine/gfx/Sprite.h"

namespace {

struct CropFrames {
  const char* crop;
  const char* ripe;
};

const CropFrames kFrames[] = {
    {"水稻.png", "水稻收获.png"},
    {"花.png", "花收获.png"},
    {"小鱼2.png", "小鱼收获.png"},
    {"牛.png", "牛收获.png"},
};

const CropFrames* framesFor(int cropType) {
  return cropType >= 1 && cropType <= 4 ? &kFrames[cropType - 1] : nullptr;
}

constexpr int kRipe = 6;
constexpr const char* kLoadingText = "正在请求中";
constexpr const char* kHarvestedText = "收获成功";

}  // namespace

bool CropNode::hasCrop(const ParcelDataInfo* parcelData) {
  return parcelData && parcelData->status >= 4 && parcelData->status <= 6;
}

CropNode* CropNode::create(LandDataInfo* landData, ParcelDataInfo* parcelData) {
  if (!hasCrop(parcelData)) return nullptr;
  auto* crop = new (std::nothrow) CropNode(landData, parcelData);
  if (!crop) return nullptr;
  if (!crop->init()) {
    crop->release();
    return nullptr;
  }
  crop->autorelease();
  return crop;
}

CropNode::CropNode(LandDataInfo* landData, ParcelDataInfo* parcelData)
    : parcelData(parcelData), landData(landData), cropType(parcelData->grade) {}

CropNode::~CropNode() = default;

bool CropNode::init() {
  if (!Node::init()) return false;
  const std::string frame = getCropSpriteFrame();
  cropButton = BaseButtonNode::create(frame, frame, "", BaseButtonNode::TextureResType::PLIST);
  if (!cropButton) return false;
  // Propagation stays off: a drag that starts on a crop neither pans the map nor clicks.
  cropButton->setOnClickCallback([this](engine::Ref* sender) { onCropClick(sender); });
  cropButton->setTouchPriority(kTouchPriority);
  addChild(cropButton);
  if (parcelData->status == kRipe) createHarvestHud();
  return true;
}

std::string CropNode::getCropSpriteFrame() const {
  const CropFrames* frames = framesFor(cropType);
  return frames ? frames->crop : "";
}

std::string CropNode::getCropHarvestHudSpriteFrame() const {
  const CropFrames* frames = framesFor(cropType);
  return frames ? frames->ripe : "";
}

void CropNode::createHarvestHud() {
  if (harvestHud) return;
  harvestHud = engine::Sprite::createWithSpriteFrameName(getCropHarvestHudSpriteFrame());
  if (!harvestHud) return;
  harvestHud->setPositionY(cropButton ? cropButton->getContentSize().height : 0.f);
  addChild(harvestHud);
}

void CropNode::onCropClick(engine::Ref* sender) {
  if (!parcelData) return;
  if (parcelData->status == kRipe) {
    onHarvest(sender);
    return;
  }
  const UserInfo* profile = UserService::getUserInfo();
  GameControllerService::getInstance()->toResumptionIntegral(
      cropType, parcelData->orderNo.c_str(), profile ? profile->villagePoint : 0.0, parcelData->fruitingAmount);
}

void CropNode::onHarvest(engine::Ref*) {
  if (!parcelData) return;
  // The host may log out from inside showLoading: the parcel then removes this crop (and may
  // drop the last reference to it), so the node is held and the order number taken first.
  engine::RefPtr<CropNode> keep(this);
  const std::string orderNo = parcelData->orderNo;
  GameControllerService* host = GameControllerService::getInstance();
  host->showLoading(kLoadingText);
  if (!parcelData) {
    host->hideLoading();  // nothing is sent for an ended session
    return;
  }
  // The callbacks guard the node themselves (instead of a guarded request target), because a
  // reply for a crop that has gone must still hide the loading indicator and show its toast.
  engine::WeakPtr<CropNode> self(this);
  BackendService::getInstance()->send(LandParcelHarvestApi::create(
      orderNo, nullptr,
      [self](const char*) {
        GameControllerService* host = GameControllerService::getInstance();
        host->hideLoading();
        host->toast_long(kHarvestedText);
        CropNode* crop = self.get();
        if (!crop || !crop->landData) return;
        crop->throwCoins();
        if (UserInfo* profile = UserService::getUserInfo()) {
          profile->villagePoint += crop->landData->produceVillagePoints;
          UserService::saveUserInfo(profile);
        }
        // The host's profile hook may log out from inside (the crop is then gone).
        if (!self.get()) return;
        if (crop->harvestHud) {
          crop->harvestHud->removeFromParent();
          crop->harvestHud = nullptr;
        }
      },
      [](int, const char* message) {
        GameControllerService* host = GameControllerService::getInstance();
        host->hideLoading();
        host->toast_short(message);
      }));
}

void CropNode::throwCoins() {
  engine::Node* picture = cropButton ? static_cast<engine::Node*>(cropButton) : this;
  engine::Rect box = picture->getBoundingBox();
  engine::Node* parent = picture == this ? getParent() : this;
  if (!parent) return;
  MainSceneHud::throwCoins(parent->convertToWorldSpace(engine::Vec2(box.getMidX(), box.getMidY())));
}

void CropNode::detach() {
  parcelData = nullptr;
  landData = nullptr;
}
