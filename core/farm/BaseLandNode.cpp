#include "core/farm/BaseLandNode.h"

#include "core/backend/BackendService.h"
#include "core/backend/api/LandReclamationApi.h"
#include "core/farm/DialogParts.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/records/ParcelDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"

namespace {

constexpr int kOpen = 1;
constexpr const char* kLoadingText = "正在请求中";

}  // namespace

BaseLandNode::BaseLandNode(engine::Node* tiledMap, LandDataInfo::LandType landType)
    : tiledMap(tiledMap), landType(landType) {}

BaseLandNode::~BaseLandNode() = default;

bool BaseLandNode::init() {
  if (!Node::init()) return false;
  const std::string frame = getLandSpriteFrame();
  landButton = BaseButtonNode::create(frame, frame, "", BaseButtonNode::TextureResType::PLIST);
  if (!landButton) return false;
  landButton->setPropagateTouchEvents(true);  // a drag that starts on a land pans the map
  landButton->setOnClickCallback([this](engine::Ref* sender) { onLandClick(sender); });
  landButton->setTouchPriority(kTouchPriority);
  addChild(landButton);
  return true;
}

void BaseLandNode::setData(LandDataInfo* record) {
  if (record == landData.get()) return;
  const unsigned generation = generation_;
  removeParcelNodes();
  // Closing a parcel's dialog calls the host, which may log out: the land has then been
  // cleared, and a record of the ended session is not taken.
  if (generation_ != generation) {
    delete record;
    return;
  }
  landData.reset(record);
  updateLandView();
}

void BaseLandNode::updateLandView() {
  if (!landData) {
    clear();
    return;
  }
  showCurrentFrame();
  if (isOpen()) addParcelNode();
}

void BaseLandNode::clear() {
  ++generation_;
  if (OpenLandDilaog* dialog = dialog_.get()) dialog->close();
  dialog_.reset();
  removeParcelNodes();
  landData.reset();
  showCurrentFrame();
}

bool BaseLandNode::isOpen() const { return landData && landData->status == kOpen; }

ParcelDataInfo* BaseLandNode::getPacelData(int sort) const {
  if (!landData) return nullptr;
  for (const auto& parcel : landData->landList) {
    if (parcel && parcel->sort == sort) return parcel.get();
  }
  return nullptr;
}

std::string BaseLandNode::genParcelNodeName(int index) const {
  return LandDataInfo::getLandTypeName(landType) + std::to_string(index);
}

void BaseLandNode::addParcelNode() {
  if (!landData || !tiledMap) return;
  for (const auto& [index, position] : parcelPositions) {
    bool present = false;
    for (const auto& parcel : parcelNodes) {
      if (parcel && parcel->getParcelIndex() == index) present = true;
    }
    if (present) continue;
    LandParcelNode* parcel = LandParcelNode::create(landData.get(), getPacelData(index), index, tiledMap, position);
    if (!parcel) return;
    parcel->setName(genParcelNodeName(index));
    tiledMap->addChild(parcel, kParcelZOrderBase + index);
    parcel->setPosition(position);
    parcelNodes.emplace_back(parcel);
  }
}

void BaseLandNode::removeParcelNodes() {
  // Taken out of the member first: clearing a parcel closes its dialog, which calls the host,
  // and a logout there clears this land again (and so re-enters here) while this loop runs.
  std::vector<engine::WeakPtr<LandParcelNode>> nodes;
  nodes.swap(parcelNodes);
  for (const auto& handle : nodes) {
    engine::RefPtr<LandParcelNode> parcel(handle.get());
    if (!parcel) continue;
    parcel->clearAllView();
    parcel->removeFromParent();
  }
}

void BaseLandNode::showCurrentFrame() {
  if (!landButton) return;
  const std::string frame = getLandSpriteFrame();
  landButton->loadTextures(frame, frame, "", BaseButtonNode::TextureResType::PLIST);
}

