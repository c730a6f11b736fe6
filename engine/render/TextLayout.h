// Text layout shared by CairoRenderer and Renderer::measureText: font loading and a cache of
// shaped layouts (shaping CJK text costs far more than drawing it, and HUD texts repeat every
// frame).
//
// Fonts: a TextStyle's fontFile is resolved on the search path and registered once with
// fontconfig as an application font; a file that cannot be found or read falls back to the
// system CJK font with one "FONT: ..." log line. Layouts are made with metric hinting off, so a
// layout measured at one scale draws correctly at any other.
// Internal to engine/render. Main thread only (but for the start-up's warm-up, see beginWarmUp).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"

typedef struct _PangoLayout PangoLayout;

namespace engine {

class TextLayout {
 public:
  // The cached layout for this style, text and wrap width (0 = no wrap); borrowed, valid until
  // the next call that may evict it. Never null.
  static PangoLayout* get(const TextStyle& style, const std::string& utf8, float maxWidth);
  // Logical size of a layout, design units.
  static Size sizeOf(PangoLayout* layout);
  // Registers a TrueType file with fontconfig; returns its family name, or "" when the file
  // cannot be used. Safe to call repeatedly (loads once). For start-up preloading.
  static std::string loadFontFile(const std::string& path);
  // The family used when a style names none or its font cannot be loaded.
  static const char* systemFamily();
  // The start-up's warm-up (FontSetup.h): beginWarmUp() on the main thread hands the cache to
  // the thread that then runs warmUp() (which ends with endWarmUp()); until then every other
  // call waits. endWarmUp() alone gives the cache back when no thread could be started.
  static void beginWarmUp();
  static void warmUp(const std::vector<float>& sizes);
  static void endWarmUp();
  // Drops every cached layout (tests; after fonts change).
  static void clearCache();
  static size_t cacheSize();
};

}  // namespace engine
