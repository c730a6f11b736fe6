// Downloaded pictures: the cache file names, the download through a loopback server (a PNG, a
// JPEG, a WebP, a 404, garbage bytes, a refused connection, a slow reply holding its node), the
// cache hit on a second creation, and a cache file that does not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <set>

#include <httplib.h>

#include "core/widgets/OnlineImageCache.h"
#include "core/widgets/OnlineImageSprite.h"
#include "core/widgets/TouchableNode.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/WeakPtr.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/Texture2D.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/gfx/ArtScale.h"
#include "tests/core/hud/HudFixture.h"
#include "tests/core/support/ScriptedServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/StageStepping.h"

namespace {

using engine::Vec2;

// Opaque colours as 0xAARRGGBB. Served pictures are red and the placeholder is blue, so the two
// cannot be mistaken for each other.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// The encoded picture is returned as a string because both the server replies and
// writeStringToFile take their bytes that way.
std::string pngBytes(int w, int h, uint32_t argb) {
  engine::Image image = engine::Image::make(w, h);
  image.fill(argb);
  std::vector<uint8_t> png;
  EXPECT_TRUE(engine::encodePng(image, png));
  return std::string(png.begin(), png.end());
}

engine::Image solidImage(int w, int h, uint32_t argb) {
  engine::Image image = engine::Image::make(w, h);
  image.fill(argb);
  return image;
}

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each channel within a JPEG's rounding of the expected colour.
bool nearColour(uint32_t actual, uint32_t expected) {
  // Goes through the four bytes of the pixel, alpha included, and allows a difference of up to 6
  // in each.
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 6) return false;
  }
  return true;
}

// 64 lower-case hex digits, the length of a SHA-256 digest, plus the four characters of ".png"
// make 68.
bool isHex64Png(const std::string& name) {
  return name.size() == 68 && name.substr(64) == ".png" &&
         std::all_of(name.begin(), name.begin() + 64, [](char c) { return std::isxdigit(c) && !std::isupper(c); });
}

TEST(OnlineImageCacheTest, Sha256MatchesTheStandardVectors) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The lengths cover the padding cases: 0, 3, 56 and 1,000,000 bytes. With 56 bytes the padding
  // byte and the 8-byte length need 65, one more than a 64-byte block holds, so a second block is
  // required.
  for (const auto& c : cases) EXPECT_EQ(OnlineImageCache::sha256Hex(c.text), c.digest) << c.text.size();
}

// Gives each test a loopback picture server and a placeholder file next to the HUD fixture's
// scene. The usual course is to serve a path, create the sprites, call settle() and then look at
// the textures, the cache and the request count.
class OnlineImageTest : public hud_test::HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    ASSERT_TRUE(images.start());
    placeholder = writableDir + "/placeholder.png";
    // The placeholder is 6 pixels wide, a width that no served picture has, so getPixelsWide() ==
    // 6 tells that it is still showing.
    const std::string bytes = pngBytes(6, 6, kBlue);
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeStringToFile(bytes, placeholder));
  }
  void TearDown() override {
    // Downloads are finished while the server still runs; only then may the server and the base
    // fixture go.
    settle();
    images.stop();
    HudFixture::TearDown();
  }
  // Steps frames until no picture download waits for its completion.
  void settle() {
    // Completions are handled as frames are stepped, so merely waiting would not do. The wait is
    // bounded by 2000 and its result is not checked here; tests that depend on it assert the
    // outcome.
    vktest::stepUntil([] { return engine::HttpClient::getInstance()->pendingCount() == 0; }, 2000);
  }
  std::string url(const std::string& path) const { return images.baseUrl() + path; }
  void serve(const std::string& path, int status, const std::string& body, const char* type = "image/png") {
    images.setReply("GET", path, {status, body, type, {}});
  }
  size_t requestsFor(const std::string& path) const {
    size_t n = 0;
    // The comparison adds 1 for each matching request and 0 for the others.
    for (const auto& r : images.requests()) n += r.path == path;
    return n;
  }

  vktest::LoopbackServer images;
  std::string placeholder;
};

