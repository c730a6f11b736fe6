// DialogParts: the small building blocks the two farm dialogs share — their colours, texts in
// the system font, relative placement parameters, rows that take the size of their content,
// the modal backdrop that both dialogs are, their close button and panel, and what their
// confirm and close buttons do.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RelativeLayoutParameter.h"
#include "engine/ui/Text.h"

class BaseButtonNode;

namespace engine {
class LayerColor;
class Node;
class Ref;
}  // namespace engine

namespace farm_dialog {

// The green of the farm dialogs' texts and the orange of the daily income line.
constexpr engine::Color4B kGreen(98, 191, 98, 255);
constexpr engine::Color4B kOrange(255, 200, 58, 255);
// The dark veil behind a modal dialog, and the dialog's z-order in the running scene.
constexpr engine::Color4B kBackdrop(0, 0, 0, 128);
constexpr int kDialogZOrder = 900;

// An autoreleased text in the system font (empty font name).
engine::ui::Text* makeText(const std::string& text, float fontSize, const engine::Color4B& color);

// Gives `widget` a relative placement: aligned by `align` (to the parent, or to the sibling
// named `relativeTo` for the LOCATION_* alignments), known to its siblings as `name`.
void placeRelative(engine::ui::Widget* widget, engine::ui::RelativeLayoutParameter::RelativeAlign align,
                   const std::string& name, const std::string& relativeTo,
                   const engine::ui::Margin& margin = engine::ui::Margin());

// A horizontal row whose content size is the sum of its children's widths (with their
// margins) by the tallest child, so that a relative parent can align its edges.
engine::ui::Layout* makeRow();
void fitRowToChildren(engine::ui::Layout* row);

// The size of a sprite frame in design units; zero when the frame is not loaded.
engine::Size frameSize(const std::string& frameName);

// Makes `dialog` the full-window veil (kBackdrop) that swallows every touch, while leaving the
// opacity of its children alone. False when the colour layer cannot be initialised.
bool initModalBackdrop(engine::LayerColor* dialog);

// Adds the 34 x 34 close button to `dialog`, running `onClick` when tapped (layOut places it).
// Returns the button (owned by `dialog`) or null.
BaseButtonNode* addCloseButton(engine::Node* dialog, std::function<void(engine::Ref*)> onClick);

// Adds the relative panel that holds a dialog's content, `height` tall (layOut gives it its
// width and place). Returns the panel (owned by `dialog`) or null.
engine::ui::Layout* addPanel(engine::Node* dialog, float height);

// The parts of a farm dialog that are placed against the screen, and their distances. The
// dialogs' positions are given for a window the frame shows whole; on a frame of another shape
// the same distances are taken from the visible rectangle's edges, so the panel, its buttons
// and the close button stay on screen (and on a 9:16 frame nothing moves). All borrowed
// children of the dialog, any of them null.
struct DialogFrame {
  // Along the visible bottom edge, centred: as wide as the visible area, or at its own width.
  engine::ui::Widget* background = nullptr;
  bool backgroundSpansVisibleWidth = false;
  // 45 + 34 in from the visible right edge, `closeY` up from the visible bottom.
  BaseButtonNode* closeButton = nullptr;
  float closeY = 0;
  // `panelInset` narrower than the visible width, centred across it, its centre `panelCentreY`
  // up from the visible bottom; `panelWide` are children as wide as the panel.
  engine::ui::Layout* panel = nullptr;
  float panelInset = 0;
  float panelCentreY = 0;
  std::vector<engine::ui::Widget*> panelWide;
};

// Lays `dialog` out in `visible` (design units): the veil covers the whole window (which holds
// whatever the frame shows), the parts go where `frame` says.
void layOut(engine::LayerColor* dialog, const DialogFrame& frame, const engine::Rect& visible);

// Runs `callback` when it is set. It runs a copy, so that a callback which closes (and so
// destroys) the dialog holding it does not destroy the function while it runs.
void runConfirm(const std::function<void()>& callback);

// Removes `dialog` from its parent, then asks the host to show its interface again; nothing
// when the dialog is not on a parent (it was closed already).
void closeDialog(engine::Node* dialog);

}  // namespace farm_dialog
