// Tiled maps: every tile encoding, external tilesets, objects and their coordinates, flipped
// tiles, and maps broken the ways editors, hand edits and hostile files break them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/render/CairoRenderer.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/RendererComparison.h"
#if VK_GL
#include "engine/render/gl/GlOffscreen.h"
#endif

namespace engine {
namespace {

using test::ScratchFolder;

// Tileset picture: 3 tiles of 4 × 4 px in one row: red, blue, and a tile whose left half is
// red and right half green (to see flips).
Image tilesetPicture() {
  Image img = test::solid(12, 4, test::kRed);
  test::paint(img, 4, 0, 4, 4, test::kBlue);
  // The third tile starts at x 8, so its right half starts at x 10; columns 8 and 9 keep the red
  // of the fill.
  test::paint(img, 10, 0, 2, 4, test::kGreen);
  return img;
}

// With firstgid 1 and three tiles the valid ids are 1 to 3, so 4 is the smallest id that no
// tileset covers; the broken-map cases rely on that. The picture name must match the file that
// SetUp writes.
const char* kEmbeddedTileset =
    "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\" tilecount=\"3\" columns=\"3\">"
    "<image source=\"t.png\" width=\"12\" height=\"4\"/></tileset>";

// The tileset goes in before the body, both pasted in as given. Two cells of 4 px per side make
// the map 8 × 8, and 8 is the height the object tests subtract from when they turn y upwards.
std::string mapXml(const std::string& body, const std::string& tileset = kEmbeddedTileset) {
  return "<?xml version=\"1.0\"?><map version=\"1.10\" orientation=\"orthogonal\" width=\"2\" height=\"2\" "
         "tilewidth=\"4\" tileheight=\"4\" infinite=\"0\">" + tileset + body + "</map>";
}

// The attributes are pasted straight after the tag name, so a non-empty string must begin with a
// space. An empty one leaves a plain data element, the form that holds tile elements.
std::string layer(const std::string& dataAttrs, const std::string& data, const std::string& name = "ground") {
  return "<layer name=\"" + name + "\" width=\"2\" height=\"2\"><data" + dataAttrs + ">" + data + "</data></layer>";
}

// Writes the lowest byte first by shifting, so the result does not depend on the machine's byte
// order. Tile 2 flipped horizontally is 0x80000002 and becomes 02 00 00 80.
std::vector<uint8_t> littleEndian(const std::vector<uint32_t>& gids) {
  std::vector<uint8_t> out;
  for (uint32_t g : gids)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(g >> (8 * i)));
  return out;
}

std::string base64(const std::vector<uint8_t>& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Up to three bytes are packed into 24 bits, with zeros for the ones past the end, and cut
    // into four 6-bit letters. The 16 bytes of a 2 × 2 layer make five full groups and one lone
    // byte: 24 letters, the last two of them '='.
    uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0) |
                 (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0);
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? a[v & 63] : '=';
  }
  return out;
}

// windowBits 15 writes a zlib stream, 31 a gzip stream.
std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& in, int windowBits) {
  // The zeroed struct matters: zlib reads the allocator fields during initialisation, and null
  // there selects its own allocator.
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after initialisation because it depends on the chosen level and
  // wrapper. A buffer of that size lets one call with Z_FINISH write the whole stream, so no
  // output loop is needed.
  std::vector<uint8_t> out(deflateBound(&zs, uLong(in.size())) + 32);
  // The cast is there because zlib declares its input pointer non-const by default; deflate does
  // not write through it.
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  // The buffer was sized for the worst case. Without this cut the unused tail would travel on as
  // part of the stream and upset the cases that damage or shorten it by position.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Top-left, top-right, bottom-left, bottom-right (rows from the top, as the file stores them).
const std::vector<uint32_t> kGids = {1, 2 | TMX_FLIP_HORIZONTAL, 0, 3 | TMX_FLIP_HORIZONTAL | TMX_FLIP_VERTICAL};

// Google Test builds a new fixture for each test, so each one begins with its own folder holding
// just t.png, and files that one test adds do not depend on another test having run.
class TMXTiledMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.writePng("t.png", tilesetPicture())); }

  // Loads `xml` with the scratch folder as resource folder; fails the test when it does not load.
  RefPtr<TMXTiledMap> load(const std::string& xml) {
    RefPtr<TMXTiledMap> map = TMXTiledMap::createWithXML(xml, folder.path());
    // A fatal assertion can only be used in a function returning void, so this one records the
    // failure and still hands back the null map. Callers must check the result before they use it.
    EXPECT_TRUE(map) << TMXTiledMap::lastError();
    return map;
  }

  ScratchFolder folder;
};

struct EncodingCase {
  const char* name;
  std::string dataAttrs;
  std::string data;
};