// Hashing the whole URL gives a name of fixed length made of hex digits alone, so separators, dots
// and length in the URL cannot reach the file system.
TEST_F(OnlineImageTest, CacheFileIsAHashedNameInsideTheCacheFolder) {
  const std::string folder = OnlineImageCache::getCacheFolder();
  EXPECT_EQ(folder, writableDir + "/online_images/");
  // URLs that differ only in the characters a naive scheme would strip, URLs that try to climb
  // out of the folder or name the settings store, and one far longer than a file name may be.
  const std::vector<std::string> urls = {
      "x://y/z.png", "x://yz/png", "xyzpng", "http://a.b/c.png", "http://ab/cpng",
      "../../etc/passwd", "..\\..\\settings.db", "settingsdb", "", std::string(5000, 'q'),
  };
  std::set<std::string> paths;
  for (const std::string& u : urls) {
    const std::string path = OnlineImageCache::getImagePath(u);
    // Checked with ASSERT because the next line cuts the folder off the path by length.
    ASSERT_EQ(path.compare(0, folder.size(), folder), 0) << u;
    EXPECT_TRUE(isHex64Png(path.substr(folder.size()))) << path;
    // Both picture classes name the file alike, so a picture fetched by one is found by the other.
    EXPECT_EQ(path, TouchableNode::getImagePath(u));
    EXPECT_EQ(path, OnlineImageSprite::getImagePath(u));
    paths.insert(path);
  }
  // The set drops duplicates: equal sizes mean that no two URLs share a file.
  EXPECT_EQ(paths.size(), urls.size());
}

// Each case runs both classes on the same URL, first checks the placeholder, then settles and
// checks the cache file and the textures.
TEST_F(OnlineImageTest, DownloadOutcomesForBothPictureClasses) {
  const std::string picture = pngBytes(12, 8, kRed);
  const std::string jpeg = asText(testing_support::jpegBytes(solidImage(12, 8, kRed)));
  const std::string webp = asText(testing_support::webpBytes(solidImage(12, 8, kRed)));
  serve("/ok.png", 200, picture);
  serve("/photo.jpg", 200, jpeg, "image/jpeg");
  serve("/photo.webp", 200, webp, "image/webp");
  serve("/cut.jpg", 200, jpeg.substr(0, 20), "image/jpeg");
  serve("/missing.png", 404, "not here", "text/plain");
  serve("/garbage.png", 200, "GIF89a definitely not a png");
  serve("/truncated.png", 200, picture.substr(0, picture.size() / 2));
  const struct {
    const char* what;
    std::string url;
    bool shown;
    std::string bytes;  // what the cache file holds when shown: the reply as received
  } cases[] = {
      {"a PNG", url("/ok.png"), true, picture},
      {"a JPEG", url("/photo.jpg"), true, jpeg},
      {"a WebP", url("/photo.webp"), true, webp},
      {"a cut JPEG", url("/cut.jpg"), false, ""},
      {"a 404", url("/missing.png"), false, ""},
      {"garbage bytes", url("/garbage.png"), false, ""},
      {"a cut PNG", url("/truncated.png"), false, ""},
      {"a refused connection", testing_support::ScriptedServer::refusingUrl() + "/a.png", false, ""},
      {"a scheme the client refuses", "file:///etc/passwd", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With a cache file in place no download would start, so it is removed before the sprites are
    // created.
    engine::FileUtils::getInstance()->removeFile(OnlineImageCache::getImagePath(c.url));
    OnlineImageSprite* sprite = OnlineImageSprite::create(c.url, placeholder);
    // The two placeholders differ in kind: the first class takes the path of a picture file, this
    // one the name of a sprite frame.
    TouchableNode* touchable = TouchableNode::createWithSpriteUrl(c.url, "icon_default_avatar.png");
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(touchable, nullptr);
    scene->addChild(sprite);
    scene->addChild(touchable);
    // The placeholder shows until the reply is in.
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 6);
    EXPECT_EQ(touchable->getSpriteFrameName(), "icon_default_avatar.png");
    settle();

    // A file is kept only for a reply that turned out to be a picture. Status 200 is not enough:
    // the garbage and the cut pictures also arrive with 200 and leave nothing in the cache.
    EXPECT_EQ(OnlineImageCache::isExist(c.url), c.shown);
    for (engine::Sprite* s : {static_cast<engine::Sprite*>(sprite), static_cast<engine::Sprite*>(touchable)}) {
      ASSERT_NE(s->getTexture(), nullptr);
      if (c.shown) {
        // A downloaded picture measures as any picture: its pixels over the content scale.
        EXPECT_EQ(s->getContentSize(), engine::Size(12, 8) / engine::ArtScale::factor());
        // Compared with a tolerance, because a JPEG does not give back the exact red.
        EXPECT_TRUE(nearColour(s->getTexture()->getImage().pixel(3, 3), kRed));
      }
    }
    if (c.shown) {
      std::vector<uint8_t> kept;
      // The cache holds the reply byte for byte. A JPEG stays a JPEG although its file name ends
      // in ".png", so loading has to go by the content.
      ASSERT_TRUE(engine::FileUtils::getInstance()->readFile(OnlineImageCache::getImagePath(c.url), kept));
      EXPECT_EQ(asText(kept), c.bytes);
    }
    if (!c.shown) {
      // After a failure both sprites keep showing their placeholder.
      EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 6);
      EXPECT_EQ(touchable->getSpriteFrameName(), "icon_default_avatar.png");
    }
    scene->removeAllChildren();
  }
}

