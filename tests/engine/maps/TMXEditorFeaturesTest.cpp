// Maps saved with what the editor offers beyond plain tile layers: a tileset's transparent
// colour and tile offset, group folders, object templates, tile objects, image layers and JPEG
// pictures. One row per feature: the values the loader gives and, for what is drawn, the
// pixels the real renderer draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/render/CairoRenderer.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/RendererComparison.h"

namespace engine {
namespace {

using test::kBlack;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::near;

// Opaque magenta as 0xAARRGGBB; without the alpha byte it is the ff00ff that the first row of the
// feature table names as its transparent colour.
constexpr uint32_t kMagenta = 0xffff00ffu;

// The map is 4 × 4 cells of 4 px, drawn into a 16 × 16 frame over black.
std::string mapXml(const std::string& body, const std::string& tilesets) {
  // The parameters come in the opposite order to the output: the body is the first argument, but
  // the tilesets are written ahead of it. Layers keep the order they have in the body, which the
  // z-order checks below rely on.
  return "<?xml version=\"1.0\"?><map version=\"1.10\" orientation=\"orthogonal\" width=\"4\" height=\"4\" "
         "tilewidth=\"4\" tileheight=\"4\" infinite=\"0\">" + tilesets + body + "</map>";
}

// Tiles: 1 red, 2 blue, 3 red with a magenta middle (the colour key's target).
const char* kTileset =
    "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\" tilecount=\"3\" columns=\"3\">"
    "<image source=\"t.png\"/></tileset>";

// A 4 × 4 layer whose first cells hold `gids` (comma-separated, row by row from the top) and
// the rest nothing.
std::string oneTile(const std::string& gids, const std::string& attrs = "", const std::string& name = "g") {
  // The cells given are the commas plus one, and zeros fill up to the 16 a 4 × 4 layer needs:
  // "0,1" has one comma, so 14 zeros follow. Longer lists are not cut, and an empty string counts
  // as one cell, so pass at least "0". The attributes go straight after a closing quote and must
  // therefore start with a space.
  std::string csv = gids;
  for (size_t n = size_t(std::count(gids.begin(), gids.end(), ',')) + 1; n < 16; ++n) csv += ",0";
  return "<layer name=\"" + name + "\" width=\"4\" height=\"4\"" + attrs + "><data encoding=\"csv\">" + csv +
         "</data></layer>";
}

// Tile 3 covers x 8 to 11, and the magenta square at (9, 1) leaves a one-pixel red rim around it.
// Within that tile (1, 1) is therefore magenta and (0, 0) red, the two pixels the colour key row
// looks at.
Image tilesetPicture() {
  Image img = test::solid(12, 4, kRed);
  test::paint(img, 4, 0, 4, 4, kBlue);
  test::paint(img, 9, 1, 2, 2, kMagenta);
  return img;
}

// One row of the table below. A row that needs no files beyond those of SetUp leaves the list
// empty. The scratch folder is shared by all rows and not emptied between them, so a file written
// for one row is still there for the later ones.
struct FeatureCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // written into the map's folder
  std::string xml;
  // Checks the loaded map and the frame it draws (16 × 16, y down).
  std::function<void(TMXTiledMap&, const Image&)> check;
};

// Puts the pictures that the maps name by bare file name into a scratch folder, which the tests
// then hand to the loader as the folder to resolve them in.
class TMXEditorFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.writePng("t.png", tilesetPicture()));
    // The encoder gives bytes while the folder writes a string, hence the copy. JPEG is lossy, so
    // the checks on this green allow a difference of 12 where the PNG colours use the default
    // tolerance.
    const std::vector<uint8_t> jpeg = testing_support::jpegBytes(test::solid(12, 4, kGreen));
    ASSERT_TRUE(folder.write("green.jpg", std::string(jpeg.begin(), jpeg.end())));
    ASSERT_TRUE(folder.writePng("sky.png", test::solid(4, 2, kBlue)));
  }
  test::ScratchFolder folder;
};