// The five spellings below must describe the same four ids as kGids. In decimal, 2147483650 is
// 2^31 + 2, tile 2 with the horizontal bit, and 3221225475 is 2^31 + 2^30 + 3, tile 3 with both
// bits. A tile element without a gid stands for 0, and the line breaks and spaces around the CSV
// and base64 text must be skipped.
TEST_F(TMXTiledMapTest, EveryEncodingGivesTheSameTilesWithFlipBitsMasked) {
  const std::vector<uint8_t> raw = littleEndian(kGids);
  const EncodingCase cases[] = {
      {"csv", " encoding=\"csv\"", "\n1,2147483650,\n0,3221225475\n"},
      {"xml tiles", "", "<tile gid=\"1\"/><tile gid=\"2147483650\"/><tile/><tile gid=\"3221225475\"/>"},
      {"base64", " encoding=\"base64\"", "\n   " + base64(raw) + "\n  "},
      {"zlib", " encoding=\"base64\" compression=\"zlib\"", base64(deflateBytes(raw, 15))},
      {"gzip", " encoding=\"base64\" compression=\"gzip\"", base64(deflateBytes(raw, 31))},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    RefPtr<TMXTiledMap> map = load(mapXml(layer(c.dataAttrs, c.data)));
    // The failure is already recorded by load, so the loop goes on and the remaining encodings
    // still get their turn.
    if (!map) continue;
    TMXLayer* ground = map->getLayer("ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->getLayerSize(), Size(2, 2));
    uint32_t flags = 0;
    // The call returns the bare id and puts the flip bits in the second argument. That argument
    // may be left out, as the empty cell below does.
    EXPECT_EQ(ground->getTileGIDAt(Vec2(0, 0), &flags), 1u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(ground->getTileGIDAt(Vec2(1, 0), &flags), 2u);
    EXPECT_EQ(flags, TMX_FLIP_HORIZONTAL);
    EXPECT_EQ(ground->getTileGIDAt(Vec2(0, 1)), 0u);
    EXPECT_EQ(ground->getTileGIDAt(Vec2(1, 1), &flags), 3u);
    EXPECT_EQ(flags, TMX_FLIP_HORIZONTAL | TMX_FLIP_VERTICAL);
    // Column 2 is one past the last column of a layer two wide, and it reads as an empty cell
    // rather than as the first tile of the next row.
    EXPECT_EQ(ground->getTileGIDAt(Vec2(2, 0)), 0u) << "outside the layer";
  }
}

TEST_F(TMXTiledMapTest, MapReportsSizesPropertiesAndLayersAsChildren) {
  // The image layer sits between the two tile layers on purpose: it must neither become a child
  // nor use up a place in the drawing order, so the second tile layer gets z order 1 and not 2.
  // The object group is reached by name and is not a child either.
  RefPtr<TMXTiledMap> map = load(mapXml(
      "<properties><property name=\"title\" value=\"村\"/><property name=\"level\" type=\"int\" value=\"3\"/>"
      "</properties>" + layer(" encoding=\"csv\"", "1,1,1,1") + "<imagelayer name=\"sky\"/>" +
      layer(" encoding=\"csv\"", "0,0,0,2", "top") + "<objectgroup name=\"marks\"/>"));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->getMapSize(), Size(2, 2));
  EXPECT_EQ(map->getTileSize(), Size(4, 4));
  EXPECT_EQ(map->getContentSize(), Size(8, 8));
  EXPECT_EQ(map->getProperty("title").asString(), "村");
  EXPECT_EQ(map->getProperty("level").getType(), Value::Type::INTEGER);
  EXPECT_TRUE(map->getProperty("missing").isNull());
  ASSERT_EQ(map->getChildrenCount(), 2u) << "unknown elements are ignored";
  EXPECT_EQ(map->getChildren()[0]->getName(), "ground");
  EXPECT_EQ(map->getChildren()[1]->getName(), "top");
  EXPECT_EQ(map->getChildren()[1]->getLocalZOrder(), 1);
  EXPECT_EQ(map->getLayer("nope"), nullptr);
  ASSERT_NE(map->getObjectGroup("marks"), nullptr);
  EXPECT_EQ(map->getObjectGroup("nope"), nullptr);
}

TEST_F(TMXTiledMapTest, ExternalTilesetResolvesItsImageAgainstItsOwnFolder) {
  // Two relative steps are resolved in turn: from maps/, ../sets/t.tsx leads to sets/t.tsx, and
  // from sets/, ../pics/t.png leads to pics/t.png. The first id comes from the map, since the
  // tileset file holds none.
  ASSERT_TRUE(folder.write("sets/t.tsx",
                           "<?xml version=\"1.0\"?><tileset name=\"ext\" tilewidth=\"4\" tileheight=\"4\">"
                           "<image source=\"../pics/t.png\"/></tileset>"));
  ASSERT_TRUE(folder.writePng("pics/t.png", tilesetPicture()));
  ASSERT_TRUE(folder.write("maps/m.tmx", mapXml(layer(" encoding=\"csv\"", "3,0,0,0"),
                                                "<tileset firstgid=\"1\" source=\"../sets/t.tsx\"/>")));
  RefPtr<TMXTiledMap> map = TMXTiledMap::create("maps/m.tmx");
  ASSERT_TRUE(map) << TMXTiledMap::lastError();
  ASSERT_EQ(map->getTilesets().size(), 1u);
  const TMXTilesetInfo& ts = map->getTilesets()[0];
  EXPECT_EQ(ts.name, "ext");
  // The stored path has its parent steps folded away: it reads pics/t.png and not
  // sets/../pics/t.png.
  EXPECT_EQ(ts.imageSource, "pics/t.png");
  // The picture is 12 × 4 px and the tiles are 4 × 4, which gives three columns in one row and so
  // three tiles.
  EXPECT_EQ(ts.columns, 3) << "columns and tile count come from the picture when the file omits them";
  EXPECT_EQ(ts.tileCount, 3);
  EXPECT_EQ(map->getLayer("ground")->getTileGIDAt(Vec2(0, 0)), 3u);
}

TEST_F(TMXTiledMapTest, LayerPictureHasTopRowOnTopAndFlippedTilesFlipped) {
  RefPtr<TMXTiledMap> map = load(mapXml(layer(" encoding=\"csv\"", "1,2,3,2147483651")));
  ASSERT_TRUE(map);
  Texture2D* texture = map->getLayer("ground")->getTexture();
  ASSERT_NE(texture, nullptr);
  const Image& img = texture->getImage();
  ASSERT_EQ(img.width, 8);
  ASSERT_EQ(img.height, 8);
  EXPECT_TRUE(test::near(img.pixel(1, 1), test::kRed));    // gid 1, top-left
  EXPECT_TRUE(test::near(img.pixel(5, 1), test::kBlue));   // gid 2, top-right
  EXPECT_TRUE(test::near(img.pixel(0, 5), test::kRed));    // gid 3: red left half...
  EXPECT_TRUE(test::near(img.pixel(3, 5), test::kGreen));  // ...green right half
  EXPECT_TRUE(test::near(img.pixel(4, 5), test::kGreen));  // gid 3 flipped: green on the left
  EXPECT_TRUE(test::near(img.pixel(7, 5), test::kRed));

  // Drawn through the real renderer the map's top row lands at the top of the frame.
  CairoRenderer renderer;
  Image frame;
  renderer.render(map.get(), Viewport::pixels(8, 8), frame);
  vktest::expectGlAgrees(map.get(), Viewport::pixels(8, 8), frame);
  EXPECT_TRUE(test::near(frame.pixel(1, 1), test::kRed));
  EXPECT_TRUE(test::near(frame.pixel(6, 1), test::kBlue));
  EXPECT_TRUE(test::near(frame.pixel(4, 6), test::kGreen));
}

TEST_F(TMXTiledMapTest, ObjectsGiveAttributesTypedPropertiesAndLowerLeftCorners) {
  // The first object carries a property of each kind, one with its text inside the element instead
  // of in an attribute. The others cover a kind saved as class, an object with a tile id, a
  // repeated name and an unknown element, which must not be counted.
  RefPtr<TMXTiledMap> map = load(mapXml(
      "<objectgroup name=\"things\" offsetx=\"1\" offsety=\"0\"><properties><property name=\"g\" value=\"x\"/>"
      "</properties>"
      "<object id=\"7\" name=\"square\" type=\"5\" x=\"2\" y=\"1\" width=\"3\" height=\"2\" rotation=\"0\">"
      "<properties><property name=\"landType\" type=\"int\" value=\"3\"/>"
      "<property name=\"ratio\" type=\"float\" value=\"2.5\"/>"
      "<property name=\"ok\" type=\"bool\" value=\"true\"/>"
      "<property name=\"spriteResource\" value=\"施肥广场.png\"/>"
      "<property name=\"note\">two\nlines</property></properties></object>"
      "<object name=\"new-editor\" class=\"4\" x=\"0\" y=\"8\"/>"
      "<object name=\"tile\" gid=\"1\" x=\"0\" y=\"6\" width=\"4\" height=\"4\"/>"
      "<object name=\"square\" type=\"9\" x=\"0\" y=\"0\"/>"
      "<unknown/></objectgroup>"));
  ASSERT_TRUE(map);
  ASSERT_EQ(map->getObjectGroups().size(), 1u);
  TMXObjectGroup* group = map->getObjectGroups()[0].get();
  EXPECT_EQ(group->getGroupName(), "things");
  EXPECT_EQ(group->getProperty("g").asString(), "x");
  ASSERT_EQ(group->getObjects().size(), 4u);

  const ValueMap& square = group->getObjects()[0].asValueMap();
  EXPECT_EQ(intForKey(square, "id"), 7);
  EXPECT_EQ(stringForKey(square, "name"), "square");
  EXPECT_EQ(intForKey(square, "type"), 5);
  EXPECT_FLOAT_EQ(floatForKey(square, "x"), 3.f) << "group offset included";
  EXPECT_FLOAT_EQ(floatForKey(square, "y"), 5.f) << "8 - 1 - 2: the lower-left corner, y up";
  EXPECT_FLOAT_EQ(floatForKey(square, "width"), 3.f);
  EXPECT_FLOAT_EQ(floatForKey(square, "height"), 2.f);
  EXPECT_EQ(valueForKey(square, "landType").getType(), Value::Type::INTEGER);
  EXPECT_EQ(intForKey(square, "landType"), 3);
  EXPECT_EQ(valueForKey(square, "ratio").getType(), Value::Type::FLOAT);
  EXPECT_FLOAT_EQ(floatForKey(square, "ratio"), 2.5f);
  EXPECT_EQ(valueForKey(square, "ok").getType(), Value::Type::BOOLEAN);
  EXPECT_EQ(stringForKey(square, "spriteResource"), "施肥广场.png");
  EXPECT_EQ(stringForKey(square, "note"), "two\nlines");
  // A rotation of 0 is left out of the map, so code that reads it has to treat a missing key as no
  // rotation.
  EXPECT_EQ(square.count("rotation"), 0u);

  const ValueMap& newer = group->getObjects()[1].asValueMap();
  EXPECT_EQ(intForKey(newer, "type"), 4) << "the kind saved as class";
  // With no height given, the height counts as 0, and 8 - 8 - 0 puts the point on the map's bottom
  // edge.
  EXPECT_FLOAT_EQ(floatForKey(newer, "y"), 0.f);
  EXPECT_FLOAT_EQ(floatForKey(newer, "width"), 0.f);

  const ValueMap& tile = group->getObjects()[2].asValueMap();
  // The height of 4 is not subtracted again for an object with a tile id; doing so would give -2.
  EXPECT_FLOAT_EQ(floatForKey(tile, "y"), 2.f) << "tile objects are anchored at their bottom edge: 8 - 6";

  EXPECT_EQ(intForKey(group->getObject("square"), "type"), 5) << "the first of two objects with one name";
  // An unknown name gives an empty map to read from, not a null pointer.
  EXPECT_TRUE(group->getObject("nobody").empty());
}

struct BrokenCase {
  const char* name;
  std::string xml;
  const char* error;  // part of the expected message
};

TEST_F(TMXTiledMapTest, BrokenMapsAreRefusedWithAClearError) {
  // Three tiles are 12 bytes, which is valid base64 but four bytes short of a 2 × 2 layer, so the
  // length check is what must refuse them.
  const std::vector<uint8_t> threeTiles = littleEndian({1, 1, 1});
  std::vector<uint8_t> corrupt = deflateBytes(littleEndian(kGids), 15);
  // Flips four bits in the middle of the stream, leaving the zlib header at its front intact, so
  // the damage has to be noticed while inflating or by the checksum.
  corrupt[corrupt.size() / 2] ^= 0x55;
  std::vector<uint8_t> truncated = deflateBytes(littleEndian(kGids), 15);
  // Five bytes are the four of the closing checksum and one more of the packed data, so the stream
  // stops before its end.
  truncated.resize(truncated.size() - 5);
  // Some numbers sit right at a limit: 2147483652 is 2^31 + 4, a bad id under a flip bit, and
  // 4294967296 is 2^32, the first value beyond 32 bits. The margin of 2147483647 is the largest
  // int, so adding to it would overflow. The wide layer has 5000 tiles and exactly 20000 bytes of
  // data, so its data passes and its picture, 5000 × 4 = 20000 px wide, is what gets refused.
  const BrokenCase cases[] = {
      {"malformed XML", "<map width=\"2\"", "TMX: malformed XML"},
      {"not a map", "<tileset/>", "no <map> element"},
      {"isometric", "<map orientation=\"isometric\" width=\"2\" height=\"2\" tilewidth=\"4\" tileheight=\"4\"/>",
       "orientation 'isometric' is not supported"},
      {"infinite", "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"4\" tileheight=\"4\" "
                   "infinite=\"1\"/>", "infinite maps are not supported"},
      {"zero size", "<map width=\"0\" height=\"2\" tilewidth=\"4\" tileheight=\"4\"/>", "must be positive"},
      {"gid beyond every tileset", mapXml(layer(" encoding=\"csv\"", "1,4,0,0")), "uses tile id 4"},
      {"flip bits do not hide a bad id", mapXml(layer(" encoding=\"csv\"", "2147483652,1,1,1")), "uses tile id 4"},
      {"gid over 32 bits", mapXml(layer(" encoding=\"csv\"", "4294967296,1,1,1")), "malformed CSV"},
      {"csv too short", mapXml(layer(" encoding=\"csv\"", "1,1,1")), "has 3 tiles, expected 4"},
      {"csv too long", mapXml(layer(" encoding=\"csv\"", "1,1,1,1,1")), "malformed CSV"},
      {"csv junk", mapXml(layer(" encoding=\"csv\"", "1,x,1,1")), "malformed CSV"},
      {"base64 wrong length", mapXml(layer(" encoding=\"base64\"", base64(threeTiles))), "expected 16"},
      {"base64 junk", mapXml(layer(" encoding=\"base64\"", "AAAA*AAA")), "malformed base64"},
      {"corrupt zlib", mapXml(layer(" encoding=\"base64\" compression=\"zlib\"", base64(corrupt))), "corrupt zlib"},
      {"truncated zlib", mapXml(layer(" encoding=\"base64\" compression=\"zlib\"", base64(truncated))),
       "corrupt zlib"},
      {"zstd", mapXml(layer(" encoding=\"base64\" compression=\"zstd\"", "AAAA")), "zstd"},
      {"unknown encoding", mapXml(layer(" encoding=\"hex\"", "00")), "encoding 'hex' is not supported"},
      {"no data", mapXml("<layer name=\"g\" width=\"2\" height=\"2\"/>"), "has no <data>"},
      {"chunked layer", mapXml(layer(" encoding=\"csv\"", "<chunk x=\"0\" y=\"0\" width=\"2\" height=\"2\">1,1,1,1</chunk>")),
       "chunked"},
      {"missing tsx", mapXml("", "<tileset firstgid=\"1\" source=\"gone.tsx\"/>"), "gone.tsx'"},
      {"missing image", mapXml("", "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\">"
                                   "<image source=\"gone.png\"/></tileset>"), "gone.png' of tileset 't' cannot be read"},
      {"image collection", mapXml("", "<tileset firstgid=\"1\" name=\"c\" tilewidth=\"4\" tileheight=\"4\">"
                                      "<tile id=\"0\"><image source=\"t.png\"/></tile></tileset>"), "image collections"},
      {"huge margin and columns", mapXml("", "<tileset firstgid=\"1\" name=\"m\" tilewidth=\"4\" tileheight=\"4\" "
                                             "margin=\"2147483647\" columns=\"2147483647\"><image source=\"t.png\"/>"
                                             "</tileset>"), "tile size, spacing or margin that is too large"},
      {"layer picture too big", "<map width=\"2\" height=\"2\" tilewidth=\"4\" tileheight=\"4\">" +
                                    std::string(kEmbeddedTileset) +
                                    "<layer name=\"wide\" width=\"5000\" height=\"1\"><data encoding=\"base64\" "
                                    "compression=\"zlib\">" + base64(deflateBytes(std::vector<uint8_t>(20000, 0), 15)) +
                                    "</data></layer></map>", "more than the 16384 per side"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    RefPtr<TMXTiledMap> map = TMXTiledMap::createWithXML(c.xml, folder.path());
    EXPECT_FALSE(map);
    // The message is compared in part, which leaves its wording free to change around the telling
    // words. It is read straight after the load because the error text is shared by all loads.
    EXPECT_NE(TMXTiledMap::lastError().find(c.error), std::string::npos) << TMXTiledMap::lastError();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the prefix.
    EXPECT_EQ(TMXTiledMap::lastError().rfind("TMX: ", 0), 0u);
  }
  EXPECT_FALSE(TMXTiledMap::create("no/such/map.tmx"));
  EXPECT_NE(TMXTiledMap::lastError().find("cannot read map file"), std::string::npos);
}

TEST_F(TMXTiledMapTest, TilesBeyondTheTilesetPictureDrawNothing) {
  // The tileset claims 100 tiles in 50 columns; its picture holds three in one row.
  RefPtr<TMXTiledMap> map = load(mapXml(layer(" encoding=\"csv\"", "1,60,0,0"),
                                        "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\" "
                                        "tilecount=\"100\" columns=\"50\"><image source=\"t.png\"/></tileset>"));
  // Id 60 is within the declared 100, so the map loads. It is tile 59 counted from zero: column 9
  // of row 1, at (36, 4) in a picture that is just 12 × 4. Its cell must stay fully transparent.
  ASSERT_TRUE(map);
  const Image& img = map->getLayer("ground")->getTexture()->getImage();
  EXPECT_TRUE(test::near(img.pixel(1, 1), test::kRed));
  EXPECT_EQ(img.pixel(5, 1), 0u);
}

// Every flip, opaque and half-transparent tiles, and tiles twice as tall as the map's cells (so
// each overlaps the row above and is blended over it), against a plain per-pixel composition.
TEST_F(TMXTiledMapTest, ComposedLayerHasEveryPixelOfItsFlippedAndBlendedTiles) {
  // Two 4 × 8 tiles with a different colour in every pixel: 1 opaque, 2 half transparent.
  Image sheet = Image::make(8, 8);
  // The largest values are 220, 215 and 147, so no channel wraps around. Different colours in
  // neighbouring pixels make a wrong flip or a shift by one pixel visible.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      sheet.setPixel(x, y, premultipliedArgb(uint8_t(x * 30 + 10), uint8_t(y * 30 + 5), uint8_t(x * y * 3),
                                             x < 4 ? 255 : 128));
  ASSERT_TRUE(folder.writePng("tall.png", sheet));
  const uint32_t H = TMX_FLIP_HORIZONTAL, V = TMX_FLIP_VERTICAL, D = TMX_FLIP_DIAGONAL;
  // The list has all eight combinations of the three flip bits, spread over the two tiles, and two
  // empty cells as holes.
  const std::vector<uint32_t> gids = {1, 2 | H, 0, 1 | V,  2 | H | V, 1 | D, 2 | D | H, 1 | H,
                                      2, 0,     1 | H | V, 2 | V, 1,   2 | D | V, 1 | D | H | V, 2 | H};
  std::string csv;
  for (uint32_t g : gids) csv += (csv.empty() ? "" : ",") + std::to_string(g);
  const std::string xml =
      "<?xml version=\"1.0\"?><map version=\"1.10\" orientation=\"orthogonal\" width=\"4\" height=\"4\" "
      "tilewidth=\"4\" tileheight=\"4\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"8\" "
      "tilecount=\"2\" columns=\"2\"><image source=\"tall.png\"/></tileset><layer name=\"ground\" width=\"4\" "
      "height=\"4\"><data encoding=\"csv\">" + csv + "</data></layer></map>";
  RefPtr<TMXTiledMap> map = load(xml);
  ASSERT_TRUE(map);
  const Image& img = map->getLayer("ground")->getTexture()->getImage();
  // The tall tiles of the top row reach 4 pixels above the layer; the picture takes them in.
  ASSERT_EQ(img.width, 16);
  // Four rows of 4 px plus the 4 px overhang make 20. The width stays 16 because the diagonal
  // tiles, drawn 8 px wide, stand in columns 1 and 2, and the furthest ends at 2 × 4 + 8 = 16.
  ASSERT_EQ(img.height, 20);

  Image expected = Image::make(16, 20);
  // Cells are laid down row by row from the top left, later ones over earlier ones. The order
  // matters where tiles overlap, since blending half-transparent pixels the other way round gives
  // other colours.
  for (size_t i = 0; i < gids.size(); ++i) {
    const uint32_t raw = gids[i], gid = raw & TMX_GID_MASK;
    if (gid == 0) continue;
    const bool d = raw & D;
    const int w = d ? 8 : 4, h = d ? 4 : 8;  // as drawn on the map
    // A tile stands on the bottom edge of its cell and grows upwards; the final 4 moves everything
    // down by the overhang. An upright tile in the top row starts at 4 - 8 + 4 = 0, and the
    // diagonal one at index 5 starts at 8 - 4 + 4 = 8.
    const int left = int(i % 4) * 4, top = int(i / 4 + 1) * 4 - h + 4;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Goes backwards from the drawn pixel to its source: the mirror flips are undone first, in
        // the drawn size, and the diagonal swap of axes after them. With D and H the drawn corner
        // (0, 0) gives u 7 and v 0, which is source pixel (0, 7): the bottom-left corner moves to
        // the top left, a quarter turn clockwise.
        const int u = (raw & H) ? w - 1 - x : x, v = (raw & V) ? h - 1 - y : y;
        const uint32_t src = sheet.pixel(int(gid - 1) * 4 + (d ? v : u), d ? u : v);
        const uint32_t dst = expected.pixel(left + x, top + y);
        const uint32_t a = src >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          // Colours are premultiplied, so the source is added as it is and what lies below is
          // scaled by the remaining alpha, rounded to nearest. For alpha 128 over an opaque pixel
          // this gives 128 + (255 × 127 + 127) / 255 = 128 + 127 = 255, opaque again.
          const uint32_t c = ((src >> shift) & 0xff) + (((dst >> shift) & 0xff) * (255 - a) + 127) / 255;
          // The limit keeps a sum above 255 from carrying into the neighbouring channel.
          out |= std::min(c, 255u) << shift;
        }
        expected.setPixel(left + x, top + y, out);
      }
  }
  // The match must be exact, with no tolerance, so the layer's blending has to round just as
  // above. The fatal check stops at the first wrong pixel instead of reporting up to 320 of them.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(img.pixel(x, y), expected.pixel(x, y)) << "pixel " << x << ", " << y;
}

