// Parsing of TMX/TSX text into TMXMapInfo; see the header for what is supported.
#include "engine/gfx/TMXMapInfo.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include "engine/base/NumberText.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {

// More tiles than this in one layer would overflow the byte count on 32-bit size_t and is far
// beyond any map a phone can hold; refused before any data is decoded.
constexpr uint64_t kMaxLayerTiles = uint64_t(1) << 28;

// An attribute's number as pugixml's as_double reads it, but with the '.' of the "C" locale
// whatever the process's (pugixml reads through strtod, which follows the locale).
double number(const pugi::xml_attribute& attribute, double fallback) {
  // The fallback covers an absent attribute only; an attribute that is present goes to strtodC
  // whatever its text.
  return attribute ? strtodC(attribute.value(), nullptr) : fallback;
}

// The trailing slash is kept so that a file name can be appended directly: "maps/a.tmx" gives
// "maps/", and "a.tmx" gives an empty folder.
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Joins a relative file reference to a folder and folds "." and "dir/.." so that FileUtils
// sees a clean relative name ("scene/../ui/a.png" becomes "ui/a.png").
std::string resolvePath(const std::string& folder, const std::string& ref) {
  // A reference that starts with '/' ignores the folder. The folded result is also a lookup key:
  // templates_ and TMXTilesetInfo::sourceFile are compared as plain strings, so two spellings of
  // one file must come out the same here.
  std::string joined = (!ref.empty() && ref[0] == '/') ? ref : folder + ref;
  bool absolute = !joined.empty() && joined[0] == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound is inclusive so that the last part, which has no '/' after it, is still handled. An
  // empty part, from a doubled or trailing slash, is dropped further down.
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // A ".." removes the folder before it: "maps/" with "../tiles/a.png" gives "tiles/a.png".
      // With nothing left to remove, a relative path keeps it ("maps/" with "../../a.png" gives
      // "../a.png"), while an absolute path drops it, since nothing lies above the root. An
      // earlier ".." that was kept must not be popped, or two steps up would cancel out.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// Adds to `out` without clearing it. A later property of the same name replaces the earlier one,
// and this also holds for keys the caller stored beforehand. Properties without a name are
// skipped.
void parseProperties(const pugi::xml_node& owner, ValueMap& out) {
  for (pugi::xml_node props : owner.children("properties")) {
    for (pugi::xml_node p : props.children("property")) {
      std::string name = p.attribute("name").as_string();
      if (name.empty()) continue;
      std::string type = p.attribute("type").as_string("string");
      // Multi-line string properties keep their text in the element instead of "value".
      std::string text = p.attribute("value") ? p.attribute("value").as_string() : p.text().as_string();
      if (type == "int") {
        out[name] = Value(Value(text).asInt());
      } else if (type == "float") {
        out[name] = Value(Value(text).asFloat());
      } else if (type == "bool") {
        out[name] = Value(text == "true" || text == "1");
      } else {
        // Types not handled above keep their text as a string, so an unfamiliar type loses
        // nothing.
        out[name] = Value(text);
      }
    }
  }
}

// Returns false so that a bool method can set the message and give up in one statement.
bool fail(std::string& error, const std::string& message) {
  error = "TMX: " + message;
  return false;
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// Strict unsigned 32-bit decimal.
bool parseGid(const char* begin, const char* end, uint32_t& out) {
  // An empty field is refused, which makes "1,,2" malformed instead of reading a silent 0.
  if (begin == end) return false;
  uint64_t v = 0;
  for (const char* p = begin; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + uint64_t(*p - '0');
    // Tested after each digit, so the 64-bit accumulator cannot wrap however long the text is:
    // 4294967295 passes and 4294967296 is refused.
    if (v > 0xFFFFFFFFull) return false;
  }
  out = uint32_t(v);
  return true;
}

// Coordinates from the file may be anything a double holds; the engine works in float.
float toFloat(double v) {
  // NaN is the one value unequal to itself; it becomes 0. The two limits below lie just inside
  // float's range, because converting a double beyond that range is undefined.
  if (!(v == v)) return 0.f;
  if (v > 3.0e38) return 3.0e38f;
  if (v < -3.0e38) return -3.0e38f;
  return float(v);
}

bool tooLargeTile(int v) { return v > TMX_MAX_TILE_PIXELS; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Comma-separated gids; whitespace around fields and one trailing comma are accepted.
bool parseCsv(const std::string& text, uint64_t expected, std::vector<uint32_t>& out) {
  // Counts through out.size(), so `out` must be empty on entry. Too many ids make it fail, but too
  // few still return true; parseLayer compares the count afterwards.
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    while (p != end && isSpace(*p)) ++p;
    if (p == end) break;
    const char* fieldEnd = p;
    while (fieldEnd != end && *fieldEnd != ',' && !isSpace(*fieldEnd)) ++fieldEnd;
    uint32_t gid = 0;
    if (!parseGid(p, fieldEnd, gid)) return false;
    // Checked before the push, so an overlong list stops at the expected count instead of growing
    // memory with the text.
    if (out.size() == expected) return false;
    out.push_back(gid);
    p = fieldEnd;
    while (p != end && isSpace(*p)) ++p;
    if (p != end) {
      // Two ids separated by whitespace alone are malformed: in "1 2" the character after the
      // first field is '2', not a comma. In "1, 2," the last comma is consumed and the loop ends
      // normally.
      if (*p != ',') return false;
      ++p;
    }
  }
  return true;
}

// A colour as the editor writes it: "#RRGGBB" or "#AARRGGBB", the "#" optional. Out: 0xAARRGGBB
// (alpha 255 when the text has none).
bool parseColor(const std::string& text, uint32_t& argb) {
  // `argb` is written only on success, so a caller's initial value survives malformed text.
  std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (hex.size() != 6 && hex.size() != 8) return false;
  uint32_t v = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    // Each digit adds four bits, so eight digits fill the 32 bits exactly. "#80FF0000" gives
    // 0x80FF0000, while "FF0000" gets full alpha below and becomes 0xFFFF0000.
    v = v << 4 | uint32_t(d);
  }
  argb = hex.size() == 6 ? 0xFF000000u | v : v;
  return true;
}

// Treats 0..255 as 0..1; adding 127 rounds to the nearest value. 255 leaves the other factor
// unchanged, and 128 with 128 gives (16384 + 127) / 255 = 64.
uint8_t multiply(uint8_t a, uint8_t b) { return uint8_t((unsigned(a) * b + 127) / 255); }

// What a layer or object group shows as: its own attributes with those of every <group> around
// it folded in. Offsets add up, opacities and tints multiply, one hidden group hides all inside.
struct Look {
  // Summed in double through nested groups and narrowed by toFloat only when a layer takes them
  // over.
  double offsetX = 0.0;  // pixels, y down as in the file
  double offsetY = 0.0;
  float opacity = 1.f;
  bool visible = true;
  Color3B tint{255, 255, 255};
};

float clampedOpacity(float v) {
  if (!(v >= 0.f)) return 0.f;  // also catches NaN
  return v > 1.f ? 1.f : v;
}

// Walks the XML once, in document order, and writes straight into the map it was given. Both
// references must outlive the parser. Because objects look up tilesets read so far, a tileset has
// to precede the object groups that use its tile types. drawn_ and templates_ carry state from one
// element to the next, so one parser serves one map.
class Parser {
 public:
  Parser(TMXMapInfo& map, std::string& error) : map_(map), error_(error) {}

  bool parseDocument(const std::string& xml, const std::string& folder) {
    pugi::xml_document doc;
    // load_buffer works on its own copy of the text, so `xml` stays untouched and need not outlive
    // the call.
    pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    if (!result) return fail(error_, std::string("malformed XML: ") + result.description());
    pugi::xml_node root = doc.child("map");
    if (!root) return fail(error_, "no <map> element");
    std::string orientation = root.attribute("orientation").as_string("orthogonal");
    if (orientation != "orthogonal") return fail(error_, "orientation " + quoted(orientation) + " is not supported");
    if (root.attribute("infinite").as_int(0) != 0) return fail(error_, "infinite maps are not supported");
    // These sizes must be set before parseChildren runs, since parseObjectGroup uses the map's
    // pixel height to turn y upward. A missing attribute reads as 0 and is refused by the check
    // below.
    map_.mapWidth = root.attribute("width").as_int();
    map_.mapHeight = root.attribute("height").as_int();
    map_.tileWidth = root.attribute("tilewidth").as_int();
    map_.tileHeight = root.attribute("tileheight").as_int();
    if (map_.mapWidth <= 0 || map_.mapHeight <= 0 || map_.tileWidth <= 0 || map_.tileHeight <= 0) {
      return fail(error_, "map size and tile size must be positive");
    }
    if (tooLargeTile(map_.tileWidth) || tooLargeTile(map_.tileHeight)) return fail(error_, "tile size is too large");
    parseProperties(root, map_.properties);
    // A default Look is neutral: no offset, full opacity, visible, white tint.
    return parseChildren(root, folder, Look());
  }

 private:
  // Calls itself for <group>, handing the group's combined Look down, so nested layers come out
  // flat and in depth-first order. Tilesets and tile layers can stop the whole parse; image layers
  // and object groups only leave warnings. Unknown elements are skipped.
  bool parseChildren(const pugi::xml_node& parent, const std::string& folder, const Look& outer) {
    for (pugi::xml_node child : parent.children()) {
      const char* name = child.name();
      bool ok = true;
      if (std::strcmp(name, "tileset") == 0) {
        ok = parseTileset(child, folder);
      } else if (std::strcmp(name, "layer") == 0) {
        ok = parseLayer(child, lookOf(child, outer));
      } else if (std::strcmp(name, "imagelayer") == 0) {
        parseImageLayer(child, folder, lookOf(child, outer));
      } else if (std::strcmp(name, "objectgroup") == 0) {
        parseObjectGroup(child, folder, lookOf(child, outer));
      } else if (std::strcmp(name, "group") == 0) {
        ok = parseChildren(child, folder, lookOf(child, outer));
      }
      if (!ok) return false;
    }
    return true;
  }

  // The element's own offset, opacity, visibility and tint inside `outer`.
  Look lookOf(const pugi::xml_node& node, const Look& outer) {
    // For a layer with offset 5 and opacity 0.5 inside a group with offset 10 and opacity 0.5, the
    // result is offset 15 and opacity 0.25.
    Look look;
    look.offsetX = outer.offsetX + finite(number(node.attribute("offsetx"), 0.0));
    look.offsetY = outer.offsetY + finite(number(node.attribute("offsety"), 0.0));
    look.opacity = outer.opacity * clampedOpacity(static_cast<float>(number(node.attribute("opacity"), 1.0)));
    // A visible layer cannot show itself inside a hidden group, because the outer flag is combined
    // with its own.
    look.visible = outer.visible && node.attribute("visible").as_int(1) != 0;
    look.tint = outer.tint;
    if (pugi::xml_attribute a = node.attribute("tintcolor")) {
      uint32_t argb = 0;
      if (parseColor(a.as_string(), argb)) {
        // The casts to uint8_t cut one channel each out of 0xAARRGGBB after the shift. Starting
        // from the outer tint makes nested tints multiply.
        look.tint = Color3B(multiply(look.tint.r, uint8_t(argb >> 16)), multiply(look.tint.g, uint8_t(argb >> 8)),
                            multiply(look.tint.b, uint8_t(argb)));
        // The tint's own alpha fades what it tints.
        look.opacity *= float(argb >> 24) / 255.f;
      } else {
        warn("'" + std::string(node.attribute("name").as_string()) + "': tint colour " + quoted(a.as_string()) +
             " is not a colour; ignored");
      }
    }
    return look;
  }

  // Turns NaN, infinities and absurdly large offsets into 0, so that one bad attribute cannot
  // spoil the sum for everything inside a group. Both range tests are needed, one per sign.
  static double finite(double v) { return v == v && v < 1e30 && v > -1e30 ? v : 0.0; }

  // Warnings collect in the map and do not stop the parse, unlike fail.
  void warn(const std::string& message) { map_.warnings.push_back("TMX: " + message); }

  // A picture's transparent colour ("ff00ff"); false (and a warning) when the text is no colour.
  bool transparentColorOf(const pugi::xml_node& image, const std::string& what, uint32_t& rgb) {
    pugi::xml_attribute trans = image.attribute("trans");
    // An absent attribute is the normal case and gives no warning. `rgb` is left as it was
    // whenever the result is false.
    if (!trans) return false;
    uint32_t argb = 0;
    // The length test refuses the eight-digit form that parseColor would accept: "#RRGGBB" has 7
    // characters and "AARRGGBB" already 8. A transparent colour carries no alpha of its own.
    if (!parseColor(trans.as_string(), argb) || std::strlen(trans.as_string()) > 7) {
      warn(what + ": transparent colour " + quoted(trans.as_string()) + " is not a colour; ignored");
      return false;
    }
    rgb = argb & 0xFFFFFFu;
    return true;
  }

  bool parseTileset(const pugi::xml_node& node, const std::string& folder) {
    TMXTilesetInfo ts;
    // Read as 64 bits so that a value too large for 32 bits reaches the range check below instead
    // of being cut down first. A missing firstgid counts as 1.
    int64_t firstGid = node.attribute("firstgid").as_llong(1);
    if (firstGid < 1 || firstGid > int64_t(TMX_GID_MASK)) return fail(error_, "tileset firstgid out of range");
    ts.firstGid = uint32_t(firstGid);
    std::string source = node.attribute("source").as_string();
    if (!source.empty()) {
      // A source attribute means the tileset's contents live in their own file; otherwise the
      // element itself holds them, and its paths are relative to the map's folder.
      if (!parseTilesetFile(resolvePath(folder, source), ts)) return false;
    } else if (!parseTilesetBody(node, folder, ts)) {
      return false;
    }
    // Appended only once complete, so a failed tileset leaves no half-filled entry behind.
    map_.tilesets.push_back(std::move(ts));
    return true;
  }

  // An external tileset file (`path` already resolved) into `ts`; firstGid is left to the caller.
  bool parseTilesetFile(const std::string& path, TMXTilesetInfo& ts) {
    std::string text = FileUtils::getInstance()->getStringFromFile(path);
    // An empty text is treated as a read failure, so an empty file gives the same message as a
    // missing one.
    if (text.empty()) return fail(error_, "cannot read tileset file " + quoted(path));
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result) return fail(error_, "malformed tileset file " + quoted(path) + ": " + result.description());
    pugi::xml_node root = doc.child("tileset");
    if (!root) return fail(error_, "no <tileset> element in " + quoted(path));
    // Kept so that mapGidsOfTileset can recognise a file the map already uses. A tileset embedded
    // in the map gets no such path here.
    ts.sourceFile = path;
    // Image references inside a tileset file are relative to that file, not to the map:
    // "tiles/a.tsx" naming "b.png" means "tiles/b.png".
    return parseTilesetBody(root, folderOf(path), ts);
  }

  bool parseTilesetBody(const pugi::xml_node& node, const std::string& folder, TMXTilesetInfo& ts) {
    ts.name = node.attribute("name").as_string();
    ts.tileWidth = node.attribute("tilewidth").as_int();
    ts.tileHeight = node.attribute("tileheight").as_int();
    ts.spacing = node.attribute("spacing").as_int();
    ts.margin = node.attribute("margin").as_int();
    // Both counts may be 0 here, when the file leaves them out. TMXLayer::create needs them filled
    // in, and mapGidsOfTileset refuses a tileset without a tile count.
    ts.columns = node.attribute("columns").as_int();
    ts.tileCount = node.attribute("tilecount").as_int();
    if (ts.tileWidth <= 0 || ts.tileHeight <= 0) return fail(error_, "tileset " + quoted(ts.name) + " needs a positive tile size");
    if (ts.spacing < 0 || ts.margin < 0 || ts.columns < 0 || ts.tileCount < 0) {
      return fail(error_, "tileset " + quoted(ts.name) + " has a negative spacing, margin, columns or tilecount");
    }
    if (tooLargeTile(ts.tileWidth) || tooLargeTile(ts.tileHeight) || tooLargeTile(ts.spacing) ||
        tooLargeTile(ts.margin)) {
      return fail(error_, "tileset " + quoted(ts.name) + " has a tile size, spacing or margin that is too large");
    }
    // Without an <image> child this is a null node, whose attributes read as empty, so the
    // missing-picture check below covers that case too.
    pugi::xml_node image = node.child("image");
    std::string source = image.attribute("source").as_string();
    if (source.empty()) {
      return fail(error_, "tileset " + quoted(ts.name) + " has no single image (image collections are not supported)");
    }
    ts.imageSource = resolvePath(folder, source);
    ts.imageWidth = image.attribute("width").as_int();
    ts.imageHeight = image.attribute("height").as_int();
    ts.hasTransparentColor = transparentColorOf(image, "tileset " + quoted(ts.name), ts.transparentColor);
    if (pugi::xml_node offset = node.child("tileoffset")) {
      // Read as 64 bits and narrowed only after the range check, so an oversized value is refused
      // instead of wrapping to a plausible one.
      const int64_t x = offset.attribute("x").as_llong();
      const int64_t y = offset.attribute("y").as_llong();
      if (x < -TMX_MAX_TILE_PIXELS || x > TMX_MAX_TILE_PIXELS || y < -TMX_MAX_TILE_PIXELS || y > TMX_MAX_TILE_PIXELS) {
        return fail(error_, "tileset " + quoted(ts.name) + " has a tile offset that is too large");
      }
      ts.tileOffsetX = int(x);
      ts.tileOffsetY = int(y);
    }
    for (pugi::xml_node tile : node.children("tile")) {
      pugi::xml_attribute id = tile.attribute("id");
      pugi::xml_attribute kind = tile.attribute("type");
      // The type may be stored under either name; "type" wins when both are present.
      if (!kind) kind = tile.attribute("class");
      // A tile entry without a usable id or without a type is passed over, since such entries may
      // exist for other data. The map is keyed by the tile's number inside its tileset, counted
      // from 0, not by gid; tileTypeOf subtracts firstGid to match.
      if (!id || !kind || id.as_llong(-1) < 0 || id.as_llong(-1) > int64_t(TMX_GID_MASK)) continue;
      ts.tileTypes[uint32_t(id.as_llong())] = kind.as_string();
    }
    parseProperties(node, ts.properties);
    return true;
  }

  // Whatever the encoding, a layer reaches the map only with exactly width × height ids, flip bits
  // kept.
  bool parseLayer(const pugi::xml_node& node, const Look& look) {
    TMXLayerInfo layer;
    layer.name = node.attribute("name").as_string();
    layer.width = node.attribute("width").as_int();
    layer.height = node.attribute("height").as_int();
    layer.visible = look.visible;
    layer.opacity = look.opacity;
    layer.offsetX = toFloat(look.offsetX);
    layer.offsetY = toFloat(look.offsetY);
    layer.tint = look.tint;
    const std::string what = "layer " + quoted(layer.name);
    if (layer.width <= 0 || layer.height <= 0) return fail(error_, what + " needs a positive size");
    // The product is formed in 64 bits after both sides are known to be positive, so it cannot
    // overflow. The limit then keeps the byte count, four times as large, at 2^30 at most.
    uint64_t expected = uint64_t(layer.width) * uint64_t(layer.height);
    if (expected > kMaxLayerTiles) return fail(error_, what + " has too many tiles");
    parseProperties(node, layer.properties);

    pugi::xml_node data = node.child("data");
    if (!data) return fail(error_, what + " has no <data>");
    // Chunks would hold their tiles one level deeper, where the readers below do not look.
    if (data.child("chunk")) return fail(error_, what + " is chunked (infinite maps are not supported)");
    std::string encoding = data.attribute("encoding").as_string();
    std::string compression = data.attribute("compression").as_string();
    if (encoding.empty()) {
      for (pugi::xml_node tile : data.children("tile")) {
        // Checked before each push, so surplus elements cannot grow the list past the expected
        // size.
        if (layer.gids.size() == expected) return fail(error_, what + " has more tiles than width × height");
        int64_t gid = tile.attribute("gid").as_llong(0);
        if (gid < 0 || gid > 0xFFFFFFFFll) return fail(error_, what + " has a tile id out of range");
        layer.gids.push_back(uint32_t(gid));
      }
      if (layer.gids.size() != expected) return fail(error_, what + " has fewer tiles than width × height");
    } else if (encoding == "csv") {
      if (!compression.empty()) return fail(error_, what + ": CSV data cannot be compressed");
      if (!parseCsv(data.text().as_string(), expected, layer.gids)) return fail(error_, what + " has malformed CSV data");
      if (layer.gids.size() != expected) {
        return fail(error_, what + " has " + std::to_string(layer.gids.size()) + " tiles, expected " +
                                std::to_string(expected) + " (width × height)");
      }
    } else if (encoding == "base64") {
      if (!decodeBase64Layer(data, compression, expected, what, layer.gids)) return false;
    } else {
      return fail(error_, what + ": encoding " + quoted(encoding) + " is not supported");
    }
    // Tile and image layers share this counter, so the order between the two separate lists can be
    // restored: a tile layer, an image layer and another tile layer get 0, 1 and 2. It advances
    // only for a layer that is really added.
    layer.drawOrder = drawn_++;
    map_.layers.push_back(std::move(layer));
    return true;
  }

  void parseImageLayer(const pugi::xml_node& node, const std::string& folder, const Look& look) {
    TMXImageLayerInfo layer;
    layer.name = node.attribute("name").as_string();
    const std::string what = "image layer " + quoted(layer.name);
    pugi::xml_node image = node.child("image");
    const std::string source = image.attribute("source").as_string();
    if (source.empty()) {
      // Returns before the counter is touched, so a layer left out makes no gap in the drawing
      // order.
      warn(what + " has no picture; left out");
      return;
    }
    layer.imageSource = resolvePath(folder, source);
    layer.hasTransparentColor = transparentColorOf(image, what, layer.transparentColor);
    layer.repeatX = node.attribute("repeatx").as_int(0) != 0;
    layer.repeatY = node.attribute("repeaty").as_int(0) != 0;
    layer.visible = look.visible;
    layer.opacity = look.opacity;
    layer.offsetX = toFloat(look.offsetX);
    layer.offsetY = toFloat(look.offsetY);
    layer.tint = look.tint;
    parseProperties(node, layer.properties);
    layer.drawOrder = drawn_++;
    map_.imageLayers.push_back(std::move(layer));
  }

  bool decodeBase64Layer(const pugi::xml_node& data, const std::string& compression, uint64_t expected,
                         const std::string& what, std::vector<uint32_t>& gids) {
    const uint64_t expectedBytes = expected * 4;
    // zlib's window setting, with 0 standing for uncompressed data here. 15 is the largest window
    // with a zlib header; adding 16 makes zlib expect a gzip header instead.
    int windowBits = 0;
    if (compression == "zlib") {
      windowBits = 15;
    } else if (compression == "gzip") {
      windowBits = 15 + 16;
    } else if (!compression.empty()) {
      return fail(error_, what + ": compression " + quoted(compression) + " is not supported");
    }
    std::vector<uint8_t> bytes;
    if (!tmxDecodeBase64(data.text().as_string(), bytes)) return fail(error_, what + " has malformed base64 data");
    if (windowBits != 0) {
      std::vector<uint8_t> inflated;
      bool tooLarge = false;
      // The expected size is passed as the limit, so a small compressed text cannot expand without
      // bound. `tooLarge` separates that case from damaged data for the message.
      if (!tmxInflate(bytes, windowBits, size_t(expectedBytes), inflated, tooLarge)) {
        if (tooLarge) {
          return fail(error_, what + " data inflates beyond the expected " + std::to_string(expectedBytes) + " bytes");
        }
        return fail(error_, what + " has corrupt " + compression + " data");
      }
      bytes.swap(inflated);
    }
    // Covers uncompressed data of any wrong length as well as a compressed stream that ended
    // properly but too short.
    if (bytes.size() != expectedBytes) {
      return fail(error_, what + " data is " + std::to_string(bytes.size()) + " bytes, expected " +
                              std::to_string(expectedBytes) + " (width × height × 4)");
    }
    gids.resize(size_t(expected));
    for (size_t i = 0; i < gids.size(); ++i) {
      const uint8_t* b = &bytes[i * 4];
      // Ids are stored low byte first; assembling them by shifts gives the same result on any
      // processor. Bytes 05 00 00 80 become 0x80000005.
      gids[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return true;
  }

  // Does not fail the map: an object whose template cannot be used is dropped with a warning. The
  // group's offset is added into each object's position, while opacity, tint and visibility stay
  // on the group.
  void parseObjectGroup(const pugi::xml_node& node, const std::string& folder, const Look& look) {
    TMXObjectGroupInfo group;
    group.name = node.attribute("name").as_string();
    group.visible = look.visible;
    group.opacity = look.opacity;
    group.tint = look.tint;
    parseProperties(node, group.properties);
    const double mapPixelHeight = double(map_.mapHeight) * double(map_.tileHeight);
    for (pugi::xml_node obj : node.children("object")) {
      // A template's object under the object's own attributes and properties.
      pugi::xml_document merged;
      if (obj.attribute("template")) {
        std::string problem;
        // `merged` is declared before this and lives to the end of the iteration, because the
        // returned node is only a handle into that document. Reassigning `obj` does not disturb
        // the loop, which holds its own iterator.
        obj = applyTemplate(obj, folder, merged, problem);
        if (!obj) {
          warn("object group " + quoted(group.name) + ": " + problem + "; the object is left out");
          continue;
        }
      }
      ValueMap m;
      if (pugi::xml_attribute a = obj.attribute("id")) m["id"] = Value(a.as_int());
      if (pugi::xml_attribute a = obj.attribute("name")) m["name"] = Value(std::string(a.as_string()));
      // Tiled 1.9 renamed the object's "type" to "class"; older and newer files both occur.
      pugi::xml_attribute kind = obj.attribute("type");
      if (!kind) kind = obj.attribute("class");
      if (kind) m["type"] = Value(std::string(kind.as_string()));
      uint32_t gid = 0;
      const bool tileObject = gidOf(obj, gid);
      if (tileObject) {
        // The raw bits, flips included, in an int: read them back with uint32_t(asInt()).
        m["gid"] = Value(int(int32_t(gid)));
        if (!kind) {
          // The pointer refers into map_.tilesets, so the text is copied at once; a template that
          // adds a tileset later could move those entries. The tileset's type is only a fallback
          // for an object without its own.
          if (const std::string* tileType = tileTypeOf(gid)) m["type"] = Value(*tileType);
        }
      }
      const double x = number(obj.attribute("x"), 0.0) + look.offsetX;
      const double top = number(obj.attribute("y"), 0.0) + look.offsetY;
      const double width = number(obj.attribute("width"), 0.0);
      const double height = number(obj.attribute("height"), 0.0);
      // Tile objects (with a gid) are anchored at their bottom edge in the file; all others at
      // their top edge. Either way the result is the lower-left corner, measured upward.
      const double bottom = obj.attribute("gid") ? top : top + height;
      m["x"] = Value(toFloat(x));
      m["y"] = Value(toFloat(mapPixelHeight - bottom));
      m["width"] = Value(toFloat(width));
      m["height"] = Value(toFloat(height));
      // Runs after the built-in keys are stored, so a custom property named "x" or "name" takes
      // the place of the built-in value.
      parseProperties(obj, m);
      group.objects.emplace_back(std::move(m));
    }
    map_.objectGroups.push_back(std::move(group));
  }

  // False for an absent, zero or out-of-range id, with `gid` left alone. Values up to 0xFFFFFFFF
  // are accepted, because the flip bits sit at the top of the number.
  static bool gidOf(const pugi::xml_node& obj, uint32_t& gid) {
    pugi::xml_attribute a = obj.attribute("gid");
    if (!a) return false;
    const long long v = a.as_llong(-1);
    if (v <= 0 || v > 0xFFFFFFFFll) return false;
    gid = uint32_t(v);
    return true;
  }

  // The type its tileset gives the tile `gid` (flip bits allowed), or null.
  const std::string* tileTypeOf(uint32_t gid) const {
    const uint32_t id = gid & TMX_GID_MASK;
    const TMXTilesetInfo* owner = nullptr;
    for (const TMXTilesetInfo& ts : map_.tilesets) {
      // The owner is the tileset with the highest firstGid not above the id, whatever order the
      // list is in. With tilesets starting at 1 and 101, id 105 belongs to the second, as its tile
      // 4.
      if (ts.firstGid <= id && (!owner || ts.firstGid > owner->firstGid)) owner = &ts;
    }
    if (!owner) return nullptr;
    auto found = owner->tileTypes.find(id - owner->firstGid);
    return found == owner->tileTypes.end() ? nullptr : &found->second;
  }

  // A template file, read and checked once per map.
  struct Template {
    std::string problem;  // why it cannot be used; empty when it can
    pugi::xml_document doc;
    // A handle into `doc`, valid only as long as this Template exists.
    pugi::xml_node object;
    // For a tile object: the template's own tileset, as a range of the map's gids.
    uint32_t firstGid = 0;
    // 0 means that no renumbering applies, as for a template without a tile.
    uint32_t mapFirstGid = 0;
  };

  // `obj` with its template applied, built in `out`; a null node and `problem` set when the
  // template cannot be used.
  pugi::xml_node applyTemplate(const pugi::xml_node& obj, const std::string& folder, pugi::xml_document& out,
                               std::string& problem) {
    const std::string path = resolvePath(folder, obj.attribute("template").as_string());
    const Template& t = loadTemplate(path);
    if (!t.problem.empty()) {
      problem = t.problem;
      return pugi::xml_node();
    }
    // Works on a copy, since the cached template serves further objects and must keep its original
    // values.
    pugi::xml_node merged = out.append_copy(t.object);
    uint32_t gid = 0;
    // An id written on the object itself is already in the map's numbering and must not be
    // shifted; only one inherited from the template is.
    if (!obj.attribute("gid") && gidOf(merged, gid) && t.mapFirstGid != 0) {
      // The template counts its tiles from its own tileset's firstgid; the map from its own.
      const uint32_t id = gid & TMX_GID_MASK;
      if (id < t.firstGid) {
        problem = "template " + quoted(path) + " uses a tile outside its tileset";
        return pugi::xml_node();
      }
      // With a template tileset starting at 1 that the map knows from 101, id 5 becomes 5 - 1 +
      // 101 = 105. The sum is taken in 64 bits so that the range check sees the true value; the
      // flip bits are put back afterwards.
      const uint64_t mapped = uint64_t(id - t.firstGid) + t.mapFirstGid;
      if (mapped > TMX_GID_MASK) {
        problem = "template " + quoted(path) + " uses a tile id out of range";
        return pugi::xml_node();
      }
      merged.attribute("gid").set_value(std::to_string((gid & ~TMX_GID_MASK) | uint32_t(mapped)).c_str());
    }
    // The object's attributes overwrite the copied ones, so a template supplies only what the
    // object leaves unsaid. The template reference itself is not carried over.
    for (pugi::xml_attribute a : obj.attributes()) {
      if (std::strcmp(a.name(), "template") == 0) continue;
      pugi::xml_attribute mine = merged.attribute(a.name());
      if (!mine) mine = merged.append_attribute(a.name());
      mine.set_value(a.value());
    }
    // Properties: the template's, each replaced by the object's own of the same name.
    for (pugi::xml_node props : obj.children("properties")) {
      pugi::xml_node target = merged.child("properties");
      if (!target) target = merged.append_child("properties");
      for (pugi::xml_node p : props.children("property")) {
        const char* name = p.attribute("name").as_string();
        // Repeats until no property of that name is left, since a template may hold duplicates.
        // `name` points into the object's own element, not into `target`, so it stays valid while
        // nodes are removed.
        for (pugi::xml_node old = target.find_child_by_attribute("property", "name", name); old;
             old = target.find_child_by_attribute("property", "name", name)) {
          target.remove_child(old);
        }
        target.append_copy(p);
      }
    }
    return merged;
  }

  const Template& loadTemplate(const std::string& path) {
    auto found = templates_.find(path);
    if (found != templates_.end()) return *found->second;
    auto t = std::make_unique<Template>();
    Template& out = *t;
    // Stored before the file is read, so a failed load is remembered too: later objects get the
    // same problem without another read. The unique_ptr keeps the address fixed, which makes `out`
    // and returned references stay valid as the map grows.
    templates_[path] = std::move(t);
    const std::string text = FileUtils::getInstance()->getStringFromFile(path);
    if (text.empty()) {
      out.problem = "cannot read template " + quoted(path);
      return out;
    }
    pugi::xml_parse_result result = out.doc.load_buffer(text.data(), text.size());
    pugi::xml_node root = out.doc.child("template");
    // Looking up a child of a null node gives another null node, so one test below catches a wrong
    // root and a missing object alike.
    out.object = root.child("object");
    if (!result || !out.object) {
      out.problem = "template " + quoted(path) + " is not a template file";
      return out;
    }
    pugi::xml_node tileset = root.child("tileset");
    // The tileset matters only when the object shows a tile; otherwise both gid fields stay 0.
    if (tileset && out.object.attribute("gid")) {
      const long long first = tileset.attribute("firstgid").as_llong(1);
      if (first < 1 || first > int64_t(TMX_GID_MASK) || !tileset.attribute("source")) {
        out.problem = "template " + quoted(path) + " has an unusable tileset";
        return out;
      }
      out.firstGid = uint32_t(first);
      const std::string source = resolvePath(folderOf(path), tileset.attribute("source").as_string());
      // May add a tileset to the map. On failure it fills out.problem, which applyTemplate reports
      // for each object using this template.
      out.mapFirstGid = mapGidsOfTileset(source, out.problem);
    }
    return out;
  }

  // The firstgid under which the map knows the tileset file `source`: the map's own entry for
  // it, or a new one after the map's last tile; 0 with `problem` set when it cannot be loaded.
  uint32_t mapGidsOfTileset(const std::string& source, std::string& problem) {
    // Finds the first id past every known tileset: with 100 tiles from 1 and 50 from 101, the next
    // is 151. A tileset without a tile count is taken to occupy one id.
    uint64_t next = 1;
    for (const TMXTilesetInfo& ts : map_.tilesets) {
      if (ts.sourceFile == source) return ts.firstGid;
      next = std::max<uint64_t>(next, uint64_t(ts.firstGid) + uint64_t(ts.tileCount > 0 ? ts.tileCount : 1));
    }
    std::string error;
    // A second parser on the same map, but with its own error text, so that a tileset failing here
    // stays a template problem and does not become the error of the whole map.
    Parser inner(map_, error);
    TMXTilesetInfo ts;
    // The file is read only if there is an id left to give it. A tile count is required because
    // the next tileset added this way is placed after this one's last tile.
    if (next > TMX_GID_MASK || !inner.parseTilesetFile(source, ts) || ts.tileCount <= 0) {
      problem = "the tileset " + quoted(source) + " of a template " +
                (error.empty() ? std::string("declares no tile count") : "cannot be loaded (" + error + ")");
      return 0;
    }
    // Set after parsing, since parseTilesetFile does not assign it.
    ts.firstGid = uint32_t(next);
    map_.tilesets.push_back(std::move(ts));
    return uint32_t(next);
  }

  TMXMapInfo& map_;
  std::string& error_;
  int drawn_ = 0;  // tile and image layers so far, for their drawing order
  std::map<std::string, std::unique_ptr<Template>> templates_;
};

}  // namespace

// `gid` must be at least firstGid and free of flip bits. With firstGid 1, 8 columns, 16 × 16
// tiles, margin 1 and spacing 2, gid 11 is tile 10: column 2, row 1, at x = 1 + 2 × 18 = 37 and y
// = 1 + 18 = 19.
Rect TMXTilesetInfo::rectForGid(uint32_t gid) const {
  const int64_t id = int64_t(gid) - int64_t(firstGid);
  // An unset column count is read as one column, which avoids dividing by zero.
  const int64_t cols = columns > 0 ? columns : 1;
  const int64_t col = id % cols;
  const int64_t row = id / cols;
  return Rect(float(margin + col * (int64_t(tileWidth) + spacing)), float(margin + row * (int64_t(tileHeight) + spacing)),
              float(tileWidth), float(tileHeight));
}

// Both entry points first reset the object, so nothing from an earlier parse survives. The parser
// fills it directly, so after a failure it may hold the elements read before the error.
bool TMXMapInfo::parseFile(const std::string& tmxFile) {
  *this = TMXMapInfo();
  if (tmxFile.empty()) return fail(error_, "no map file name");
  std::string xml = FileUtils::getInstance()->getStringFromFile(tmxFile);
  if (xml.empty()) return fail(error_, "cannot read map file " + quoted(tmxFile));
  Parser parser(*this, error_);
  if (!parser.parseDocument(xml, folderOf(tmxFile))) return false;
  error_.clear();
  return true;
}

bool TMXMapInfo::parseXml(const std::string& xml, const std::string& resourcePath) {
  *this = TMXMapInfo();
  std::string folder = resourcePath;
  // The parser appends file names to the folder as it stands, so "maps" must become "maps/". An
  // empty folder stays empty; a slash there would make each reference absolute.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  Parser parser(*this, error_);
  if (!parser.parseDocument(xml, folder)) return false;
  error_.clear();
  return true;
}

// Whitespace may appear anywhere, as text inside XML is often wrapped. On failure `out` may hold
// the bytes decoded so far.
bool tmxDecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  // `acc` holds the bits not yet written and `bits` their number. "AQI=" brings in 0, 16 and 8:
  // after the second symbol 12 bits yield byte 1 and leave 4, after the third 10 bits yield byte 2
  // and leave 2, which are dropped.
  uint32_t acc = 0;
  int bits = 0;
  int padding = 0;
  size_t symbols = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else if (c == '=') {
      ++padding;
      // Padding counts as a symbol, so that the length checks at the end see whole groups of four.
      ++symbols;
      if (padding > 2) return false;
      continue;
    } else if (isSpace(c)) {
      continue;
    } else {
      return false;
    }
    if (padding) return false;  // data after padding
    ++symbols;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
      // Clears the bits just written, keeping the accumulator small however long the text is.
      acc &= (1u << bits) - 1;
    }
  }
  // Unpadded input is accepted as long as its length is possible (not 1 mod 4).
  if (symbols % 4 == 1) return false;
  // Once padding is used it must complete the group: "AQI=" passes, but "AQ=" has three symbols
  // and is refused.
  if (padding && symbols % 4 != 0) return false;
  return true;
}

