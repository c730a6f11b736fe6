// SpriteFrameCache: reads packer property lists (formats 2 and 3) with pugixml.
//
// A sheet is checked completely before any of its frames enters the cache, so a bad sheet adds
// nothing and leaves the frames of earlier sheets alone.
#include "engine/gfx/SpriteFrameCache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "engine/base/Log.h"
#include "engine/base/NumberText.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {

// The value element that follows <key>name</key> in a plist <dict>, or an empty node.
pugi::xml_node dictValue(pugi::xml_node dict, const char* name) {
  // The walk is linear and the first matching key wins. An empty dict node has no children, so
  // lookups can be chained without testing each step.
  for (pugi::xml_node child = dict.first_child(); child; child = child.next_sibling()) {
    if (std::strcmp(child.name(), "key") == 0 && std::strcmp(child.child_value(), name) == 0) {
      // Text and comment nodes between key and value are skipped. A key without a value yields the
      // next element, possibly another <key>, which is why callers check the element's name.
      pugi::xml_node value = child.next_sibling();
      while (value && value.type() != pugi::node_element) value = value.next_sibling();
      return value;
    }
  }
  return pugi::xml_node();
}

bool isElement(pugi::xml_node node, const char* name) {
  return node && node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// Reads exactly `count` numbers from a packer geometry string such as "{{1,2},{3,4}}" or
// "{5,6}". Only braces, commas and blanks may stand between the numbers.
bool parseNumbers(const char* text, float* out, int count) {
  // "{{1,2},{3,4}}" with count 4 fills out with 1, 2, 3, 4. Separators are skipped wherever they
  // stand, so the nesting of the braces is not checked.
  int found = 0;
  const char* p = text;
  while (*p) {
    const char c = *p;
    if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++p;
      continue;
    }
    char* end = nullptr;
    const double value = strtodC(p, &end);
    // The found == count test comes before the write below and keeps it inside the caller's array:
    // "{5,6,7}" with count 2 is refused at the 7.
    if (end == p || !std::isfinite(value) || std::fabs(value) > 1e7 || found == count) return false;
    out[found++] = static_cast<float>(value);
    p = end;
  }
  // Too few numbers fail as well. On failure out may be partly overwritten, so callers must drop
  // it.
  return found == count;
}

// A missing key reads as false, as does any element other than <true/>.
bool readBool(pugi::xml_node node) { return isElement(node, "true"); }

// Holds one frame between parsing and registration, so a later error in the sheet can discard it
// without touching the cache.
struct ParsedFrame {
  std::string name;
  Rect rect;
  bool rotated = false;
  Vec2 offset;
  Size originalSize;
  // Filled for format 3 only.
  std::vector<std::string> aliases;
};

// Keeps the trailing slash: "ui/a.plist" gives "ui/", and "a.plist" gives an empty folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  // A name starting with a slash is absolute and ignores the folder.
  if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The texture file a sheet's metadata names (relative to the sheet), or "".
std::string textureNameOf(pugi::xml_node root) {
  pugi::xml_node metadata = dictValue(root, "metadata");
  if (!isElement(metadata, "dict")) return "";
  pugi::xml_node real = dictValue(metadata, "realTextureFileName");
  pugi::xml_node plain = dictValue(metadata, "textureFileName");
  // realTextureFileName takes precedence. The dereference tests for a first character, so an empty
  // element falls through to textureFileName.
  if (isElement(real, "string") && *real.child_value()) return real.child_value();
  if (isElement(plain, "string") && *plain.child_value()) return plain.child_value();
  return "";
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
  static SpriteFrameCache* instance = new SpriteFrameCache();
  return instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
  return addSpriteFramesWithFile(plist, "");
}

// Shared by prefetch and loading so that both derive the same fallback texture name. False means
// the name did not resolve; no message is logged here.
bool SpriteFrameCache::readSheet(const std::string& plist, std::string& full, std::string& xml,
                                 std::string& defaultTexture) {
  FileUtils* files = FileUtils::getInstance();
  full = files->fullPathForFilename(plist);
  if (full.empty()) return false;
  xml = files->getStringFromFile(full);
  // Derived from the caller's name rather than the resolved path, so the fallback remains a name
  // of the same kind as plist.
  defaultTexture = plist;
  const size_t dot = defaultTexture.find_last_of('.');
  const size_t slash = defaultTexture.find_last_of('/');
  // Only a dot after the last slash starts an extension: "ui/a.plist" becomes "ui/a.png", while
  // "ui.v2/a" keeps its folder and becomes "ui.v2/a.png".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    defaultTexture.erase(dot);
  defaultTexture += ".png";
  return true;
}