// A zooming layer whose tiles, pre-scaled, would not fit the renderer's budget for moving
// pictures (one frame's bytes: here a 20 × 20 frame against three 16 × 16 tiles) is drawn
// whole and exactly, never with holes.
// A moving layer's cell that reaches into the frame from beyond its left or top edge shows the
// part of its tile that lies on the frame: gid 3 is red on its left half and green on its right,
// and the layer's first column starts 30 of its 40 pixels left of the frame (its first row as
// far above it), so the frame's top-left pixels show that tile's green right part.
TEST_F(TMXTiledMapTest, MovingCellsCutByTheFrameEdgeShowTheirTilesPartOnTheFrame) {
  RefPtr<TMXTiledMap> map = load(mapXml(layer(" encoding=\"csv\"", "3,3,3,3")));
  ASSERT_TRUE(map);
  CairoRenderer renderer;
  Image frame;
  map->setScale(10.f);
  map->setPosition(-29.6f, 9.6f);  // the layer's 80 rows reach 29.6 above the frame's top
  renderer.render(map.get(), Viewport::pixels(60, 60), frame);
  map->setPosition(-30.2f, 10.2f);
  renderer.render(map.get(), Viewport::pixels(60, 60), frame);
  ASSERT_GT(renderer.lastStats().prescaledDraws, 0) << "the layer was drawn from its tiles";
  for (const int at : {0, 3, 6})
    EXPECT_TRUE(test::near(frame.pixel(at, at), test::kGreen)) << at << ": " << std::hex << frame.pixel(at, at);
  EXPECT_TRUE(test::near(frame.pixel(15, 5), test::kRed));  // the next cell's left half
}

