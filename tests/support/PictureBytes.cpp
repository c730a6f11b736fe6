// JPEG through libjpeg's compressor, WebP through libwebp's one-call encoders.
#include "tests/support/PictureBytes.h"

#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>

// After <cstdio>: the header uses FILE and size_t without including what declares them.
#include <jpeglib.h>

namespace testing_support {

namespace {

// Unpremultiplied RGB or RGBA bytes of the picture, row by row.
std::vector<uint8_t> straightBytes(const engine::Image& image, bool withAlpha) {
  std::vector<uint8_t> out;
  out.reserve(size_t(image.width) * size_t(image.height) * (withAlpha ? 4 : 3));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixel(x, y);
      const uint32_t a = p >> 24;
      // Undoes the premultiplication, rounding down: with alpha 128, a stored 64 becomes 64 * 255
      // / 128 = 127. Alpha 0 gives 0 instead of a division by zero, and a channel larger than its
      // alpha is capped at 255.
      auto channel = [&](int shift) -> uint8_t {
        const uint32_t c = (p >> shift) & 0xFF;
        return a == 0 ? 0 : uint8_t(c * 255 / a > 255 ? 255 : c * 255 / a);
      };
      out.push_back(channel(16));
      out.push_back(channel(8));
      out.push_back(channel(0));
      if (withAlpha) out.push_back(uint8_t(a));
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> jpegBytes(const engine::Image& image, int quality) {
  std::vector<uint8_t> rgb = straightBytes(image, false);
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler must be set before jpeg_create_compress, which already reports through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // A null buffer makes libjpeg allocate and grow the memory itself, hence the free() at the end.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(image.width);
  info.image_height = JDIMENSION(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set before them; quality and sampling come
  // after, or they would be overwritten.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Factors of 1 for each component switch off chroma subsampling, so colour keeps full
  // resolution.
  for (int i = 0; i < info.num_components; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rgb.data() + size_t(info.next_scanline) * size_t(image.width) * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // buffer and size are final only after jpeg_finish_compress.
  std::vector<uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

std::vector<uint8_t> webpBytes(const engine::Image& image, bool lossless) {
  std::vector<uint8_t> rgba = straightBytes(image, true);
  uint8_t* encoded = nullptr;
  const size_t size = lossless
                          ? WebPEncodeLosslessRGBA(rgba.data(), image.width, image.height, image.width * 4, &encoded)
                          : WebPEncodeRGBA(rgba.data(), image.width, image.height, image.width * 4, 90.f, &encoded);
  // A failed encode returns size 0, which gives an empty vector.
  std::vector<uint8_t> out(encoded, encoded + size);
  WebPFree(encoded);
  return out;
}

}  // namespace testing_support
