// Picture formats by content: the format sniffer, the JPEG decoder (libjpeg-turbo) and the WebP
// decoder (libwebp). PNG goes to decodePng in engine/render/ImageCodec.cpp.
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// After <cstdio>: the header uses FILE and size_t without including what declares them.
#include <jpeglib.h>

#include "engine/gfx/Image.h"

namespace engine {

namespace {

// Identifies a picture by its leading bytes and decodes JPEG and WebP into premultiplied Image
// pixels. decodeImage picks the decoder by sniffing, and decodeJpeg and decodeWebp sniff again
// because they can be called directly. Both read the header, check the size with sizeAllowed and
// only then reserve pixel memory, which the library fills directly. The work goes into a local
// Image that is moved to `out` on success, so a failure leaves `out` as it was. setError returns
// false so that a failing path can report and return in one statement.
bool setError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The 64-bit parameters keep the product from overflowing. Both limits apply: 16384 x 4096 is
// exactly kMaxImagePixels and passes, while 16384 x 4097 fails although each side is within range.
bool sizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImagePixelsPerSide && height <= kMaxImagePixelsPerSide &&
         width * height <= kMaxImagePixels;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// decoder with the library's message kept.
struct JpegError {
  // Must stay the first member: libjpeg holds only a pointer to it, and jpegErrorExit casts that
  // pointer back to the whole JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings (a corrupt but decodable stream) are not printed to stderr.
void jpegOutputMessage(j_common_ptr) {}

// The decode itself, apart from C++ objects: longjmp may only cross plain data. `pixels` is
// filled with `stride`-byte rows once the header proved the size fits `capacity`.
enum class JpegStep { OK, FAILED, TOO_LARGE, UNSUPPORTED };

JpegStep decodeJpegInto(const uint8_t* data, size_t length, JpegError& error, int& width, int& height,
                        uint8_t* (*reserve)(void*, int, int), void* owner) {
  jpeg_decompress_struct info;
  // jpeg_std_error fills in every handler, so the two overrides have to come after it.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.output_message = jpegOutputMessage;
  error.message[0] = '\0';
  // Set before the first library call that can fail. A later error_exit lands here with a non-zero
  // result, and the decoder's memory is released before reporting.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return JpegStep::FAILED;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
  jpeg_read_header(&info, TRUE);
  // Checked between the header and jpeg_start_decompress, so an oversized picture costs neither
  // the decoder's working buffers nor the Image.
  if (!sizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return JpegStep::TOO_LARGE;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return JpegStep::UNSUPPORTED;
  }
  // Bytes in memory order that make one native-endian 0xAARRGGBB word, alpha set to 255.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  info.out_color_space = JCS_EXT_ARGB;
#else
  // On a little-endian machine the bytes B, G, R, A read back as 0xAARRGGBB. With alpha at 255 the
  // colours are already premultiplied.
  info.out_color_space = JCS_EXT_BGRA;
#endif
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  // The callback keeps the Image, which has a destructor, out of this function, where a longjmp
  // may land.
  uint8_t* pixels = reserve(owner, width, height);
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return JpegStep::TOO_LARGE;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  // jpeg_read_scanlines advances output_scanline itself, so the row address must be recomputed on
  // each pass.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return JpegStep::OK;
}

// The returned pointer stays valid only while the vector is not resized; the decoder writes
// through it until the last row.
uint8_t* reserveImage(void* owner, int width, int height) {
  auto* image = static_cast<Image*>(owner);
  *image = Image::make(width, height);
  return image->empty() ? nullptr : image->pixels.data();
}

}  // namespace

ImageFormat sniffImageFormat(const uint8_t* data, size_t length) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!data) return ImageFormat::UNKNOWN;
  if (length >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFormat::PNG;
  if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::JPEG;
  // Bytes 4 to 7 hold the RIFF size and are not compared, hence the second check at offset 8 and
  // the minimum of 12 bytes.
  if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    return ImageFormat::WEBP;
  }
  return ImageFormat::UNKNOWN;
}

bool decodeJpeg(const uint8_t* data, size_t length, Image& out, std::string* error) {
  if (sniffImageFormat(data, length) != ImageFormat::JPEG) return setError(error, "not a JPEG (bad signature)");
  Image image;
  JpegError jpegError;
  int width = 0;
  int height = 0;
  switch (decodeJpegInto(data, length, jpegError, width, height, reserveImage, &image)) {
    case JpegStep::OK:
      break;
    case JpegStep::TOO_LARGE:
      return setError(error, "JPEG larger than " + std::to_string(kMaxImagePixelsPerSide) + " pixels a side");
    case JpegStep::UNSUPPORTED:
      return setError(error, "CMYK JPEG pictures are not supported");
    case JpegStep::FAILED:
      return setError(error, std::string("corrupt JPEG: ") + jpegError.message);
  }
  out = std::move(image);
  return true;
}

bool decodeWebp(const uint8_t* data, size_t length, Image& out, std::string* error) {
  if (sniffImageFormat(data, length) != ImageFormat::WEBP) return setError(error, "not a WebP (bad signature)");
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return setError(error, "WebP decoder version mismatch");
  // Parses only the header, which gives the size and animation flag before any pixel memory is
  // allocated.
  const VP8StatusCode status = WebPGetFeatures(data, length, &config.input);
  if (status != VP8_STATUS_OK) return setError(error, "corrupt WebP (status " + std::to_string(int(status)) + ")");
  if (config.input.has_animation) return setError(error, "animated WebP pictures are not supported");
  if (!sizeAllowed(config.input.width, config.input.height)) {
    return setError(error, "WebP larger than " + std::to_string(kMaxImagePixelsPerSide) + " pixels a side");
  }
  Image image = Image::make(config.input.width, config.input.height);
  if (image.empty()) return setError(error, "WebP without pixels");
  // Premultiplied, in the memory order of one native-endian 0xAARRGGBB word.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  config.output.colorspace = MODE_Argb;
#else
  config.output.colorspace = MODE_bgrA;
#endif
  // libwebp writes into image.pixels, which must not be resized before WebPDecode returns. Because
  // the memory is external, WebPFreeDecBuffer leaves it to the Image.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = image.stride;
  config.output.u.RGBA.size = image.pixels.size();
  const VP8StatusCode decoded = WebPDecode(data, length, &config);
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return setError(error, "corrupt WebP (status " + std::to_string(int(decoded)) + ")");
  out = std::move(image);
  return true;
}

bool decodeImage(const uint8_t* data, size_t length, Image& out, std::string* error) {
  switch (sniffImageFormat(data, length)) {
    case ImageFormat::PNG:
      return decodePng(data, length, out, error);
    case ImageFormat::JPEG:
      return decodeJpeg(data, length, out, error);
    case ImageFormat::WEBP:
      return decodeWebp(data, length, out, error);
    case ImageFormat::UNKNOWN:
      break;
  }
  return setError(error, "not a PNG, JPEG or WebP picture");
}

}  // namespace engine