TEST_F(TMXTiledMapTest, ZoomingLayerWhoseTilesDoNotFitIsDrawnWhole) {
  RefPtr<TMXTiledMap> map = load(mapXml(layer(" encoding=\"csv\"", "1,2,3,1")));
  ASSERT_TRUE(map);
  ASSERT_EQ(map->getLayer("ground")->getTileGrid().tiles.size(), 3u);
  CairoRenderer renderer;
  Image frame;
  // At 4.9× the three tiles take more than the pre-scaled pictures' budget (three frames).
  map->setScale(4.8f);
  renderer.render(map.get(), Viewport::pixels(20, 20), frame);
  map->setScale(4.9f);
  renderer.render(map.get(), Viewport::pixels(20, 20), frame);
  EXPECT_EQ(renderer.lastStats().prescaledDraws, 0);
  CairoRenderer fresh;
  Image exact;
  fresh.render(map.get(), Viewport::pixels(20, 20), exact);
  // The GL renderer draws the layer cell by cell: at 4.9× a texel spans five pixels, and the
  // blend across each cell edge that the whole picture has (about five pixel columns and rows
  // of this 20-pixel frame) is a hard edge there.
  vktest::expectGlAgrees(map.get(), Viewport::pixels(20, 20), exact, Color4B(0, 0, 0, 255), {12, 0.30});
  EXPECT_LE(vktest::maxChannelDifference(frame, exact), 2);
}

