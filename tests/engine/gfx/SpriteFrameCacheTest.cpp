// Sprite sheets: formats 2 and 3, UTF-8 names, rotation and trimming data, and sheets that are
// broken in the ways packers, hand edits and truncated downloads break them.
#include <gtest/gtest.h>

#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "tests/engine/gfx/GfxFixtures.h"

namespace engine {
namespace {

using test::ScratchFolder;

// Both arguments are pasted in as raw XML with no escaping, so a caller can pass well-formed
// entries or deliberately broken ones.
std::string plist(const std::string& frames, const std::string& metadata) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>frames</key><dict>" + frames + "</dict>"
         "<key>metadata</key><dict>" + metadata + "</dict></dict></plist>";
}

// Writes the format as an integer element. A case that needs another element type, or no texture
// name, has to spell out its own metadata.
std::string meta(int format, const std::string& texture) {
  return "<key>format</key><integer>" + std::to_string(format) +
         "</integer><key>textureFileName</key><string>" + texture + "</string>";
}

// The rect, offset and source texts go in verbatim, which lets a test pass something like
// "{{0,0},{4}}". The sourceColorRect is the same for each frame, and no expectation here depends
// on it.
std::string format2Frame(const std::string& name, const std::string& rect, bool rotated,
                         const std::string& offset, const std::string& source) {
  return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
         "</string><key>offset</key><string>" + offset + "</string><key>rotated</key>" +
         (rotated ? "<true/>" : "<false/>") + "<key>sourceColorRect</key><string>{{0,0},{1,1}}</string>"
         "<key>sourceSize</key><string>" + source + "</string></dict>";
}

class SpriteFrameCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both caches are singletons that outlive a test. Frames left by an earlier one would upset
    // the frame counts, and a texture left under the same path could be returned in place of this
    // test's file.
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    // The 64x32 size is the limit the out-of-bounds cases are measured against, and the solid red
    // is what later pixel checks look for. A failure here stops the test body from running.
    ASSERT_TRUE(folder.writePng("ui/sheet.png", test::solid(64, 32, test::kRed)));
  }
  void TearDown() override {
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
  }
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  ScratchFolder folder;
};

TEST_F(SpriteFrameCacheTest, Format2SheetGivesFramesByUtf8Name) {
  // The rect of a rotated frame gives its upright size. The icon's 8x16 at (30,0) therefore covers
  // 16x8 in the texture, up to x=46 and y=8, well inside 64x32.
  ASSERT_TRUE(folder.write(
      "ui/common.plist",
      plist(format2Frame("施肥广场.png", "{{2,4},{20,10}}", false, "{1,-2}", "{24,16}") +
                format2Frame("icon.png", "{{30,0},{8,16}}", true, "{0,0}", "{16,8}"),
            meta(2, "sheet.png"))));
  ASSERT_TRUE(cache->addSpriteFramesWithFile("ui/common.plist"));
  EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("ui/common.plist"));

  SpriteFrame* square = cache->getSpriteFrameByName("施肥广场.png");
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->getRect(), Rect(2, 4, 20, 10));
  EXPECT_FALSE(square->isRotated());
  EXPECT_EQ(square->getOffset(), Vec2(1, -2));
  EXPECT_EQ(square->getOriginalSize(), Size(24, 16));
  EXPECT_EQ(square->getName(), "施肥广场.png");
  // A width of 64 shows that "sheet.png" was looked up beside the plist, in ui/, and that the
  // fixture's picture was really loaded.
  EXPECT_EQ(square->getTexture()->getPixelsWide(), 64);

  SpriteFrame* icon = cache->getSpriteFrameByName("icon.png");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->isRotated());
  // The rect comes back as the sheet states it; width and height are not swapped for a rotated
  // frame.
  EXPECT_EQ(icon->getRect(), Rect(30, 0, 8, 16));
  EXPECT_EQ(cache->getSpriteFrameByName("施肥广场"), nullptr);  // names match byte for byte
}