void SpriteFrameCache::prefetch(const std::string& plist) {
  if (isSpriteFramesWithFileLoaded(plist)) return;
  std::string full, xml, defaultTexture;
  if (!readSheet(plist, full, xml, defaultTexture)) return;
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return;
  const std::string name = textureNameOf(doc.child("plist").first_element_by_path("dict"));
  // This choice must match loadSheet's order without an override, or the texture decoded ahead
  // would not be the one requested later.
  TextureCache::getInstance()->prefetch(name.empty() ? defaultTexture : joinPath(folderOf(plist), name));
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist,
                                               const std::string& textureFile) {
  // The key is the plist string exactly as passed, and textureFile plays no part in it. A second
  // call naming another texture returns true and keeps the first one.
  if (isSpriteFramesWithFileLoaded(plist)) return true;
  std::string full, xml, defaultTexture;
  if (!readSheet(plist, full, xml, defaultTexture)) {
    log("gfx", "PLIST: sheet not found: %s", plist.c_str());
    return false;
  }
  std::string error;
  if (!loadSheet(xml, folderOf(plist), textureFile, plist, defaultTexture, &error)) {
    log("gfx", "%s (%s)", error.c_str(), plist.c_str());
    return false;
  }
  return true;
}

bool SpriteFrameCache::loadSpriteSheetFromText(const std::string& xml, const std::string& folder,
                                               std::string* error) {
  std::string message;
  // With no default texture the XML must name its own, and the empty sheet key means the load is
  // not recorded as a loaded sheet.
  const bool ok = loadSheet(xml, folder, "", "", "", &message);
  if (!ok) {
    log("gfx", "%s", message.c_str());
    if (error) *error = message;
  }
  return ok;
}