#if VK_GL
// The GL renderer draws a tile layer as one quad whose pixels look their cell's tile up: one
// draw call, and after the first frame only that quad is sent while the layer stays as it is,
// moved or not. An empty cell shows what lies under the layer, and a faded layer fades every cell.
TEST_F(TMXTiledMapTest, GlDrawsALayerInOneCallAndSendsItOnce) {
  std::string error;
  std::unique_ptr<GlOffscreen> gl = GlOffscreen::create(error);
  if (!gl) GTEST_SKIP() << "no GL here: " << error;
  RefPtr<TMXTiledMap> map = load(mapXml(layer(" encoding=\"csv\"", "1,0,3,2")));
  ASSERT_TRUE(map);
  Image frame;
  gl->render(map.get(), Viewport::pixels(8, 8), frame, Color4B(0, 0, 0, 255));
  const GlRenderer::Stats first = gl->renderer().lastStats();
  EXPECT_EQ(first.drawCalls, 1);
  EXPECT_GT(first.textureBytes, 0u);
  EXPECT_EQ(frame.pixel(1, 1), test::kRed);
  EXPECT_EQ(frame.pixel(6, 1), 0xff000000u) << "the empty cell shows the background";
  EXPECT_EQ(frame.pixel(1, 6), test::kRed);
  EXPECT_EQ(frame.pixel(3, 6), test::kGreen) << "each cell keeps to its own tile";
  EXPECT_EQ(frame.pixel(4, 6), test::kBlue);
  map->setPosition(0.5f, 0.25f);
  gl->render(map.get(), Viewport::pixels(8, 8), frame, Color4B(0, 0, 0, 255));
  EXPECT_EQ(gl->renderer().lastStats().drawCalls, 1);
  EXPECT_EQ(gl->renderer().lastStats().textureBytes, 0u);
  EXPECT_LE(gl->renderer().lastStats().vertexBytes, 4u * 36 + 6 * 2) << "the quad's four vertices, nothing more";

  // Faded and enlarged at a fraction of a pixel (cells 10.4 px, from (1.3, -0.1) of the
  // frame): every cell's tile at half, the empty one still the background.
  map->getLayer("ground")->setOpacity(128);
  map->setScale(2.6f);
  map->setPosition(1.3f, -0.7f);
  gl->render(map.get(), Viewport::pixels(24, 20), frame, Color4B(0, 0, 0, 255));
  EXPECT_TRUE(test::near(frame.pixel(5, 5), 0xff800000u, 2));
  EXPECT_EQ(frame.pixel(16, 5), 0xff000000u);
  EXPECT_TRUE(test::near(frame.pixel(3, 15), 0xff800000u, 2));
  EXPECT_TRUE(test::near(frame.pixel(9, 15), 0xff008000u, 2));
  EXPECT_TRUE(test::near(frame.pixel(16, 15), 0xff000080u, 2));
}
#endif