std::vector<LandParcelNode*> BaseLandNode::getParcelNodes() const {
  std::vector<LandParcelNode*> nodes;
  for (const auto& handle : parcelNodes) {
    if (LandParcelNode* parcel = handle.get()) nodes.push_back(parcel);
  }
  return nodes;
}

OpenLandDilaog* BaseLandNode::getOpenDialog() const {
  OpenLandDilaog* dialog = dialog_.get();
  return dialog && dialog->getParent() ? dialog : nullptr;
}

void BaseLandNode::onLandClick(engine::Ref*) {
  GameControllerService* host = GameControllerService::getInstance();
  if (!UserService::isLogin()) {
    host->toLogin();
    return;
  }
  if (!landData || isOpen()) return;
  engine::Node* scene = getScene();
  if (!scene) scene = engine::Stage::getInstance()->getRunningScene();
  if (!scene) return;

  // The host may log out from inside hideUI: the land is then cleared (no record) and no
  // dialog opens on the logged-out village; the host gets its interface back instead.
  engine::RefPtr<BaseLandNode> keep(this);
  engine::RefPtr<engine::Node> keepScene(scene);
  const unsigned generation = generation_;
  host->hideUI();
  if (generation_ != generation || !landData || isOpen()) {
    host->showUI();
    return;
  }
  OpenLandDilaog* dialog = OpenLandDilaog::create(landData.get());
  if (!dialog) {
    host->showUI();
    return;
  }
  engine::WeakPtr<BaseLandNode> self(this);
  engine::WeakPtr<OpenLandDilaog> opened(dialog);
  dialog->confirmCallback = [self, opened] {
    if (BaseLandNode* land = self.get()) land->reclaim(opened);
  };
  scene->addChild(dialog, farm_dialog::kDialogZOrder);
  dialog_ = dialog;
}

void BaseLandNode::reclaim(engine::WeakPtr<OpenLandDilaog> dialog) {
  // Taken before the hook: a logout from inside showLoading clears the land, and the reply
  // must then count as one for an ended session. Nothing is sent for it.
  engine::RefPtr<BaseLandNode> keep(this);
  const unsigned generation = generation_;
  GameControllerService::getInstance()->showLoading(kLoadingText);
  if (generation_ != generation) {
    GameControllerService::getInstance()->hideLoading();
    return;
  }
  // The callbacks guard the node themselves (instead of a guarded request target), because a
  // reply for a land that has gone or was cleared must still hide the loading indicator.
  engine::WeakPtr<BaseLandNode> self(this);
  BackendService::getInstance()->send(LandReclamationApi::create(
      landType, nullptr,
      [self, dialog, generation](const char* dataText) {
        GameControllerService* host = GameControllerService::getInstance();
        host->hideLoading();
        BaseLandNode* land = self.get();
        // Gone, or cleared since (logout): clear() already closed the dialog.
        if (!land || land->generation_ != generation) return;
        if (OpenLandDilaog* open = dialog.get()) open->removeFromParent();
        host->showUI();
        // The host may log out from inside showUI: the land is then cleared or gone.
        if (!self.get() || land->generation_ != generation) return;
        // Only a readable record of this very land replaces the old one: null data, a value that
        // is no land, or another land's record would leave an empty record behind, and the next
        // tap would open a blank dialog.
        auto record = std::make_unique<LandDataInfo>();
        if (record->parseJson(dataText) == 0 && record->grade == land->landType) {
          land->setData(record.release());
        } else {
          engine::log("main", "LAND: the reclamation reply holds no readable %s record; the old one stays",
                      LandDataInfo::getLandTypeName(land->landType).c_str());
          host->toast_short(BaseApi::kUnreadableMessage);
          if (self.get() && land->generation_ == generation) land->updateLandView();
        }
      },
      [](int, const char* message) {
        GameControllerService* host = GameControllerService::getInstance();
        host->hideLoading();
        host->toast_short(message);
      }));
}
