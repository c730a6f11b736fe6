// Renderer: the default of the optional drawing calls.
#include "engine/render/Renderer.h"

#include "engine/gfx/Texture2D.h"

namespace engine {

void Renderer::drawTileGrid(const Texture2D& picture, const TileGrid&, const Rect& localDest,
                            const AffineTransform& nodeToWorld, uint8_t opacity) {
  drawTexture(picture, Rect(0.f, 0.f, float(picture.getPixelsWide()), float(picture.getPixelsHigh())), false,
              localDest, nodeToWorld, opacity);
}

}  // namespace engine