TEST_F(TMXTiledMapTest, InflateBombIsRefusedAtTheExpectedSize) {
  // 64 MiB of zeros squeezed into about 64 KiB, declared as a 2 × 2 layer.
  const std::vector<uint8_t> bomb = deflateBytes(std::vector<uint8_t>(size_t(64) << 20, 0), 31);
  // Checks the test's own input: the stream must really be small for its expansion to mean
  // something.
  ASSERT_LT(bomb.size(), size_t(100) << 10);
  RefPtr<TMXTiledMap> map =
      TMXTiledMap::createWithXML(mapXml(layer(" encoding=\"base64\" compression=\"gzip\"", base64(bomb))), folder.path());
  EXPECT_FALSE(map);
  // The exact message shows that inflating stopped at the 16 bytes of a 2 × 2 layer, and that the
  // stream was not refused for some other reason, such as being corrupt.
  EXPECT_NE(TMXTiledMap::lastError().find("inflates beyond the expected 16 bytes"), std::string::npos)
      << TMXTiledMap::lastError();
}

TEST(TmxInflateTest, OutputUpToTheCapPassesOneByteMoreDoesNot) {
  const std::vector<uint8_t> data(1000, 7);
  const std::vector<uint8_t> packed = deflateBytes(data, 15);
  std::vector<uint8_t> out;
  // Starts as true so that the false expected after the first call proves that the function sets
  // it on success too.
  bool tooLarge = true;
  EXPECT_TRUE(tmxInflate(packed, 15, 1000, out, tooLarge));
  EXPECT_FALSE(tooLarge);
  EXPECT_EQ(out, data);
  // The cap is inclusive: 1000 bytes pass a cap of 1000 and fail one of 999. The flag tells this
  // failure apart from a malformed stream, where it must go back to false.
  EXPECT_FALSE(tmxInflate(packed, 15, 999, out, tooLarge));
  EXPECT_TRUE(tooLarge);
  EXPECT_FALSE(tmxInflate(packed, 31, 1000, out, tooLarge)) << "a zlib stream is not a gzip stream";
  EXPECT_FALSE(tooLarge);
}

TEST(TmxBase64Test, AcceptsPaddedUnpaddedAndWrappedTextOnly) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  // Three letters hold 18 bits, enough for two bytes, so the padding may be missing; a single
  // letter holds six bits and cannot make a byte. Too much padding, letters after padding and the
  // '-' of the URL alphabet are refused.
  const Case cases[] = {
      {"QUJD", true, {'A', 'B', 'C'}}, {"QUI=", true, {'A', 'B'}},  {"QUI", true, {'A', 'B'}},
      {" Q U\nI= ", true, {'A', 'B'}}, {"QQ==", true, {'A'}},       {"Q", false, {}},
      {"QQ===", false, {}},            {"QQ=A", false, {}},         {"QU-D", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(tmxDecodeBase64(c.text, out), c.ok) << c.text;
    // The bytes are compared only for accepted text; what the output holds after a refusal is left
    // open.
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
}

}  // namespace
}  // namespace engine