TEST_F(SpriteFrameCacheTest, Format3SheetReadsItsKeysAndAliases) {
  const std::string frame =
      "<key>开垦_1.png</key><dict>"
      "<key>aliases</key><array><string>land_1.png</string></array>"
      "<key>spriteOffset</key><string>{3,4}</string>"
      "<key>spriteSize</key><string>{10,12}</string>"
      "<key>spriteSourceSize</key><string>{16,20}</string>"
      "<key>textureRect</key><string>{{5,6},{10,12}}</string>"
      "<key>textureRotated</key><true/></dict>";
  // No wrong.png is ever written, so the load succeeds only if realTextureFileName wins over
  // textureFileName. Its path is relative to the sheet's folder: "../ui/sheet.png" from scene/
  // leads to ui/sheet.png.
  ASSERT_TRUE(folder.write("scene/main_scene.plist",
                           plist(frame, "<key>format</key><integer>3</integer>"
                                        "<key>realTextureFileName</key><string>../ui/sheet.png</string>"
                                        "<key>textureFileName</key><string>wrong.png</string>")));
  ASSERT_TRUE(cache->addSpriteFramesWithFile("scene/main_scene.plist"));
  // The alias has to give the same data as the frame's own name.
  for (const char* name : {"开垦_1.png", "land_1.png"}) {
    SpriteFrame* f = cache->getSpriteFrameByName(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->getRect(), Rect(5, 6, 10, 12));
    EXPECT_TRUE(f->isRotated());
    EXPECT_EQ(f->getOffset(), Vec2(3, 4));
    EXPECT_EQ(f->getOriginalSize(), Size(16, 20));
  }
  // Removing by file has to take the aliases along with the names; the count of zero below proves
  // that neither entry stays behind.
  cache->removeSpriteFramesFromFile("scene/main_scene.plist");
  EXPECT_EQ(cache->getSpriteFrameByName("land_1.png"), nullptr);
  EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
}

TEST_F(SpriteFrameCacheTest, SheetWithoutTextureNameUsesItsOwnNameWithPng) {
  // With no texture name in the metadata, ui/sheet.plist falls back to ui/sheet.png, which is the
  // picture SetUp wrote.
  ASSERT_TRUE(folder.write("ui/sheet.plist",
                           plist(format2Frame("a.png", "{{0,0},{4,4}}", false, "{0,0}", "{4,4}"),
                                 "<key>format</key><integer>2</integer>")));
  EXPECT_TRUE(cache->addSpriteFramesWithFile("ui/sheet.plist"));
  EXPECT_NE(cache->getSpriteFrameByName("a.png"), nullptr);
}

struct BrokenSheet {
  const char* label;
  std::string xml;
  // Only a part of the expected message, so the wording around it can change without breaking the
  // case.
  const char* messagePart;
};