// The gid here counts from the template's own firstgid, not the map's: 2 with firstgid 1 is the
// tile with id 1 in doors.tsx. The two properties let a test override one and see the other stay.
const char* kDoorTemplate =
    "<?xml version=\"1.0\"?><template><tileset firstgid=\"1\" source=\"doors.tsx\"/>"
    "<object name=\"door\" type=\"portal\" gid=\"2\" width=\"8\" height=\"4\"><properties>"
    "<property name=\"leads\" value=\"cellar\"/><property name=\"locked\" type=\"bool\" value=\"true\"/>"
    "</properties></object></template>";
// Tile ids count from 0 within the tileset. One tile states its kind as type and the other as
// class, so that both spellings are covered.
const char* kDoorTileset =
    "<?xml version=\"1.0\"?><tileset name=\"doors\" tilewidth=\"4\" tileheight=\"4\" tilecount=\"3\" columns=\"3\">"
    "<image source=\"t.png\"/><tile id=\"1\" type=\"wooden\"/><tile id=\"2\" class=\"iron\"/></tileset>";

// Each row's check is a lambda returning void, so an ASSERT failing inside it ends only that check
// and the loop goes on to the next row. An ASSERT failing in the loop itself, such as a map that
// does not load, ends the whole test.
TEST_F(TMXEditorFeaturesTest, EachFeatureLoadsAndDrawsAsTheEditorShowsIt) {
  const FeatureCase cases[] = {
      {"transparent colour of a tileset picture",
       {},
       mapXml(oneTile("3"), "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\" tilecount=\"3\" "
                            "columns=\"3\"><image source=\"t.png\" trans=\"ff00ff\"/></tileset>"),
       [](TMXTiledMap& map, const Image& frame) {
         EXPECT_TRUE(map.getTilesets()[0].hasTransparentColor);
         // The key is applied when the layer's picture is composed: the pixel there is fully
         // transparent with no colour left in it, not merely hidden when drawn.
         EXPECT_EQ(map.getLayer("g")->getTexture()->getImage().pixel(1, 1), 0u) << "keyed out";
         EXPECT_TRUE(near(frame.pixel(1, 1), kBlack)) << "the background shows through";
         EXPECT_TRUE(near(frame.pixel(0, 0), kRed)) << "the rest of the tile stays";
       }},
      {"tile offset moves every tile of its tileset",
       {},
       mapXml(oneTile("2", "", "g") + oneTile("0,1", "", "h"),
              "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\" tilecount=\"3\" columns=\"3\">"
              "<tileoffset x=\"4\" y=\"8\"/><image source=\"t.png\"/></tileset>"),
       [](TMXTiledMap& map, const Image& frame) {
         // The offsets are kept as the file writes them, with y pointing down; turning them upward
         // is left to the drawing.
         EXPECT_EQ(map.getTilesets()[0].tileOffsetX, 4);
         EXPECT_EQ(map.getTilesets()[0].tileOffsetY, 8);
         // Cell (0, 0) moved right 4 and down 8 in the file's y-down terms.
         EXPECT_TRUE(near(frame.pixel(5, 9), kBlue));
         // The tile's own cell must be empty, or the tile was drawn at both places or not moved at
         // all.
         EXPECT_TRUE(near(frame.pixel(1, 1), kBlack));
         // Cell (1, 0) of layer h moved to (8, 8)..(12, 12).
         EXPECT_TRUE(near(frame.pixel(9, 9), kRed));
       }},
      {"a negative tile offset reaches past the layer's top edge",
       {},
       mapXml(oneTile("0,0,0,0,1"), "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\" "
                                    "tilecount=\"3\" columns=\"3\"><tileoffset x=\"0\" y=\"-6\"/>"
                                    "<image source=\"t.png\"/></tileset>"),
       [](TMXTiledMap& map, const Image& frame) {
         // The tile of row 1 is drawn from y = 4 - 6 = -2: its top two rows lie above the map.
         EXPECT_EQ(map.getLayer("g")->getPictureRect(), Rect(0, 0, 16, 18));
         // The tile spans y -2 to 1, so its lower two rows land on frame rows 0 and 1, and row 2
         // is already below it. The picture's 18 rows are the layer's 16 plus those two above;
         // with y up its rectangle still starts at 0.
         EXPECT_TRUE(near(frame.pixel(1, 0), kRed));
         EXPECT_TRUE(near(frame.pixel(1, 1), kRed));
         EXPECT_TRUE(near(frame.pixel(1, 2), kBlack));
       }},
      {"group offset, opacity, visibility and tint cascade, nested groups too",
       {},
       mapXml("<group name=\"outer\" offsetx=\"4\" offsety=\"4\" opacity=\"0.5\">"
              "<group name=\"inner\" offsetx=\"4\" tintcolor=\"#00ff00\">" +
                  oneTile("1", " opacity=\"0.5\"") +
                  "<objectgroup name=\"marks\" offsety=\"1\"><object name=\"m\" x=\"1\" y=\"2\" width=\"2\" "
                  "height=\"2\"/></objectgroup></group>"
                  "<group name=\"hidden\" visible=\"0\">" + oneTile("2", "", "off") + "</group></group>",
              kTileset),
       [](TMXTiledMap& map, const Image& frame) {
         TMXLayer* g = map.getLayer("g");
         // Both groups give 4 along x, but only the outer one gives 4 along y. The layer has no
         // offset of its own.
         EXPECT_EQ(g->getPosition(), Vec2(8, -4)) << "offsets add up, y turned upward once";
         // Only the outer group and the layer state an opacity: 0.25 × 255 = 63.75, rounded to 64.
         EXPECT_EQ(g->getOpacity(), 64) << "0.5 × 0.5";
         EXPECT_EQ(g->getColor(), Color3B(0, 255, 0));
         EXPECT_FALSE(map.getLayer("off")->isVisible());
         TMXObjectGroup* marks = map.getObjectGroup("marks");
         ASSERT_NE(marks, nullptr);
         // This object group sets no opacity itself, so it has just the outer group's half, unlike
         // the tile layer next to it.
         EXPECT_FLOAT_EQ(marks->getOpacity(), 0.5f);
         EXPECT_EQ(marks->getTintColor(), Color3B(0, 255, 0));
         const ValueMap& m = marks->getObjects()[0].asValueMap();
         // For objects the offsets are added into the coordinates: x is 1 + 4 + 4 = 9. Down the
         // file's y axis the offset is the outer group's 4 plus the group's own 1, so y is 16 - 7
         // - 2 = 7, the lower-left corner with y up.
         EXPECT_FLOAT_EQ(floatForKey(m, "x"), 9.f);
         EXPECT_FLOAT_EQ(floatForKey(m, "y"), 16.f - (2 + 5) - 2);
         // Red tinted green is black: a quarter-opaque black over black. What matters is that
         // nothing red or blue shows anywhere.
         for (int y = 0; y < 16; ++y)
           for (int x = 0; x < 16; ++x) ASSERT_TRUE(near(frame.pixel(x, y), kBlack)) << x << "," << y;
       }},
      {"group opacity fades the tiles' colour",
       {},
       mapXml("<group opacity=\"0.5\">" + oneTile("1") + "</group>", kTileset),
       [](TMXTiledMap&, const Image& frame) { EXPECT_TRUE(near(frame.pixel(1, 1), 0xff800000u)); }},
      {"objects from a template, their own attributes and properties over it",
       {{"doors.tx", kDoorTemplate}, {"doors.tsx", kDoorTileset}},
       mapXml("<objectgroup name=\"o\"><object id=\"5\" template=\"doors.tx\" x=\"4\" y=\"8\">"
              "<properties><property name=\"leads\" value=\"attic\"/></properties></object>"
              "<object id=\"6\" template=\"doors.tx\" name=\"back\" type=\"exit\" width=\"4\" x=\"0\" y=\"4\"/>"
              "<object id=\"7\" template=\"missing.tx\" x=\"0\" y=\"0\"/>"
              "<object id=\"8\" name=\"plain\" x=\"0\" y=\"0\"/></objectgroup>",
              kTileset),
       [](TMXTiledMap& map, const Image&) {
         const ValueVector& objects = map.getObjectGroup("o")->getObjects();
         // Objects 5, 6 and 8 remain. The unreadable template of object 7 costs that object alone,
         // not the group or the map.
         ASSERT_EQ(objects.size(), 3u) << "the object whose template cannot be read is left out";
         const ValueMap& door = objects[0].asValueMap();
         EXPECT_EQ(intForKey(door, "id"), 5);
         EXPECT_EQ(stringForKey(door, "name"), "door");
         EXPECT_EQ(stringForKey(door, "type"), "portal");
         EXPECT_FLOAT_EQ(floatForKey(door, "width"), 8.f);
         EXPECT_FLOAT_EQ(floatForKey(door, "x"), 4.f);
         EXPECT_FLOAT_EQ(floatForKey(door, "y"), 8.f) << "a tile object: 16 - 8, anchored at its bottom";
         // Properties merge by name: the object replaces "leads", and "locked", which it does not
         // mention, still comes from the template.
         EXPECT_EQ(stringForKey(door, "leads"), "attic");
         EXPECT_TRUE(boolForKey(door, "locked"));
         // The template's tileset is not in the map: it joins after the map's three tiles.
         ASSERT_EQ(map.getTilesets().size(), 2u);
         // Tiles 1 to 3 are taken, so the next free id is 4. Two objects use this template, yet
         // its tileset is added once.
         EXPECT_EQ(map.getTilesets()[1].firstGid, 4u);
         // The gid is moved from the template's numbering to the map's: 2 - 1 + 4 = 5.
         EXPECT_EQ(uint32_t(intForKey(door, "gid")), 5u) << "template gid 2 of firstgid 1 is map gid 5";
         const ValueMap& back = objects[1].asValueMap();
         EXPECT_EQ(stringForKey(back, "name"), "back");
         EXPECT_EQ(stringForKey(back, "type"), "exit");
         // The width is the object's own 4 in place of the template's 8, while the height it
         // leaves out is the template's.
         EXPECT_FLOAT_EQ(floatForKey(back, "width"), 4.f);
         EXPECT_FLOAT_EQ(floatForKey(back, "height"), 4.f);
         EXPECT_EQ(stringForKey(back, "leads"), "cellar");
         ASSERT_EQ(map.getWarnings().size(), 1u);
         // The message holds the template's path, which depends on where the scratch folder lies,
         // so the text before it and the file name at its end are looked for separately.
         EXPECT_NE(map.getWarnings()[0].find("cannot read template '"), std::string::npos) << map.getWarnings()[0];
         EXPECT_NE(map.getWarnings()[0].find("missing.tx'"), std::string::npos) << map.getWarnings()[0];
       }},
      {"tile objects keep their gid with flips and take their tile's type",
       {{"doors.tsx", kDoorTileset}},
       mapXml("<objectgroup name=\"o\"><object name=\"a\" gid=\"2147483653\" x=\"0\" y=\"4\" width=\"4\" "
              "height=\"4\"/><object name=\"b\" gid=\"6\" x=\"0\" y=\"4\"/>"
              "<object name=\"c\" type=\"own\" gid=\"5\" x=\"0\" y=\"4\"/><object name=\"d\" x=\"0\" y=\"0\"/>"
              "</objectgroup>",
              std::string(kTileset) + "<tileset firstgid=\"4\" source=\"doors.tsx\"/>"),
       [](TMXTiledMap& map, const Image&) {
         TMXObjectGroup* o = map.getObjectGroup("o");
         // 2147483653 is the horizontal flip bit 0x80000000 plus gid 5. That bit is the top one of
         // 32, so the stored integer is compared as unsigned.
         EXPECT_EQ(uint32_t(intForKey(o->getObject("a"), "gid")), 0x80000005u);
         // The flip bit has to be masked off before the tile is looked up: 5 - 4 = 1 is the wooden
         // tile. For object b, 6 - 4 = 2 is the iron one.
         EXPECT_EQ(stringForKey(o->getObject("a"), "type"), "wooden") << "tile 1 of the doors";
         EXPECT_EQ(stringForKey(o->getObject("b"), "type"), "iron") << "saved as class";
         EXPECT_EQ(stringForKey(o->getObject("c"), "type"), "own") << "the object's own type wins";
         // An object that is no tile has no gid key at all, rather than a gid of 0, so the key's
         // presence tells the two kinds apart.
         EXPECT_EQ(o->getObject("d").count("gid"), 0u);
       }},
      {"image layer with offset and opacity, drawn in file order between tile layers",
       {},
       mapXml(oneTile("1", "", "below") +
                  "<imagelayer name=\"sky\" offsetx=\"0\" offsety=\"2\" opacity=\"0.5\"><image source=\"sky.png\" "
                  "width=\"4\" height=\"2\"/><properties><property name=\"p\" value=\"v\"/></properties>"
                  "</imagelayer>" + oneTile("0,0,0,2", "", "above"),
              kTileset),
       [](TMXTiledMap& map, const Image& frame) {
         TMXImageLayer* sky = map.getImageLayer("sky");
         ASSERT_NE(sky, nullptr);
         // Image layers and tile layers share one count in file order: "below" is 0, the picture 1
         // and "above" 2.
         EXPECT_EQ(sky->getLocalZOrder(), 1);
         EXPECT_EQ(map.getLayer("above")->getLocalZOrder(), 2);
         EXPECT_EQ(sky->getProperty("p").asString(), "v");
         // The position is the picture's lower-left corner with y up: 16 - 2 for the offset - 2
         // for its height = 12. In the frame it covers rows 2 and 3, so row 0 still shows plain
         // red.
         EXPECT_EQ(sky->getPosition(), Vec2(0, 12));
         EXPECT_EQ(sky->getContentSize(), Size(4, 2));
         EXPECT_TRUE(near(frame.pixel(1, 0), kRed)) << "above the picture";
         EXPECT_TRUE(near(frame.pixel(1, 2), 0xff800080u)) << "half blue over red";
         EXPECT_TRUE(near(frame.pixel(13, 1), kBlue)) << "the tile layer after it draws on top";
       }},
      {"image layer repeated along x, with a colour key, in JPEG",
       {},
       mapXml("<imagelayer name=\"band\" offsetx=\"6\" offsety=\"4\" repeatx=\"1\"><image source=\"green.jpg\"/>"
              "</imagelayer>",
              kTileset),
       [](TMXTiledMap& map, const Image& frame) {
         TMXImageLayer* band = map.getImageLayer("band");
         ASSERT_NE(band, nullptr);
         // The picture is 12 wide and placed at 6, so one copy starts at -6 and the next at 6,
         // ending at 18, past the map's 16: two copies, 24 in all. Nothing repeats along y, so the
         // height stays 4.
         EXPECT_EQ(band->getContentSize(), Size(24, 4)) << "copies from x = -6 on, to past the map";
         // Pixels 5 and 6 lie on either side of the seam between the copies, 0 and 15 at the
         // frame's edges. The band fills rows 4 to 7, and the two checks after this take the rows
         // just outside it.
         for (int x : {0, 5, 6, 15}) EXPECT_TRUE(near(frame.pixel(x, 5), kGreen, 12)) << x;
         EXPECT_TRUE(near(frame.pixel(3, 3), kBlack));
         EXPECT_TRUE(near(frame.pixel(3, 8), kBlack));
       }},
      {"a JPEG tileset picture",
       {},
       mapXml(oneTile("2"), "<tileset firstgid=\"1\" name=\"j\" tilewidth=\"4\" tileheight=\"4\">"
                            "<image source=\"green.jpg\"/></tileset>"),
       [](TMXTiledMap&, const Image& frame) { EXPECT_TRUE(near(frame.pixel(1, 1), kGreen, 12)); }},
      {"an image layer without a picture is left out with a warning",
       {},
       mapXml("<imagelayer name=\"empty\"/>" + oneTile("1"), kTileset),
       [](TMXTiledMap& map, const Image&) {
         EXPECT_EQ(map.getImageLayers().size(), 0u);
         // The layer left out uses up no z-order, so the tile layer after it still gets 0.
         EXPECT_EQ(map.getLayer("g")->getLocalZOrder(), 0);
         ASSERT_EQ(map.getWarnings().size(), 1u);
         EXPECT_NE(map.getWarnings()[0].find("image layer 'empty' has no picture"), std::string::npos);
       }},
  };
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The files must be in place before the map is created, since loading is what reads the
    // templates and tilesets.
    for (const auto& file : c.files) ASSERT_TRUE(folder.write(file.first, file.second));
    RefPtr<TMXTiledMap> map = TMXTiledMap::createWithXML(c.xml, folder.path());
    ASSERT_TRUE(map) << TMXTiledMap::lastError();
    // A new renderer for each row, so no picture cached for an earlier map can take part in this
    // frame.
    CairoRenderer renderer;
    Image frame;
    renderer.render(map.get(), Viewport::pixels(16, 16), frame);
    vktest::expectGlAgrees(map.get(), Viewport::pixels(16, 16), frame);
    c.check(*map, frame);
  }
}

