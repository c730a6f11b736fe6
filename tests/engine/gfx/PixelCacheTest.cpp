// Pictures kept decoded across starts: an entry loads only when it is exactly what was stored
// for the same source, every kind of damage is a miss (never a crash, never the wrong pixels),
// a loaded picture can be written to without touching its file, and the texture cache serves a
// sheet from its entry with the pixels the PNG file decodes to.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "engine/gfx/PixelCache.h"
#include "engine/gfx/TextureCache.h"
#include "tests/engine/gfx/GfxFixtures.h"

namespace engine {
namespace {

using test::ScratchFolder;

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
}

// A picture of more than PixelCache::kMinBytes with a pattern in every row.
Image bigPicture(uint32_t seed, int width = 640, int height = 480) {
  Image image = Image::make(width, height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.setPixel(x, y, 0xff000000u | ((seed + uint32_t(x * 7 + y * 13)) & 0xffffffu));
  image.setPixel(5, 5, 0x80402010u);  // one pixel not opaque
  return image;
}

class PixelCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { cache->setFolder(folder.path() + "pixels/"); }
  void TearDown() override {
    cache->setFolder("");
    cache->setMaxBytes(PixelCache::kMaxFolderBytes);
    TextureCache::getInstance()->removeAllTextures();
  }
  PixelCache* cache = PixelCache::getInstance();
  ScratchFolder folder;
};

TEST(PixelBufferTest, BehavesAsTheVectorItReplaces) {
  PixelBuffer b;
  EXPECT_TRUE(b.empty());
  b.assign(6, 7);
  b.resize(10);  // grown bytes are zero, the others kept
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 0, 0, 0, 0}));
  b.resize(3);
  b.resize(5);  // shrinking and growing again within the memory still clears
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), (std::vector<uint8_t>{7, 7, 7, 0, 0}));
  PixelBuffer copy = b;
  copy[0] = 1;
  EXPECT_EQ(b[0], 7);
  EXPECT_TRUE(copy != b);
  copy[0] = 7;
  EXPECT_TRUE(copy == b);
  PixelBuffer moved = std::move(copy);
  EXPECT_TRUE(moved == b);
  EXPECT_TRUE(copy.empty());
  const uint8_t bytes[] = {1, 2, 3};
  moved.assign(bytes, bytes + 3);
  EXPECT_EQ(std::vector<uint8_t>(moved.begin(), moved.end()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PixelCacheTest, StoredPictureLoadsMappedAndWritesNeverReachTheFile) {
  const Image picture = bigPicture(1);
  const PixelCache::Digest digest = PixelCache::digestOf("source", 6);
  ASSERT_TRUE(cache->store("a.png", digest, picture));
  Image loaded;
  ASSERT_TRUE(cache->load("a.png", digest, loaded));
  EXPECT_TRUE(loaded.pixels.isMapped());
  EXPECT_EQ(loaded.width, picture.width);
  EXPECT_EQ(loaded.height, picture.height);
  EXPECT_TRUE(loaded.pixels == picture.pixels);

  // Writing into the mapped picture, and into a copy of it, changes the process's pixels only.
  Image copy = loaded;
  EXPECT_FALSE(copy.pixels.isMapped());
  loaded.setPixel(1, 1, 0xff123456u);
  loaded.pixels.data()[loaded.pixels.size() - 1] ^= 0xff;
  EXPECT_EQ(loaded.pixel(1, 1), 0xff123456u);
  EXPECT_TRUE(copy.pixels == picture.pixels);
  Image again;
  ASSERT_TRUE(cache->load("a.png", digest, again));
  EXPECT_TRUE(again.pixels == picture.pixels);

  // A picture large enough to have its checksum summed in parts on several threads: the parts'
  // sums make the whole one, and damage in any part is seen.
  const Image large = bigPicture(5, 2048, 1100);
  ASSERT_TRUE(cache->store("large.png", digest, large));
  Image largeLoaded;
  ASSERT_TRUE(cache->load("large.png", digest, largeLoaded, 4));
  EXPECT_TRUE(largeLoaded.pixels == large.pixels);
  for (size_t at : {size_t(4096 + 10), size_t(4096) + large.pixels.size() / 2, size_t(4096) + large.pixels.size() - 1}) {
    std::vector<uint8_t> bytes = readAll(cache->pathFor("large.png"));
    bytes[at] ^= 0x10;
    writeAll(cache->pathFor("large.png"), bytes);
    EXPECT_FALSE(cache->load("large.png", digest, largeLoaded, 4)) << "damage at " << at;
    bytes[at] ^= 0x10;
    writeAll(cache->pathFor("large.png"), bytes);
  }

  // Small pictures are not kept; nothing is kept or found with the cache off.
  EXPECT_FALSE(cache->store("small.png", digest, test::solid(8, 8, test::kRed)));
  cache->setFolder("");
  EXPECT_FALSE(cache->store("a.png", digest, picture));
  EXPECT_FALSE(cache->load("a.png", digest, again));
}

TEST_F(PixelCacheTest, EveryDamageAndEveryOtherSourceIsAMiss) {
  const Image picture = bigPicture(2);
  const PixelCache::Digest digest = PixelCache::digestOf("source", 6);
  ASSERT_TRUE(cache->store("a.png", digest, picture));
  const std::string path = cache->pathFor("a.png");
  const std::vector<uint8_t> good = readAll(path);
  ASSERT_EQ(good.size(), 4096 + picture.pixels.size());

  struct Damage {
    const char* label;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  const std::vector<Damage> damages = {
      {"a byte of the rows", [](std::vector<uint8_t>& f) { f[f.size() / 2] ^= 1; }},
      {"the magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
      {"the version", [](std::vector<uint8_t>& f) { f[8] += 1; }},
      {"the width", [](std::vector<uint8_t>& f) { f[16] += 1; }},
      {"the digest", [](std::vector<uint8_t>& f) { f[50] ^= 1; }},
      {"cut short", [](std::vector<uint8_t>& f) { f.resize(f.size() - 100); }},
      {"the header only", [](std::vector<uint8_t>& f) { f.resize(4096); }},
      {"longer", [](std::vector<uint8_t>& f) { f.push_back(0); }},
      {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
      {"garbage", [](std::vector<uint8_t>& f) { f.assign(10000, 0x5a); }},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    writeAll(path, bytes);
    Image out = test::solid(2, 2, test::kGreen);
    EXPECT_FALSE(cache->load("a.png", digest, out)) << d.label;
    EXPECT_EQ(out.width, 2) << d.label << ": a miss leaves the picture alone";
  }
  writeAll(path, good);
  Image out;
  EXPECT_FALSE(cache->load("a.png", PixelCache::digestOf("other", 5), out)) << "another source";
  EXPECT_FALSE(cache->load("b.png", digest, out)) << "another slot";
  EXPECT_FALSE(cache->load("a.png", PixelCache::Digest{}, out)) << "a digest that failed";
  EXPECT_TRUE(cache->load("a.png", digest, out));
}

time_t modifiedAt(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void setModifiedAt(const std::string& path, time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The folder does not grow without end: entries the game no longer asks for (another art folder,
// a content folder moved) go, least recently used first, once the folder passes its budget, and
// a half-written entry of a start that was killed is removed by the next one that stores.
TEST_F(PixelCacheTest, FolderKeepsToItsBudgetAndLosesHalfWrittenEntries) {
  const PixelCache::Digest digest = PixelCache::digestOf("source", 6);
  const Image picture = bigPicture(6);
  const uint64_t entryBytes = 4096 + picture.pixels.size();
  cache->setMaxBytes(3 * entryBytes);
  for (const char* slot : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(cache->store(slot, digest, picture));
  const time_t start = std::time(nullptr);
  setModifiedAt(cache->pathFor("a.png"), start - 3000);
  setModifiedAt(cache->pathFor("b.png"), start - 2000);
  setModifiedAt(cache->pathFor("c.png"), start - 1000);
  // A load marks its entry used.
  Image loaded;
  ASSERT_TRUE(cache->load("a.png", digest, loaded));
  EXPECT_GE(modifiedAt(cache->pathFor("a.png")), start);

  // What a start killed while it wrote left behind, and what another one writes now.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = cache->pathFor("x.png") + ".tmp" + std::to_string(child) + "-1";
  const std::string writing = cache->pathFor("y.png") + ".tmp" + std::to_string(::getpid()) + "-999";
  writeAll(dead, std::vector<uint8_t>(5000, 1));
  writeAll(writing, std::vector<uint8_t>(5000, 1));

  ASSERT_TRUE(cache->store("d.png", digest, picture));
  EXPECT_TRUE(exists(cache->pathFor("a.png")));
  EXPECT_FALSE(exists(cache->pathFor("b.png"))) << "the least recently used entry goes";
  EXPECT_TRUE(exists(cache->pathFor("c.png")));
  EXPECT_TRUE(exists(cache->pathFor("d.png")));
  EXPECT_FALSE(exists(dead));
  EXPECT_TRUE(exists(writing)) << "a living writer's file stays";
  EXPECT_TRUE(cache->load("c.png", digest, loaded));
  // An entry larger than the whole budget is not kept.
  cache->setMaxBytes(entryBytes / 2);
  EXPECT_FALSE(cache->store("e.png", digest, picture));
  EXPECT_FALSE(exists(cache->pathFor("e.png")));
}

TEST_F(PixelCacheTest, TextureCacheServesSheetsFromTheirEntryAndNoticesAChangedFile) {
  TextureCache* textures = TextureCache::getInstance();
  ASSERT_TRUE(folder.writePng("sheet.png", bigPicture(3)));
  Texture2D* cold = textures->addImage("sheet.png");
  ASSERT_NE(cold, nullptr);
  const Image decoded = cold->getImage();
  EXPECT_FALSE(cold->getImage().pixels.isMapped());
  textures->removeAllTextures();

  Texture2D* kept = textures->addImage("sheet.png");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->getImage().pixels.isMapped());
  EXPECT_TRUE(kept->getImage().pixels == decoded.pixels);
  textures->removeAllTextures();

  // A changed file is decoded again (and its entry replaced), however its time stamps look.
  ASSERT_TRUE(folder.writePng("sheet.png", bigPicture(4)));
  Texture2D* changed = textures->addImage("sheet.png");
  ASSERT_NE(changed, nullptr);
  EXPECT_FALSE(changed->getImage().pixels.isMapped());
  EXPECT_EQ(changed->getImage().pixel(0, 0), bigPicture(4).pixel(0, 0));
  textures->removeAllTextures();
  EXPECT_TRUE(textures->addImage("sheet.png")->getImage().pixels == bigPicture(4).pixels);
}

}  // namespace
}  // namespace engine