TEST_F(SpriteFrameCacheTest, BrokenSheetsFailWithPlistErrorAndAddNothing) {
  const std::string good = format2Frame("good.png", "{{0,0},{4,4}}", false, "{0,0}", "{4,4}");
  // Each case breaks one thing. Two need the 64x32 texture to make sense: a frame at x=60 that is
  // 8 wide ends at 68, past 64; and a 40x8 frame would fit upright, but rotated it takes 8x40, and
  // 40 is more than 32.
  const BrokenSheet cases[] = {
      {"not xml", "<plist><dict><key>frames", "not valid XML"},
      {"empty text", "", "not valid XML"},
      {"no root dict", "<plist/>", "no <plist><dict> root"},
      {"no frames", "<plist><dict><key>metadata</key><dict>" + meta(2, "sheet.png") + "</dict></dict></plist>",
       "no frames dictionary"},
      {"format 1", plist(good, meta(1, "sheet.png")), "unsupported format 1"},
      {"format as text", plist(good, "<key>format</key><string>2</string>"), "not an integer"},
      {"rect too few numbers", plist(good + format2Frame("x.png", "{{0,0},{4}}", false, "{0,0}", "{4,4}"), meta(2, "sheet.png")),
       "frame 'x.png': bad or missing frame"},
      {"rect with words", plist(format2Frame("x.png", "{{0,zero},{4,4}}", false, "{0,0}", "{4,4}"), meta(2, "sheet.png")),
       "bad or missing frame"},
      {"rect with nan", plist(format2Frame("x.png", "{{nan,0},{4,4}}", false, "{0,0}", "{4,4}"), meta(2, "sheet.png")),
       "bad or missing frame"},
      {"negative size", plist(format2Frame("x.png", "{{0,0},{-4,4}}", false, "{0,0}", "{4,4}"), meta(2, "sheet.png")),
       "negative rectangle"},
      {"bad offset", plist(format2Frame("x.png", "{{0,0},{4,4}}", false, "{0}", "{4,4}"), meta(2, "sheet.png")),
       "bad offset"},
      {"frame outside texture", plist(format2Frame("x.png", "{{60,0},{8,8}}", false, "{0,0}", "{8,8}"), meta(2, "sheet.png")),
       "lies outside its texture"},
      {"rotated frame outside texture", plist(format2Frame("x.png", "{{0,0},{40,8}}", true, "{0,0}", "{40,8}"), meta(2, "sheet.png")),
       "lies outside its texture"},
      {"frame without dict", plist("<key>x.png</key><string>oops</string>", meta(2, "sheet.png")), "has no dictionary"},
      {"missing texture", plist(good, meta(2, "absent.png")), "texture 'ui/absent.png' cannot be loaded"},
  };
  // This sheet is loaded before the broken ones, so the loop can tell "added nothing" from
  // "cleared everything".
  ASSERT_TRUE(folder.write("ui/keep.plist",
                           plist(format2Frame("kept.png", "{{0,0},{4,4}}", false, "{0,0}", "{4,4}"),
                                 meta(2, "sheet.png"))));
  ASSERT_TRUE(cache->addSpriteFramesWithFile("ui/keep.plist"));
  for (const BrokenSheet& c : cases) {
    std::string error;
    // The second argument is the folder texture names are resolved against, which is why the last
    // case reports 'ui/absent.png'.
    EXPECT_FALSE(cache->loadSpriteSheetFromText(c.xml, "ui", &error)) << c.label;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(error.rfind("PLIST: ", 0), 0u) << c.label << ": " << error;
    EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.label << ": " << error;
    // In the case with too few numbers a valid good.png stands next to the bad x.png. One bad
    // frame must reject the whole sheet, not just itself.
    EXPECT_EQ(cache->getSpriteFrameByName("good.png"), nullptr) << c.label;
    // The single frame is kept.png from the sheet loaded before the loop.
    EXPECT_EQ(cache->getSpriteFrameCount(), 1u) << c.label;
  }
  EXPECT_NE(cache->getSpriteFrameByName("kept.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, MissingSheetFileFails) {
  EXPECT_FALSE(cache->addSpriteFramesWithFile("ui/none.plist"));
  EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("ui/none.plist"));
}

TEST_F(SpriteFrameCacheTest, TextureCacheRefusesWhatIsNotPngAndKeepsKeyParts) {
  TextureCache* textures = TextureCache::getInstance();
  ASSERT_TRUE(folder.write("enc.png", "\x01\x02encrypted bytes that are no PNG"));
  // The length is given because the text holds NUL bytes, which would otherwise cut it short. The
  // eight-byte PNG signature gets the file recognised as a PNG, and the two bytes after it are too
  // few to decode, so the error differs from that of enc.png.
  ASSERT_TRUE(folder.write("short.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)));
  EXPECT_EQ(textures->addImage("enc.png"), nullptr);
  EXPECT_NE(textures->lastError().find("not a PNG, JPEG or WebP"), std::string::npos);
  EXPECT_EQ(textures->addImage("short.png"), nullptr);
  EXPECT_NE(textures->lastError().find("cannot decode"), std::string::npos);
  EXPECT_EQ(textures->addImage("nothing.png"), nullptr);
  EXPECT_NE(textures->lastError().find("not found"), std::string::npos);

  Texture2D* sheet = textures->addImage("ui/sheet.png");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(textures->addImage("ui/sheet.png"), sheet);  // loaded once
  EXPECT_EQ(sheet->getImage().pixel(10, 10), test::kRed);

  // The warning about a late key goes to stderr, so the capture has to begin before the first key
  // part is set. ui/sheet.png, loaded above, is what makes these calls late.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i) textures->setTextureKeyPart(i, 0x1000u + i);
  // Valid indices are 0 to 3. Writes just past either end must leave the four parts as they were,
  // which the comparison below confirms.
  textures->setTextureKeyPart(4, 99);
  textures->setTextureKeyPart(-1, 99);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(textures->getTextureKey(), (std::array<uint32_t, 4>{0x1000u, 0x1001u, 0x1002u, 0x1003u}));
  // A key set after a load is told: it cannot apply to what was read before it.
  EXPECT_NE(log.find("TEXTURE: key part 0 set after textures were loaded"), std::string::npos) << log;
  EXPECT_EQ(textures->addImage("ui/sheet.png"), sheet);  // plain PNG still loads with a key set
  // The cache outlives this test and TearDown only removes textures, so the key parts are put back
  // to zero here.
  for (int i = 0; i < 4; ++i) textures->setTextureKeyPart(i, 0);
}

// A prefetched picture loads as one decoded on the spot: the same pixels, and the same refusal
// and message for a file that is no picture or a broken one.
TEST_F(SpriteFrameCacheTest, PrefetchedTexturesLoadAsTheFileDecodedOnTheSpot) {
  TextureCache* textures = TextureCache::getInstance();
  Image picture = test::solid(40, 24, test::kBlue);
  // One odd pixel in a plain picture, with four different bytes, makes a shifted row or swapped
  // channel show up in the comparison.
  picture.setPixel(3, 5, 0x80402010u);
  ASSERT_TRUE(folder.writePng("pic.png", picture));
  ASSERT_TRUE(folder.write("enc.png", "\x01\x02encrypted bytes that are no PNG"));
  ASSERT_TRUE(folder.write("short.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)));
  // One good picture, one file of no known type, one truncated PNG and one name that is never
  // written.
  for (const char* name : {"pic.png", "enc.png", "short.png", "nothing.png"}) {
    Texture2D* direct = textures->addImage(name);
    const std::string directError = textures->lastError();
    // The pixels are copied, since the texture is dropped from the cache on the next line. From
    // there on direct is only compared with null, never dereferenced.
    const Image directPixels = direct ? direct->getImage() : Image();
    // Without this the direct load would still be cached, and the second addImage would not
    // exercise the prefetched path.
    textures->removeAllTextures();
    textures->prefetch(name);
    textures->prefetch(name);  // a second prefetch of a pending file starts nothing more
    Texture2D* fetched = textures->addImage(name);
    EXPECT_EQ(fetched != nullptr, direct != nullptr) << name;
    EXPECT_EQ(textures->lastError(), directError) << name;
    if (fetched) {
      EXPECT_TRUE(fetched->getImage().pixels == directPixels.pixels) << name;
    }
    textures->prefetch(name);  // loaded: nothing to do
    // For the bad files fetched is null, so this also checks that a repeated prefetch and load is
    // refused again.
    EXPECT_EQ(textures->addImage(name), fetched) << name;
    textures->removeAllTextures();
  }

  // A sheet's prefetch finds its texture through the sheet's metadata; missing and malformed
  // sheets are left to addSpriteFramesWithFile to report.
  ASSERT_TRUE(folder.write("ui/common.plist",
                           plist(format2Frame("a.png", "{{0,0},{4,4}}", false, "{0,0}", "{4,4}"), meta(2, "sheet.png"))));
  ASSERT_TRUE(folder.write("ui/bad.plist", "<plist><dict>"));
  // None of the three calls reports anything here. The good sheet must still load normally
  // afterwards, and the bad one must still fail when it is really added.
  cache->prefetch("ui/common.plist");
  cache->prefetch("ui/bad.plist");
  cache->prefetch("ui/none.plist");
  ASSERT_TRUE(cache->addSpriteFramesWithFile("ui/common.plist"));
  SpriteFrame* frame = cache->getSpriteFrameByName("a.png");
  ASSERT_NE(frame, nullptr);
  // A red pixel shows that the frame has the decoded sheet.png behind it, not an empty texture.
  EXPECT_EQ(frame->getTexture()->getImage().pixel(1, 1), test::kRed);
  EXPECT_FALSE(cache->addSpriteFramesWithFile("ui/bad.plist"));
}

}  // namespace
}  // namespace engine
