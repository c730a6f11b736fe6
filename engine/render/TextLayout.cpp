// TextLayout: fontconfig application fonts, one pango font map and context, and an LRU cache of
// PangoLayout objects keyed by everything that changes shaping (not by colour).
#include "engine/render/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {

// The cache goes over this by one only inside get(), between adding a layout and evicting the
// oldest.
constexpr size_t kMaxLayouts = 1024;
// Pango tries the comma-separated families in order, so a machine without the first one uses the
// next it has.
constexpr const char* kSystemFamily = "WenQuanYi Micro Hei,Noto Sans CJK SC,Droid Sans Fallback,sans-serif";

// Holds one reference to the map, the context and each layout. The index stores iterators into
// lru, so both containers must change together: an entry missing from one leaves a dangling
// iterator or a layout that is never found again.
struct LayoutCache {
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  // Font file as named by the style → family ("" when it cannot be used).
  std::unordered_map<std::string, std::string> familyOfFile;
  std::list<std::pair<std::string, PangoLayout*>> lru;  // most recent first
  std::unordered_map<std::string, std::list<std::pair<std::string, PangoLayout*>>::iterator> index;

  // Layout pointers handed out by get() must not be used after this unless the holder took its own
  // reference. familyOfFile is kept, so fonts already registered are not added again.
  void clear() {
    for (auto& entry : lru) g_object_unref(entry.second);
    lru.clear();
    index.clear();
  }

  // A fresh map and context after fonts were added, so fontconfig's new fonts are seen.
  void resetContext() {
    // Cached layouts were shaped with the old context; their keys would still match and return
    // text shaped without the new font.
    clear();
    if (context) g_object_unref(context);
    if (fontMap) g_object_unref(fontMap);
    fontMap = pango_cairo_font_map_new();
    context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
  }

  PangoContext* ctx() {
    if (!context) resetContext();
    return context;
  }
};

LayoutCache& ownCache() {
  static LayoutCache* instance = new LayoutCache();
  return *instance;
}

// While the font set-up's thread warms the cache up (TextLayout::warmUp), the cache is that
// thread's; every other use waits for it to be handed back.
std::atomic<bool> warming{false};
std::mutex warmMutex;
std::condition_variable warmDone;

LayoutCache& cache() {
  if (warming.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(warmMutex);
    warmDone.wait(lock, [] { return !warming.load(std::memory_order_acquire); });
  }
  return ownCache();
}

// Finds the family by comparing the path, as an exact string, with each registered application
// font. The first matching face that has a family name wins, which matters for a collection file
// holding several faces.
std::string familyFromFontconfig(const std::string& path) {
  FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
  if (!fonts) return "";
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        path == reinterpret_cast<const char*>(file) &&
        FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
      return reinterpret_cast<const char*>(family);
  }
  return "";
}

// A font file takes precedence over a family name. When the file fails, the result is the system
// list; the style's fontFamily is not consulted.
std::string familyFor(const TextStyle& style) {
  if (!style.fontFile.empty()) {
    const std::string family = TextLayout::loadFontFile(style.fontFile);
    if (!family.empty()) return family;
    return kSystemFamily;
  }
  return style.fontFamily.empty() ? kSystemFamily : style.fontFamily;
}

}  // namespace

const char* TextLayout::systemFamily() { return kSystemFamily; }

void TextLayout::beginWarmUp() {
  std::lock_guard<std::mutex> lock(warmMutex);
  warming.store(true, std::memory_order_release);
}

void TextLayout::warmUp(const std::vector<float>& sizes) {
  if (warming.load(std::memory_order_acquire)) {
    // The system family's fonts found, opened and shaped with once at each size: a scene's first
    // texts then find the font map's faces and fontsets ready. The layouts are not kept, so the
    // cache holds what the game laid out only.
    LayoutCache& c = ownCache();
    for (float size : sizes) {
      if (!(std::isfinite(size) && size > 0.f)) continue;
      PangoLayout* layout = pango_layout_new(c.ctx());
      PangoFontDescription* desc = pango_font_description_from_string(kSystemFamily);
      pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
      pango_layout_set_font_description(layout, desc);
      pango_font_description_free(desc);
      pango_layout_set_text(layout, "0123456789 \xe9\x87\x91\xe5\xb8\x81", -1);  // digits, two CJK characters
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      g_object_unref(layout);
    }
  }
  endWarmUp();
}

void TextLayout::endWarmUp() {
  {
    std::lock_guard<std::mutex> lock(warmMutex);
    warming.store(false, std::memory_order_release);
  }
  warmDone.notify_all();
}

