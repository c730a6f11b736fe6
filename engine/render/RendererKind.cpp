/*
 * Maps renderer names to kinds and back; parsing accepts "gl" even in builds without it, which a
 * caller learns from glRendererBuilt.
 */
#include "engine/render/RendererKind.h"

namespace engine {

bool parseRendererKind(const std::string& name, RendererKind& out) {
  if (name == "cairo") out = RendererKind::CAIRO;
  else if (name == "gl") out = RendererKind::GL;
  else return false;
  return true;
}

const char* rendererKindName(RendererKind kind) { return kind == RendererKind::GL ? "gl" : "cairo"; }

bool glRendererBuilt() {
#if VK_GL
  return true;
#else
  return false;
#endif
}

}  // namespace engine
