// RendererKind: which renderer draws the frames, and what a host may ask for by name.
#pragma once

#include <string>

namespace engine {

enum class RendererKind { CAIRO, GL };

// "cairo" or "gl"; false for anything else.
bool parseRendererKind(const std::string& name, RendererKind& out);
const char* rendererKindName(RendererKind kind);
// Whether this build has the GL renderer at all (see VK_GL).
bool glRendererBuilt();

}  // namespace engine
