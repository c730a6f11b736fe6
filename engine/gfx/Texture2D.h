// Texture2D: a decoded picture that sprites draw from. It owns one Image (pixels as decoded,
// never changed behind a drawer's back except through setImage).
//
// Sizes: getPixelsWide/High are pixels; getContentSize is design units (ArtScale.h: pixels
// divided by the content scale factor read when the size is asked for).
// Ownership: create functions return autoreleased textures; TextureCache keeps the ones it loads.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/gfx/Image.h"

namespace engine {

class Texture2D : public Ref {
 public:
  // An autoreleased texture holding `image`; null for an empty image.
  static Texture2D* createWithImage(Image image);

  int getPixelsWide() const { return image_.width; }
  int getPixelsHigh() const { return image_.height; }
  Size getContentSize() const;
  const Image& getImage() const { return image_; }
  // Whether every pixel is opaque (worked out once per version of the pixels).
  bool isOpaque() const;
  // For the maker of the pixels that knows the answer (a layer composed of opaque tiles only):
  // isOpaque returns `opaque` for the present pixels without looking at them.
  void setOpaqueKnown(bool opaque);
  // Replaces the pixels (a layer cache re-rendered, a downloaded picture); bumps getVersion().
  void setImage(Image image);
  // Changes whenever the pixels change, so a drawer may cache what it derives from them.
  // Unique in the process: no two textures, living or dead, ever show the same version.
  uint64_t getVersion() const { return version_; }
  // Where the texture came from (full path), or empty for one made in memory.
  const std::string& getPath() const { return path_; }
  void setPath(const std::string& path) { path_ = path; }

  // Told each version of pixels that no texture shows any more (its texture destroyed or its
  // pixels replaced), so a drawer can free what it made from them (a GPU copy). Called on the
  // thread that destroys or changes the texture, with the listener list locked: a listener only
  // notes the version. `owner` names the listener for removal.
  using RetireListener = void (*)(void* owner, uint64_t version);
  static void addRetireListener(void* owner, RetireListener listener);
  static void removeRetireListener(void* owner);

  ~Texture2D() override;

 private:
  explicit Texture2D(Image image);
  Image image_;
  uint64_t version_ = 0;
  mutable uint64_t opaqueChecked_ = 0;  // the version isOpaque last looked at
  mutable bool opaque_ = false;
  std::string path_;
};

}  // namespace engine
