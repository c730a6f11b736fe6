// The fast PNG path against cairo's reader: the same pixels bit for bit for every row filter,
// both colour types it takes and pixel data split over chunks; everything else declined and
// left to cairo, damaged files never accepted.
#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/Image.h"
#include "engine/gfx/PngDecoder.h"

namespace engine {
namespace {

// What cairo's own reader makes of `png`, as ARGB32 (RGB24 pictures get opaque alpha).
Image cairoDecode(const std::vector<uint8_t>& png) {
  // Read position for the callback. It can live on the stack because cairo calls back only while
  // the create call below is running.
  struct Cursor {
    const std::vector<uint8_t>* data;
    size_t at;
  } cursor{&png, 0};
  // Captures nothing, so it converts to the plain function pointer cairo wants; its state comes in
  // through closure.
  auto read = [](void* closure, unsigned char* out, unsigned int n) {
    auto* c = static_cast<Cursor*>(closure);
    // Cairo expects exactly n bytes or an error, so a short remainder fails and a truncated file
    // gives an empty Image.
    if (c->data->size() - c->at < n) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, c->data->data() + c->at, n);
    c->at += n;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &cursor);
  Image out;
  // On failure cairo returns an error surface, not null, so the status decides, and the destroy
  // below is right in both cases.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const bool rgb = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    out = Image::make(w, h);
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Rows are found through the stride, which may be larger than w * 4.
        uint32_t v;
        std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
        // The top byte of an RGB24 pixel is undefined in cairo, so it is set to opaque before
        // comparing.
        out.setPixel(x, y, rgb ? (v | 0xff000000u) : v);
      }
  }
  cairo_surface_destroy(s);
  return out;
}

// Appends v with the high byte first, as PNG stores integers: 37 becomes 00 00 00 25.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The length counts the body alone, while the CRC covers type and body but not the length; hence
// the joined copy. type must have at least four characters.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  put32(out, uint32_t(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

struct PngLayout {
  const char* name;
  int colourType;  // 2 RGB, 6 RGBA, others to be declined
  int depth;
  // Only written into the header; makePng always emits rows from top to bottom.
  int interlace;
  int idatChunks;  // the pixel stream cut into this many chunks
  bool transparentColour;
};

// Lets a failing test print the layout's name instead of its raw bytes. GoogleTest finds it by
// argument lookup, so it must stay in the namespace of PngLayout.
void PrintTo(const PngLayout& s, std::ostream* os) { *os << s.name; }

// A 37 × 23 picture with gradients, noise and alpha from 0 to 255 (premultiplication rounds),
// each row filtered with filter (row % 5), so all five filters are reversed.
std::vector<uint8_t> makePng(const PngLayout& layout) {
  const int w = 37, h = 23;
  const int channels = layout.colourType == 6 ? 4 : layout.colourType == 2 ? 3 : layout.colourType == 4 ? 2 : 1;
  // Bytes per pixel, which is also how far back the filters look for the left neighbour: 16-bit
  // RGBA gives 4 * 2 = 8. The depth must be a multiple of 8.
  const int bytes = channels * (layout.depth / 8);
  std::vector<uint8_t> rows;
  // PNG treats the row above the first one as all zero.
  std::vector<uint8_t> prior(size_t(w) * bytes, 0);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row(size_t(w) * bytes);
    for (size_t i = 0; i < row.size(); ++i) {
      // A fixed seed and unsigned wraparound give the same picture on every run.
      seed = seed * 1103515245u + 12345u;
      row[i] = uint8_t((i * 7 + y * 13) ^ ((seed >> 16) & 0x0f));
    }
    const int filter = y % 5;
    rows.push_back(uint8_t(filter));
    for (size_t i = 0; i < row.size(); ++i) {
      // Left, above and above-left neighbours, taken from the unfiltered rows because a decoder
      // predicts from bytes it has already restored. Left of the first pixel they count as 0.
      const int a = i >= size_t(bytes) ? row[i - bytes] : 0, b = prior[i], c = i >= size_t(bytes) ? prior[i - bytes] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        // Paeth: picks the neighbour closest to a + b - c, with ties going to a, then b. For a =
        // 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is chosen.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      }
      // The difference wraps modulo 256, so 5 - 10 is stored as 251 and adding 10 back gives 5.
      rows.push_back(uint8_t(row[i] - predicted));
    }
    prior = row;
  }
  // Starts as the worst-case size and is overwritten by compress2 with the real one, to which the
  // buffer is then cut.
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 6);
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  put32(header, w);
  put32(header, h);
  header.insert(header.end(), {uint8_t(layout.depth), uint8_t(layout.colourType), 0, 0, uint8_t(layout.interlace)});
  chunk(png, "IHDR", header);
  // A chunk without pixel data ahead of IDAT; the fast path has to step over it and still accept
  // the file.
  chunk(png, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
  // Three 16-bit samples, the form used for colour type 2.
  if (layout.transparentColour) chunk(png, "tRNS", {0, 1, 0, 2, 0, 3});
  // The + 1 keeps the number of pieces from exceeding idatChunks: 100 bytes in 7 chunks gives
  // pieces of 15, six full ones and a last one of 10.
  const size_t piece = packed.size() / size_t(layout.idatChunks) + 1;
  for (size_t at = 0; at < packed.size(); at += piece)
    chunk(png, "IDAT", std::vector<uint8_t>(packed.begin() + long(at), packed.begin() + long(std::min(packed.size(), at + piece))));
  chunk(png, "IEND", {});
  return png;
}