// Results are remembered under the name as given, not the resolved path. Failures are stored too,
// as an empty family, so the log line appears once and a file that turns up later is not tried
// again.
std::string TextLayout::loadFontFile(const std::string& file) {
  LayoutCache& c = cache();
  auto known = c.familyOfFile.find(file);
  if (known != c.familyOfFile.end()) return known->second;

  std::string family;
  const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
  if (full.empty()) {
    log("gfx", "FONT: %s not found; using the system CJK font", file.c_str());
  } else if (!FcInit() ||
             !FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                     reinterpret_cast<const FcChar8*>(full.c_str()))) {
    log("gfx", "FONT: %s is not a usable font file; using the system CJK font", full.c_str());
  } else {
    family = familyFromFontconfig(full);
    if (family.empty())
      log("gfx", "FONT: %s has no family name; using the system CJK font", full.c_str());
    // Done even when no family name was found, since the file has been added to fontconfig by
    // then. It drops every cached layout.
    c.resetContext();
  }
  c.familyOfFile[file] = family;
  return family;
}

PangoLayout* TextLayout::get(const TextStyle& style, const std::string& utf8, float maxWidth) {
  LayoutCache& c = cache();
  const std::string family = familyFor(style);  // may reset the context: before the lookup
  // Unusable numbers are replaced before the key is built, so a NaN size and a size of 12 share
  // one entry, and a negative width means no wrapping.
  const float size = (std::isfinite(style.fontSize) && style.fontSize > 0.f) ? style.fontSize : 12.f;
  const float width = (std::isfinite(maxWidth) && maxWidth > 0.f) ? maxWidth : 0.f;
  const float spacing = std::isfinite(style.lineSpacing) ? style.lineSpacing : 0.f;
  std::string key;
  key.reserve(family.size() + utf8.size() + 48);
  key += family;
  // The separators keep the family, the numbers and the text apart. The text comes last, so
  // nothing in it can be taken for another field.
  key += '\x1f';
  key += std::to_string(size) + '|' + std::to_string(width) + '|' + std::to_string(spacing) + '|' +
         std::to_string(style.hAlign) + '|' + (style.bold ? "b" : "r");
  key += '\x1f';
  key += utf8;

  auto found = c.index.find(key);
  if (found != c.index.end()) {
    // Splicing relinks the node without copying it, so the iterator in the index stays valid.
    c.lru.splice(c.lru.begin(), c.lru, found->second);
    return found->second->second;
  }

  PangoLayout* layout = pango_layout_new(c.ctx());
  PangoFontDescription* desc = pango_font_description_from_string(family.c_str());
  // Pango counts in 1/1024 units: size 14 becomes 14336. An absolute size is not scaled by the
  // font resolution, as a size in points would be.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_font_description_set_weight(desc, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // pango wants valid UTF-8; invalid bytes become U+FFFD rather than being refused.
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  // Pango copies the text, so the repaired string can be freed at once.
  pango_layout_set_text(layout, valid, -1);
  g_free(valid);
  if (width > 0.f) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    // Lines break between words, and inside a word only when it does not fit on a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_spacing(layout, static_cast<int>(spacing * PANGO_SCALE));
  pango_layout_set_alignment(layout, style.hAlign == TextStyle::CENTER  ? PANGO_ALIGN_CENTER
                                     : style.hAlign == TextStyle::RIGHT ? PANGO_ALIGN_RIGHT
                                                                        : PANGO_ALIGN_LEFT);

  c.lru.emplace_front(key, layout);
  c.index[key] = c.lru.begin();
  if (c.lru.size() > kMaxLayouts) {
    g_object_unref(c.lru.back().second);
    // The key is read from the list node, so this has to come before pop_back() destroys it.
    c.index.erase(c.lru.back().first);
    c.lru.pop_back();
  }
  return layout;
}

// Uses the logical rectangle, which covers full line heights, rather than the inked area, so empty
// text still has a height. Dividing as float keeps fractions: 14848 units give 14.5.
Size TextLayout::sizeOf(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return Size(static_cast<float>(logical.width) / PANGO_SCALE,
              static_cast<float>(logical.height) / PANGO_SCALE);
}

void TextLayout::clearCache() { cache().clear(); }

size_t TextLayout::cacheSize() { return cache().lru.size(); }

// Measuring fills the same cache, so a later get() with equal style, text and width reuses the
// shaped layout.
Size Renderer::measureText(const TextStyle& style, const std::string& utf8, float maxWidth) {
  return TextLayout::sizeOf(TextLayout::get(style, utf8, maxWidth));
}

}  // namespace engine

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps the patterns pango asks it for in caches it only frees in FcFini, which
// cannot run while pango's font map lives (it lives as long as the process). LeakSanitizer
// reads this hook from the program; any program that draws text links this file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