// Two outcomes are told apart. A bad template, tint or transparent colour costs only that feature
// and leaves a warning, while a missing or unreadable image layer picture or an excessive tile
// offset refuses the map. The last two rows hit different limits: 99999999 is refused as an
// offset, whereas 16384 gets past that and fails on the size of the layer's picture.
TEST_F(TMXEditorFeaturesTest, BrokenFeaturesAreRefusedOrLeftOutWithAReason) {
  ASSERT_TRUE(folder.write("bad.tx", "<template><nothing/></template>"));
  // The template itself is well formed here; it is the tileset it names that does not exist, and
  // the message has to name that file.
  ASSERT_TRUE(folder.write("noset.tx", "<template><tileset firstgid=\"1\" source=\"gone.tsx\"/>"
                                       "<object gid=\"1\"/></template>"));
  const struct {
    const char* name;
    std::string xml;
    const char* message;
    bool loads;  // the map loads and the message is a warning; otherwise it is the error
  } cases[] = {
      {"template without an object",
       mapXml("<objectgroup><object template=\"bad.tx\"/></objectgroup>", kTileset), "is not a template file", true},
      {"template whose tileset is missing",
       mapXml("<objectgroup><object template=\"noset.tx\"/></objectgroup>", kTileset), "gone.tsx", true},
      {"tint that is no colour", mapXml(oneTile("1", " tintcolor=\"#12\""), kTileset), "is not a colour", true},
      {"transparent colour that is no colour",
       mapXml(oneTile("1"), "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\">"
                            "<image source=\"t.png\" trans=\"magenta\"/></tileset>"),
       "transparent colour 'magenta'", true},
      {"image layer picture missing",
       mapXml("<imagelayer name=\"x\"><image source=\"gone.png\"/></imagelayer>", kTileset),
       "gone.png' of image layer 'x' cannot be read", false},
      {"image layer picture unreadable",
       mapXml("<imagelayer name=\"x\"><image source=\"t.tx\"/></imagelayer>", kTileset), "not a readable picture",
       false},
      {"tile offset beyond any tile size",
       mapXml(oneTile("1"), "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\">"
                            "<tileoffset x=\"99999999\" y=\"0\"/><image source=\"t.png\"/></tileset>"),
       "tile offset that is too large", false},
      {"tile offsets that make the picture too large",
       mapXml(oneTile("1"), "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\">"
                            "<tileoffset x=\"16384\" y=\"0\"/><image source=\"t.png\"/></tileset>"),
       "with its tiles' offsets and sizes", false},
  };
  // This file exists but holds plain text, which sets the unreadable picture apart from the
  // missing one. It has to be written before the loop loads the row that names it.
  ASSERT_TRUE(folder.write("t.tx", "not a picture"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefPtr<TMXTiledMap> map = TMXTiledMap::createWithXML(c.xml, folder.path());
    ASSERT_EQ(bool(map), c.loads) << TMXTiledMap::lastError();
    // The first warning is taken from a map that loaded and the error from one that did not. A map
    // that loads without any warning gives an empty string, in which the expected message is not
    // found, so the row fails.
    const std::string said = map ? (map->getWarnings().empty() ? "" : map->getWarnings()[0]) : TMXTiledMap::lastError();
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    // Searching backwards from position 0 can match only at the very start, so this asks that
    // warnings and errors alike begin with the prefix.
    EXPECT_EQ(said.rfind("TMX: ", 0), 0u) << said;
  }
}

}  // namespace
}  // namespace engine