// True only if the stream reached its proper end within maxOut bytes. A shorter result also counts
// as success, so the caller has to compare sizes. `out` is cut to the bytes produced, on failure
// as well.
bool tmxInflate(const std::vector<uint8_t>& in, int windowBits, size_t maxOut, std::vector<uint8_t>& out,
                bool& tooLarge) {
  tooLarge = false;
  out.clear();
  z_stream zs;
  // zlib reads the allocator fields during initialisation; null there selects its default
  // allocator.
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, windowBits) != Z_OK) return false;
  // One byte beyond the expected size is room enough to notice a stream that is too long.
  const size_t cap = maxOut + 1;
  // The cast only satisfies zlib's non-const pointer type; inflate does not write to its input.
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Grows only when the buffer is full, doubling up to the cap. For 40000 expected bytes the
    // sizes are 4096, 8192, 16384, 32768 and 40001; a buffer filled at the cap means the stream is
    // too long.
    if (produced == out.size()) {
      if (out.size() == cap) {
        tooLarge = true;
        break;
      }
      size_t grown = out.size() < 4096 ? 4096 : out.size() * 2;
      out.resize(grown < cap ? grown : cap);
    }
    size_t room = out.size() - produced;
    // avail_out is narrower than size_t on 64-bit systems, so one call is offered at most 1 GiB;
    // the loop continues with the rest.
    if (room > 0x40000000u) room = 0x40000000u;
    zs.next_out = out.data() + produced;
    zs.avail_out = uInt(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END) break;  // corrupt, or input ended before the stream did
  }
  // Reached on every way out of the loop, so zlib's internal state is released after errors too.
  inflateEnd(&zs);
  // Catches a stream that ends exactly on the spare byte: the loop then stops with Z_STREAM_END
  // and has not flagged the excess itself.
  if (produced > maxOut) tooLarge = true;
  out.resize(produced);
  return rc == Z_STREAM_END && !tooLarge;
}

}  // namespace engine