TEST_F(OnlineImageTest, SecondCreationShowsTheCachedPictureAtOnceWithoutARequest) {
  serve("/avatar.png", 200, pngBytes(10, 10, kRed));
  // This first creation does the download and fills the cache for the two below.
  scene->addChild(OnlineImageSprite::create(url("/avatar.png"), placeholder));
  settle();
  ASSERT_EQ(requestsFor("/avatar.png"), 1u);

  OnlineImageSprite* sprite = OnlineImageSprite::create(url("/avatar.png"), placeholder);
  TouchableNode* touchable = TouchableNode::createWithSpriteUrl(url("/avatar.png"), "icon_default_avatar.png");
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(touchable, nullptr);
  // Checked before any frame is stepped: the cached picture must be in place when create returns,
  // for the class that fetched it and for the other one.
  EXPECT_EQ(sprite->getContentSize(), engine::Size(10, 10) / engine::ArtScale::factor());
  EXPECT_EQ(touchable->getContentSize(), engine::Size(10, 10) / engine::ArtScale::factor());
  settle();
  // Still the one request from the start; neither later creation added another.
  EXPECT_EQ(requestsFor("/avatar.png"), 1u);
  EXPECT_EQ(engine::HttpClient::getInstance()->pendingCount(), 0u);
}

// The presence of the file alone decides whether to download. A file that cannot be decoded leads
// to the placeholder and stays in place, so the URL is not asked for until the file is gone.
TEST_F(OnlineImageTest, CachedFileThatDoesNotLoadShowsThePlaceholderAndIsNotFetchedAgain) {
  const std::string u = url("/broken.png");
  engine::FileUtils* files = engine::FileUtils::getInstance();
  // No download has run yet in this test, so the cache folder is created by hand before the file
  // is planted.
  ASSERT_TRUE(files->createDirectory(OnlineImageCache::getCacheFolder()));
  ASSERT_TRUE(files->writeStringToFile("not a picture", OnlineImageCache::getImagePath(u)));
  OnlineImageSprite* sprite = OnlineImageSprite::create(u, placeholder);
  TouchableNode* touchable = TouchableNode::createWithSpriteUrl(u, "icon_default_avatar.png");
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(touchable, nullptr);
  EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 6);
  EXPECT_EQ(touchable->getSpriteFrameName(), "icon_default_avatar.png");
  settle();
  EXPECT_EQ(images.requestCount(), 0u);
}

// With neither a cached picture nor a loadable placeholder, create returns null. It must do so
// before asking the server, even though the picture could be had there.
TEST_F(OnlineImageTest, WithoutAnyPictureTheSpriteIsNotMade) {
  serve("/late.png", 200, pngBytes(4, 4, kRed));
  EXPECT_EQ(OnlineImageSprite::create(url("/late.png"), writableDir + "/no-such-placeholder.png"), nullptr);
  // A sprite that was never made asks for nothing (a download would hold it).
  settle();
  EXPECT_EQ(images.requestCount(), 0u);
  EXPECT_FALSE(OnlineImageCache::isExist(url("/late.png")));
}