class PngFastPathTest : public ::testing::TestWithParam<PngLayout> {};

TEST_P(PngFastPathTest, GivesCairosPixelsBitForBit) {
  const std::vector<uint8_t> png = makePng(GetParam());
  const Image expected = cairoDecode(png);
  // If cairo itself failed, there would be no reference to compare with.
  ASSERT_FALSE(expected.empty());
  Image fast;
  ASSERT_TRUE(decodePngFast(png.data(), png.size(), fast));
  EXPECT_EQ(fast.width, expected.width);
  EXPECT_EQ(fast.height, expected.height);
  EXPECT_TRUE(fast.pixels == expected.pixels);
}

// The layouts the fast path must take. The names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, PngFastPathTest,
                         ::testing::Values(PngLayout{"Rgba", 6, 8, 0, 1, false}, PngLayout{"Rgb", 2, 8, 0, 1, false},
                                           PngLayout{"RgbaInSevenChunks", 6, 8, 0, 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class PngDeclinedTest : public ::testing::TestWithParam<PngLayout> {};

// Formats the fast path leaves to cairo: declined, and decodePng still decodes them.
TEST_P(PngDeclinedTest, IsLeftToCairo) {
  const std::vector<uint8_t> png = makePng(GetParam());
  Image fast;
  EXPECT_FALSE(decodePngFast(png.data(), png.size(), fast));
  // Declining must leave the output empty, not half filled.
  EXPECT_TRUE(fast.empty());
  Image decoded;
  ASSERT_TRUE(decodePng(png.data(), png.size(), decoded));
  EXPECT_TRUE(decoded.pixels == cairoDecode(png).pixels);
}

// Covers other colour types, a deeper sample and a transparent colour; the last is plain 8-bit RGB
// apart from its tRNS chunk, so the decoder cannot decide from the header alone.
INSTANTIATE_TEST_SUITE_P(Formats, PngDeclinedTest,
                         ::testing::Values(PngLayout{"Grey", 0, 8, 0, 1, false}, PngLayout{"GreyAlpha", 4, 8, 0, 1, false},
                                           PngLayout{"Rgba16Bit", 6, 16, 0, 1, false},
                                           PngLayout{"RgbWithTransparentColour", 2, 8, 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngFastPathDamageTest, DamagedFilesAreNeverAccepted) {
  const std::vector<uint8_t> good = makePng({"Rgba", 6, 8, 0, 3, false});
  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> cases;
  cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))});
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x40;  // inside the pixel data: its chunk's CRC no longer holds
  cases.push_back({"a flipped bit", flipped});
  std::vector<uint8_t> wide = good;
  // Offset 16 is the first byte of the width: 8 bytes of signature, 4 of length and 4 of type come
  // before it.
  wide[16] = 0x7f;  // width 0x7f000025: past any surface
  cases.push_back({"an absurd width", wide});
  // An empty IEND chunk is 12 bytes: length, type and CRC of 4 each. All the pixel data is still
  // there.
  std::vector<uint8_t> noEnd(good.begin(), good.end() - 12);
  cases.push_back({"no end chunk", noEnd});
  for (const Damage& d : cases) {
    Image out;
    EXPECT_FALSE(decodePngFast(d.bytes.data(), d.bytes.size(), out)) << d.name;
    EXPECT_TRUE(out.empty()) << d.name;
  }
}

TEST(PngFastPathShippedTest, ShippedPicturesDecodeAsCairoDecodesThem) {
  const char* source = std::getenv("VK_SOURCE_DIR");
  // Has to be fatal, since building a std::string from a null pointer is undefined.
  ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
  for (const char* density : {"small/", "medium/", "large/"})
  for (const char* picture : {"ui/common.png", "ui/dialog.png", "ui/login_page.png", "ui/main_ui.png",
                              "scene/main_scene.png", "scene/vk-tiles.png"}) {
    const std::string name = std::string(density) + picture;
    std::ifstream in(std::string(source) + "/assets/" + name, std::ios::binary);
    // The extra parentheses stop this line from being parsed as a function declaration.
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image fast;
    ASSERT_TRUE(decodePngFast(png.data(), png.size(), fast)) << name;
    EXPECT_TRUE(fast.pixels == cairoDecode(png).pixels) << name;
  }
}

}  // namespace
}  // namespace engine