// Works in three passes: parse every frame into a local list, load the texture and check bounds,
// then register. Each failure exit lies before the first change to the maps, and new checks must
// stay there too.
bool SpriteFrameCache::loadSheet(const std::string& xml, const std::string& folder,
                                 const std::string& textureOverride, const std::string& sheetKey,
                                 const std::string& defaultTexture, std::string* error) {
  auto fail = [error](const std::string& message) {
    if (error) *error = "PLIST: " + message;
    return false;
  };

  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) return fail(std::string("not valid XML: ") + parsed.description());
  pugi::xml_node root = doc.child("plist").first_element_by_path("dict");
  if (!root) return fail("no <plist><dict> root");

  // Zero means the sheet states no format; each frame's layout is then recognised from its keys.
  int format = 0;
  pugi::xml_node metadata = dictValue(root, "metadata");
  std::string textureName;
  if (isElement(metadata, "dict")) {
    pugi::xml_node formatNode = dictValue(metadata, "format");
    if (formatNode) {
      if (!isElement(formatNode, "integer")) return fail("metadata format is not an integer");
      // Text that is not a number becomes 0 here and is refused by the next test.
      format = std::atoi(formatNode.child_value());
      if (format != 2 && format != 3)
        return fail("unsupported format " + std::to_string(format) + " (2 and 3 are read)");
    }
    textureName = textureNameOf(root);
  }

  // The caller's texture wins, then the metadata's name joined to the folder, then the default.
  // Only the metadata name is joined.
  std::string texturePath;
  if (!textureOverride.empty()) texturePath = textureOverride;
  else if (!textureName.empty()) texturePath = joinPath(folder, textureName);
  else texturePath = defaultTexture;
  if (texturePath.empty()) return fail("metadata names no texture file");

  pugi::xml_node frames = dictValue(root, "frames");
  if (!isElement(frames, "dict")) return fail("no frames dictionary");

  std::vector<ParsedFrame> parsedFrames;
  for (pugi::xml_node key = frames.first_child(); key; key = key.next_sibling()) {
    if (key.type() != pugi::node_element) continue;
    if (!isElement(key, "key")) return fail("frames: expected <key>, found <" +
                                            std::string(key.name()) + ">");
    ParsedFrame frame;
    frame.name = key.child_value();
    pugi::xml_node dict = key.next_sibling();
    while (dict && dict.type() != pugi::node_element) dict = dict.next_sibling();
    if (!isElement(dict, "dict")) return fail("frame '" + frame.name + "' has no dictionary");
    // Moves the loop onto the value, so its next step lands after the dictionary rather than on
    // it.
    key = dict;

    // Without a stated format, the presence of textureRect selects format 3 for this frame alone.
    const bool isFormat3 = format == 3 || (format == 0 && dictValue(dict, "textureRect"));
    const char* rectKey = isFormat3 ? "textureRect" : "frame";
    const char* offsetKey = isFormat3 ? "spriteOffset" : "offset";
    const char* rotatedKey = isFormat3 ? "textureRotated" : "rotated";
    const char* sourceKey = isFormat3 ? "spriteSourceSize" : "sourceSize";

    float r[4];
    pugi::xml_node rectNode = dictValue(dict, rectKey);
    if (!isElement(rectNode, "string") || !parseNumbers(rectNode.child_value(), r, 4))
      return fail("frame '" + frame.name + "': bad or missing " + rectKey);
    if (isFormat3) {
      float s[2];
      pugi::xml_node sizeNode = dictValue(dict, "spriteSize");
      if (sizeNode) {
        if (!isElement(sizeNode, "string") || !parseNumbers(sizeNode.child_value(), s, 2))
          return fail("frame '" + frame.name + "': bad spriteSize");
        // spriteSize replaces the size from textureRect: {{10,20},{30,40}} with {28,38} gives 10,
        // 20, 28, 38.
        r[2] = s[0];
        r[3] = s[1];
      }
    }
    // Runs after the replacement, so it covers the size from either key.
    if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0)
      return fail("frame '" + frame.name + "': negative rectangle");
    frame.rect = Rect(r[0], r[1], r[2], r[3]);
    frame.rotated = readBool(dictValue(dict, rotatedKey));

    // A missing offset means centred, but one that is present and unreadable rejects the sheet.
    float o[2] = {0, 0};
    pugi::xml_node offsetNode = dictValue(dict, offsetKey);
    if (offsetNode && (!isElement(offsetNode, "string") || !parseNumbers(offsetNode.child_value(), o, 2)))
      return fail("frame '" + frame.name + "': bad " + offsetKey);
    frame.offset = Vec2(o[0], o[1]);

    // Without a source size the frame counts as untrimmed and takes its rectangle's size.
    float z[2] = {r[2], r[3]};
    pugi::xml_node sourceNode = dictValue(dict, sourceKey);
    if (sourceNode && (!isElement(sourceNode, "string") || !parseNumbers(sourceNode.child_value(), z, 2)))
      return fail("frame '" + frame.name + "': bad " + sourceKey);
    if (z[0] < 0 || z[1] < 0) return fail("frame '" + frame.name + "': negative source size");
    frame.originalSize = Size(z[0], z[1]);

    if (isFormat3) {
      pugi::xml_node aliases = dictValue(dict, "aliases");
      if (isElement(aliases, "array"))
        for (pugi::xml_node alias : aliases.children("string"))
          frame.aliases.emplace_back(alias.child_value());
    }
    parsedFrames.push_back(std::move(frame));
  }

  TextureCache* textures = TextureCache::getInstance();
  Texture2D* texture = textures->addImage(texturePath);
  if (!texture) return fail("texture '" + texturePath + "' cannot be loaded");

  const float texW = static_cast<float>(texture->getPixelsWide());
  const float texH = static_cast<float>(texture->getPixelsHigh());
  for (const ParsedFrame& f : parsedFrames) {
    // A rotated frame occupies its size swapped. A 100 x 40 picture at the origin fits a 64 x 128
    // texture when rotated, since it uses 40 x 100.
    const float usedW = f.rotated ? f.rect.size.height : f.rect.size.width;
    const float usedH = f.rotated ? f.rect.size.width : f.rect.size.height;
    if (f.rect.origin.x + usedW > texW || f.rect.origin.y + usedH > texH)
      return fail("frame '" + f.name + "' lies outside its texture '" + texturePath + "'");
  }

  // Creating the entry is what marks the sheet as loaded, even if it holds no frames.
  std::vector<std::string>& owned = framesBySheet_[sheetKey];
  for (const ParsedFrame& f : parsedFrames) {
    SpriteFrame* frame = SpriteFrame::create(texture, f.rect, f.rotated, f.offset, f.originalSize);
    addSpriteFrame(frame, f.name);
    owned.push_back(f.name);
    for (const std::string& alias : f.aliases) {
      // Aliases share the frame object and bypass addSpriteFrame; the frame's own name was already
      // set from its main entry.
      frames_[alias] = frame;
      owned.push_back(alias);
    }
  }
  // Sheets loaded from text leave no record, so their frames cannot be removed by sheet.
  if (sheetKey.empty()) framesBySheet_.erase(sheetKey);
  return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  if (!frame) return;
  // The first name sticks: registering the same frame again under another name adds an entry
  // without renaming it.
  if (frame->getName().empty()) frame->setName(name);
  frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
  auto found = frames_.find(name);
  return found == frames_.end() ? nullptr : found->second.get();
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
  return framesBySheet_.count(plist) != 0;
}

// The sheet's list is left alone and the sheet still counts as loaded, so adding it again does not
// bring this frame back.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
  auto found = framesBySheet_.find(plist);
  if (found == framesBySheet_.end()) return;
  // Names already removed one by one are simply not found.
  for (const std::string& name : found->second) frames_.erase(name);
  framesBySheet_.erase(found);
}

void SpriteFrameCache::removeSpriteFrames() {
  frames_.clear();
  // Clearing the records too lets the same sheets be loaded afresh.
  framesBySheet_.clear();
}

}  // namespace engine