// A download holds its node until the reply is handled: a picture dropped from the scene before
// a slow reply still takes it (into the cache and as its texture), then goes.
TEST_F(OnlineImageTest, ASlowReplyKeepsItsNodeAliveUntilItIsHandled) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The handler blocks on the server's side until the test releases it. It holds its own copy of
  // the shared future, so both requests can wait on the same release.
  images.setHandler([released](const httplib::Request&, httplib::Response& res) {
    released.wait();
    const std::string body = pngBytes(5, 5, kRed);
    res.set_content(body, "image/png");
  });
  // A failed ASSERT leaves the test early, and the handlers would then wait for ever while the
  // fixture shuts down. This guard releases them on any exit. On the normal path the promise is
  // already set, so the second set_value throws future_error, which must not leave a destructor.
  struct Release {
    std::promise<void>& p;
    ~Release() {
      try {
        p.set_value();
      } catch (const std::future_error&) {
      }
    }
  } guard{release};

  // Weak pointers watch the nodes without keeping them alive; a strong one here would hide whether
  // the download does.
  engine::WeakPtr<OnlineImageSprite> sprite;
  engine::WeakPtr<TouchableNode> touchable;
  {
    OnlineImageSprite* s = OnlineImageSprite::create(url("/slow.png"), placeholder);
    // A URL of its own for each node, so that each has its own download: two pending now, two
    // requests at the end.
    TouchableNode* t = TouchableNode::createWithSpriteUrl(url("/slow2.png"), "icon_default_avatar.png");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(t, nullptr);
    scene->addChild(s);
    scene->addChild(t);
    sprite = s;
    touchable = t;
  }
  // A fixed number of frames, because settle() would wait for replies that are being held back.
  for (int i = 0; i < 5; ++i) engine::Stage::getInstance()->step(1.f / 60);
  EXPECT_EQ(engine::HttpClient::getInstance()->pendingCount(), 2u);
  scene->removeAllChildren();
  engine::Stage::getInstance()->step(1.f / 60);  // the autorelease pool has run since
  ASSERT_TRUE(sprite) << "the pending download holds the sprite";
  ASSERT_TRUE(touchable) << "the pending download holds the touchable sprite";
  // From here on the test holds both nodes itself, so they can still be examined once the
  // downloads let go. This must happen before the release, while the nodes are sure to exist.
  const engine::RefPtr<OnlineImageSprite> watch(sprite.get());
  const engine::RefPtr<TouchableNode> watchTouchable(touchable.get());

  release.set_value();
  settle();
  EXPECT_EQ(engine::HttpClient::getInstance()->pendingCount(), 0u);
  EXPECT_EQ(images.requestCount(), 2u);
  EXPECT_TRUE(OnlineImageCache::isExist(url("/slow.png")));
  EXPECT_TRUE(OnlineImageCache::isExist(url("/slow2.png")));
  EXPECT_EQ(watch->getContentSize(), engine::Size(5, 5) / engine::ArtScale::factor());
  EXPECT_EQ(watchTouchable->getContentSize(), engine::Size(5, 5) / engine::ArtScale::factor());
  // One reference is the watch pointer alone: the scene gave its up earlier and the download has
  // dropped its own.
  EXPECT_EQ(watch->getReferenceCount(), 1u) << "the finished download let the sprite go";
  EXPECT_EQ(watchTouchable->getReferenceCount(), 1u);
}

// A placeholder frame that is not loaded leaves an empty sprite that still takes the download.
TEST_F(OnlineImageTest, MissingPlaceholderFrameGivesAnEmptySprite) {
  serve("/face.png", 200, pngBytes(7, 7, kRed));
  TouchableNode* touchable = TouchableNode::createWithSpriteUrl(url("/face.png"), "no-such-frame.png");
  ASSERT_NE(touchable, nullptr);
  EXPECT_EQ(touchable->getTexture(), nullptr);
  EXPECT_EQ(touchable->getContentSize(), engine::Size(0, 0));
  scene->addChild(touchable);
  settle();
  // The size grows from 0 by 0 to that of the 7 by 7 picture, so layout done before the reply does
  // not hold afterwards.
  EXPECT_EQ(touchable->getContentSize(), engine::Size(7, 7) / engine::ArtScale::factor());
}

}  // namespace
