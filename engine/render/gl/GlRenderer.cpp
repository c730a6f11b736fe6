// GlRenderer: the replay of a frame record with OpenGL ES 2.0.
//
// Textures hold pixels in the engine's memory order (B, G, R, A bytes of premultiplied
// 0xAARRGGBB words, uploaded as they are); the shader reads them back as .bgra. Frames drawn
// offscreen are written in that same order and with the frame's top row first, so glReadPixels
// gives an Image's bytes as they are; a window's framebuffer gets true RGBA, top row up.
#include "engine/render/gl/GlRenderer.h"

#include "engine/render/gl/GlRendererImpl.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Node.h"
#include "engine/gfx/Texture2D.h"
#include "engine/render/FrameRecord.h"
#include "engine/render/FrameRecorder.h"
#include "engine/render/TextLayout.h"
#include "engine/render/gl/GlTextCache.h"

namespace engine {

namespace {

// Positions come in as pixels; uRow0 and uRow1 are the two rows of an affine matrix, so a dot
// product with (x, y, 1) gives clip x and clip y. clipRows builds those rows. Both programs link
// this one vertex shader, and the tile program's fragment shader simply leaves vClamp unread.
const char* const kVertexShader = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec4 aClamp;
attribute vec4 aColor;
uniform vec3 uRow0;
uniform vec3 uRow1;
varying vec2 vUv;
varying vec4 vClamp;
varying vec4 vColor;
void main() {
  vec3 p = vec3(aPos, 1.0);
  gl_Position = vec4(dot(uRow0, p), dot(uRow1, p), 0.0, 1.0);
  vUv = aUv;
  vClamp = aClamp;
  vColor = aColor;
}
)";

// vClamp.x < 0 marks an untextured vertex (shapes, coverage). uCut discards fragments whose
// alpha (0..255) is below it (stencils); uSwap writes B and R swapped (offscreen frames).
const char* const kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uTexture;
uniform float uCut;
uniform float uSwap;
varying vec2 vUv;
varying vec4 vClamp;
varying vec4 vColor;
void main() {
  vec4 t = vClamp.x < 0.0 ? vec4(1.0) : texture2D(uTexture, clamp(vUv, vClamp.xy, vClamp.zw)).bgra;
  vec4 c = t * vColor;
  if (c.a * 255.0 < uCut) discard;
  gl_FragColor = uSwap > 0.5 ? c.bgra : c;
}
)";

// A tile layer drawn as one quad over the cells it shows: vUv counts cells (x across, y down),
// uCells holds each cell's tile as its column and row in the atlas (red, green; alpha 0: no
// tile) and the atlas keeps each tile of uTile pixels inside a border of its own edge pixels.
// A cell samples its own tile only, half a texel inside its edges, as a lone cell would be.
const char* const kTileFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uTexture;
uniform sampler2D uCells;
uniform vec2 uGrid;
uniform vec2 uTile;
uniform vec2 uAtlas;
uniform float uSwap;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  vec2 cell = clamp(floor(vUv), vec2(0.0), uGrid - 1.0);
  vec4 m = texture2D(uCells, (cell + 0.5) / uGrid);
  vec2 inTile = clamp((vUv - cell) * uTile, vec2(0.5), uTile - 0.5);
  vec2 origin = floor(m.xy * 255.0 + 0.5) * (uTile + 2.0) + 1.0;
  vec4 c = texture2D(uTexture, (origin + inTile) / uAtlas).bgra * (m.a * vColor);
  gl_FragColor = uSwap > 0.5 ? c.bgra : c;
}
)";

// A failed compile is logged and the shader name is still returned, so the failure shows up again
// as a failed link in link().
GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    engine::log("GL", "shader does not compile: %s", log);
  }
  return shader;
}

}  // namespace

using namespace gl_detail;

// Makes no GL call, because a texture may retire when the renderer's context is not current. The
// version is only queued under the mutex; freeRetired deletes its GL objects at the start of the
// next drawFrame.
void GlRenderer::Impl::onRetire(void* owner, uint64_t version) {
  auto* self = static_cast<Impl*>(owner);
  std::lock_guard<std::mutex> lock(self->retiredMutex);
  self->retired.push_back(version);
}

// The attribute slots are bound before glLinkProgram because a binding takes effect at the next
// link. Both programs get the same four slots, so the pointers set up in bindBuffers and the
// arrays enabled in drawFrame serve either one.
GLuint GlRenderer::Impl::link(const char* fragmentSource) {
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
  GLuint linked = glCreateProgram();
  glAttachShader(linked, vs);
  glAttachShader(linked, fs);
  glBindAttribLocation(linked, 0, "aPos");
  glBindAttribLocation(linked, 1, "aUv");
  glBindAttribLocation(linked, 2, "aClamp");
  glBindAttribLocation(linked, 3, "aColor");
  glLinkProgram(linked);
  // An attached shader is only flagged here; GL keeps it until its program is deleted in
  // destroy().
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(linked, GL_LINK_STATUS, &ok);
  if (!ok) engine::log("GL", "a program of the renderer does not link");
  return linked;
}

// Runs once, from the constructor, and needs the context current.
void GlRenderer::Impl::init() {
  program = link(kFragmentShader);
  uRow0 = glGetUniformLocation(program, "uRow0");
  uRow1 = glGetUniformLocation(program, "uRow1");
  uCut = glGetUniformLocation(program, "uCut");
  uSwap = glGetUniformLocation(program, "uSwap");
  uTexture = glGetUniformLocation(program, "uTexture");
  tileProgram = link(kTileFragmentShader);
  tRow0 = glGetUniformLocation(tileProgram, "uRow0");
  tRow1 = glGetUniformLocation(tileProgram, "uRow1");
  tSwap = glGetUniformLocation(tileProgram, "uSwap");
  tGrid = glGetUniformLocation(tileProgram, "uGrid");
  tTile = glGetUniformLocation(tileProgram, "uTile");
  tAtlas = glGetUniformLocation(tileProgram, "uAtlas");
  // glUniform calls act on the program in use, so the tile program has to be current while its
  // samplers are set. A program keeps its uniform values, so the units (0 for the atlas, 1 for the
  // cells) need setting only once.
  glUseProgram(tileProgram);
  glUniform1i(glGetUniformLocation(tileProgram, "uTexture"), 0);
  glUniform1i(glGetUniformLocation(tileProgram, "uCells"), 1);
  glGenBuffers(1, &streamVbo);
  glGenBuffers(1, &streamIbo);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  Texture2D::addRetireListener(this, &Impl::onRetire);
}

// The listener goes first, so that no retirement reaches an Impl being torn down. Framebuffers
// that were never made still have the name 0, which the glDelete calls ignore.
void GlRenderer::Impl::destroy() {
  Texture2D::removeRetireListener(this);
  for (auto& entry : textures) glDeleteTextures(1, &entry.second.id);
  for (auto& entry : tileLayers) freeLayer(entry.second);
  GLuint fbos[] = {frameFbo, fadeFbo};
  glDeleteFramebuffers(2, fbos);
  GLuint texs[] = {frameTexture, fadeTexture};
  glDeleteTextures(2, texs);
  GLuint rbs[] = {frameStencil, fadeStencil};
  glDeleteRenderbuffers(2, rbs);
  glDeleteBuffers(1, &streamVbo);
  glDeleteBuffers(1, &streamIbo);
  glDeleteProgram(program);
  glDeleteProgram(tileProgram);
}

void GlRenderer::Impl::freeLayer(TileLayer& layer) {
  glDeleteTextures(1, &layer.atlas);
  glDeleteTextures(1, &layer.cells);
}

// The list is swapped out under the lock and worked through after it, so onRetire is not held up
// by GL calls. A version is looked up in both maps, since pictures and tile layers are keyed
// alike.
void GlRenderer::Impl::freeRetired() {
  std::vector<uint64_t> gone;
  {
    std::lock_guard<std::mutex> lock(retiredMutex);
    gone.swap(retired);
  }
  for (uint64_t version : gone) {
    auto t = textures.find(version);
    if (t != textures.end()) {
      glDeleteTextures(1, &t->second.id);
      // GL may hand a deleted name out again. If boundTexture still held it, bindTexture would
      // take the new texture for bound and skip the bind; ~0u stands for "unknown" and forces the
      // next one.
      if (boundTexture == t->second.id) boundTexture = ~0u;
      textures.erase(t);
    }
    auto l = tileLayers.find(version);
    if (l != tileLayers.end()) {
      freeLayer(l->second);
      boundTexture = ~0u;
      tileLayers.erase(l);
    }
  }
}

size_t GlRenderer::Impl::heldBytes() const {
  size_t total = text.bytes();
  for (const auto& entry : textures) total += entry.second.bytes;
  for (const auto& entry : tileLayers) total += entry.second.bytes;
  return total;
}

// Skips a bind that GL already has. This works only while boundTexture is true to GL, so code that
// calls glBindTexture directly must set boundTexture too, as upload and ensureFramebuffer do.
void GlRenderer::Impl::bindTexture(GLuint id) {
  if (boundTexture == id) return;
  glBindTexture(GL_TEXTURE_2D, id);
  boundTexture = id;
  ++stats.stateChanges;
}

// Only the vertex buffer is compared, so a given vbo must go with the same ibo each time. The
// pointers are set after the bind because glVertexAttribPointer records the array buffer bound at
// that moment.
void GlRenderer::Impl::bindBuffers(GLuint vbo, GLuint ibo) {
  if (boundBuffer == vbo) return;
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  const GLsizei stride = sizeof(Vertex);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, c0)));
  // Normalised: the shader sees colour bytes 0..255 as 0..1.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, r)));
  boundBuffer = vbo;
  ++stats.stateChanges;
}

// Joins toPixel with the step from pixels to clip space. With a width of 800, sx is 0.0025, so x =
// 0 gives -1 and x = 800 gives 1. For a window 600 high, y = 0 gives 1 and y = 600 gives -1;
// offscreen the sign is turned, so the frame's top row lands in the framebuffer's first row.
void GlRenderer::Impl::clipRows(const AffineTransform& toPixel, float r0[3], float r1[3]) const {
  const float sy = offscreen ? 2.f / float(height) : -2.f / float(height);
  const float oy = offscreen ? -1.f : 1.f;
  const float sx = 2.f / float(width);
  r0[0] = sx * toPixel.a, r0[1] = sx * toPixel.c, r0[2] = sx * toPixel.tx - 1.f;
  r1[0] = sy * toPixel.b, r1[1] = sy * toPixel.d, r1[2] = sy * toPixel.ty + oy;
}

// Uploads just the rows that differ from the last ones sent. The result also depends on width,
// height and offscreen, so it has to be called again after one of these changes, even for the same
// matrix. `program` must be in use.
void GlRenderer::Impl::setTransform(const AffineTransform& toPixel) {
  float r0[3], r1[3];
  clipRows(toPixel, r0, r1);
  if (std::memcmp(r0, row0, sizeof r0) != 0) {
    std::memcpy(row0, r0, sizeof r0);
    glUniform3fv(uRow0, 1, row0);
    ++stats.stateChanges;
  }
  if (std::memcmp(r1, row1, sizeof r1) != 0) {
    std::memcpy(row1, r1, sizeof r1);
    glUniform3fv(uRow1, 1, row1);
    ++stats.stateChanges;
  }
}

// Takes effect at once and does not flush: vertices queued earlier would be drawn with the new
// cut, so callers flush first. A value of -1 discards nothing, as alpha is not below 0.
void GlRenderer::Impl::setCut(float value) {
  if (cut == value) return;
  cut = value;
  glUniform1f(uCut, value);
  ++stats.stateChanges;
}

void GlRenderer::Impl::setSwap(bool on) {
  const float value = on ? 1.f : 0.f;
  if (swap == value) return;
  swap = value;
  glUniform1f(uSwap, value);
  ++stats.stateChanges;
}

// The clamp of -1 tells the fragment shader to use white in place of a texel, so the vertex colour
// comes out as it is.
Vertex GlRenderer::Impl::solid(const Vec2& p, const uint8_t rgba[4]) const {
  return {p.x, p.y, 0, 0, -1, -1, -1, -1, rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Gives a premultiplied colour with the node's opacity worked in: red 1, green 0.5, alpha 0.5 at
// opacity 128 has a = 0.251, hence red 0.251 and green 0.125 before the step to bytes. In a
// coverage-only stencil the shape counts whatever its colour, so even a transparent one is written
// as 255 and passes the cut.
void GlRenderer::Impl::shapeColour(const Color4F& c, uint8_t opacity, uint8_t out[4]) const {
  if (stencilPass && coverageOnly) {
    out[0] = out[1] = out[2] = out[3] = 255;
    return;
  }
  const float a = clamp01(c.a) * opacity / 255.f;
  out[0] = byteOf(clamp01(c.r) * a), out[1] = byteOf(clamp01(c.g) * a), out[2] = byteOf(clamp01(c.b) * a);
  out[3] = byteOf(a);
}

// Tests the bounding box of the points, so a slanted shape near a corner may be kept although it
// shows nothing; one that shows is not dropped. Needs n of at least 1, since p[0] is read first.
bool GlRenderer::Impl::offFrame(const Vec2* p, int n) const {
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (int i = 1; i < n; ++i)
    x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x), y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
  return x1 < 0.f || y1 < 0.f || x0 > float(width) || y0 > float(height);
}

// Returns the GPU copy for this version of the pixels, making it on first use. Null means there is
// nothing to draw: the image is empty or larger than GL takes. The entry belongs to `textures` and
// goes when freeRetired erases its version.
const GlRenderer::Impl::GpuTexture* GlRenderer::Impl::upload(const Texture2D& texture) {
  const uint64_t version = texture.getVersion();
  auto found = textures.find(version);
  if (found != textures.end()) return &found->second;
  const Image& image = texture.getImage();
  if (image.empty()) return nullptr;
  if (image.width > maxTextureSize || image.height > maxTextureSize) {
    // Not drawn; said once for each such picture.
    if (tooLarge.insert(version).second)
      engine::log("GL", "a %dx%d picture is beyond this GL's %d pixels a side; it is not drawn", image.width,
                  image.height, int(maxTextureSize));
    return nullptr;
  }
  GpuTexture gpu;
  gpu.width = image.width, gpu.height = image.height;
  gpu.bytes = size_t(image.width) * size_t(image.height) * 4;
  gpu.source = texture.getPath().empty() ? "picture " + std::to_string(version) : texture.getPath();
  glGenTextures(1, &gpu.id);
  glBindTexture(GL_TEXTURE_2D, gpu.id);
  boundTexture = gpu.id;
  ++stats.stateChanges;
  // ES 2.0 samples a texture whose sides are not powers of two only with clamp-to-edge wrapping
  // and a filter without mipmaps; with the default parameters it would read as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (image.stride == image.width * 4) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
  } else {
    // ES 2.0 has no row length setting for uploads, so rows with padding are packed first: a
    // picture 3 wide with a stride of 16 is copied as rows of 12 bytes.
    std::vector<uint8_t> rows(gpu.bytes);
    for (int y = 0; y < image.height; ++y)
      std::memcpy(rows.data() + size_t(y) * size_t(image.width) * 4,
                  image.pixels.data() + size_t(y) * size_t(image.stride), size_t(image.width) * 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  }
  stats.textureBytes += gpu.bytes;
  return &textures.emplace(version, gpu).first->second;
}

// Makes the framebuffer on first use and gives it new storage when the size changes, keeping the
// same GL names. The early return binds nothing while the full path leaves fbo bound, so callers
// bind the framebuffer they want themselves.
bool GlRenderer::Impl::ensureFramebuffer(GLuint& fbo, GLuint& colour, GLuint& stencil, int& fw, int& fh, int w, int h) {
  if (fbo && fw == w && fh == h) return true;
  if (!fbo) {
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &colour);
    glGenRenderbuffers(1, &stencil);
  }
  glBindTexture(GL_TEXTURE_2D, colour);
  boundTexture = colour;
  // The fade texture is painted back at one texel per pixel, so nearest sampling returns its
  // pixels unblended.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The storage has undefined contents after this; drawFrame and replayFade clear before they
  // draw.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindRenderbuffer(GL_RENDERBUFFER, stencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
  fw = w, fh = h;
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Draws what `record` holds, so the caller fills it first. beginStats must come before, as the
// counters are added to here, and endRecord after, as lastRecord must still be the previous frame
// for the header comparison.
void GlRenderer::Impl::drawFrame(const Viewport& viewport, Color4B background, GLuint framebuffer, bool offscreenTarget) {
  freeRetired();
  text.beginFrame();
  width = viewport.width, height = viewport.height;
  worldToPixel = viewport.designToPixel();
  offscreen = offscreenTarget;
  targetFramebuffer = framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // The frame's own rectangle of the framebuffer: a window around it (bars) is left alone.
  glViewport(originX, originY, width, height);
  // glClear heeds the scissor but not the viewport; without the scissor test it would wipe the
  // bars around the frame as well.
  glScissor(originX, originY, width, height);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // glClear also obeys the colour and stencil masks, so both are opened before it.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glStencilMask(0xff);
  const float a = background.a / 255.f;
  glClearColor(background.r / 255.f * a, background.g / 255.f * a, background.b / 255.f * a, a);
  // The clear colour does not pass through the shader's uSwap, so red and blue change places by
  // hand: an opaque red background clears to (0, 0, 1, 1) and reads back as the bytes 0, 0, 255,
  // 255, which is B, G, R, A.
  if (offscreen) glClearColor(background.b / 255.f * a, background.g / 255.f * a, background.r / 255.f * a, a);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glUseProgram(program);
  glUniform1i(uTexture, 0);
  glActiveTexture(GL_TEXTURE0);
  for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
  // State set by others (a host's context) or by the last frame is not trusted.
  boundTexture = boundBuffer = ~0u;
  // These are values the setters below are not called with, so the first comparison fails and each
  // uniform is really sent. Zero rows serve because an identity transform has 1 or -1 in the last
  // place of both.
  std::memset(row0, 0, sizeof row0), std::memset(row1, 0, sizeof row1);
  cut = -2.f, swap = -1.f;
  std::memset(tileRows, 0, sizeof tileRows), tileSwap = -1.f;
  setSwap(offscreen);
  setCut(-1.f);
  setTransform(AffineTransform::identity());
  depth = 0, stencilPass = false, coverageOnly = false, fading = false;
  // True when both records start with the same header bytes and go to the same framebuffer. The
  // size checks keep memcmp from reading past the end of either key.
  headerUnchanged = record.headerBytes == lastRecord.headerBytes && record.headerBytes <= record.key.size() &&
                    record.headerBytes <= lastRecord.key.size() &&
                    std::memcmp(record.key.data(), lastRecord.key.data(), record.headerBytes) == 0 &&
                    framebuffer == lastFramebuffer;
  lastFramebuffer = framebuffer;
  // One slot for each command, since drawText is given the command's index. After the replay the
  // slots become lastTextDraws, kept together with the text generation they belong to.
  textDraws.assign(record.commands.size(), TextDraw());
  replay(record, 0, record.commands.size());
  // Sends the batches still queued, before the text cache closes its frame.
  flush();
  text.endFrame();
  textDraws.swap(lastTextDraws);
  lastTextGeneration = text.generation();
  stats.textureBytesHeld = heldBytes();
  stats.textBytesHeld = text.bytes();
}

// Replays the commands from `from` up to but not including `to`. A clip or a fade replays its own
// range through a nested call and returns the index after it, hence `continue` without the ++i.
void GlRenderer::Impl::replay(const FrameRecord& r, size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    const DrawCommand& c = r.commands[i];
    command = i;
    switch (c.kind) {
      case DrawCommand::Kind::TEXTURE:
        // The tile shader has no uCut and cannot discard, so within a stencil a tile layer is
        // drawn by drawTexture instead.
        if (c.grid && !stencilPass) drawTileGrid(c);
        else drawTexture(c);
        break;
      case DrawCommand::Kind::POLYGON: fillPolygon(c, r.points.data() + c.firstPoint); break;
      case DrawCommand::Kind::CIRCLE: fillCircle(c); break;
      case DrawCommand::Kind::RECT: fillRect(c); break;
      // textDraws is sized for `record`, so commands of another record get SIZE_MAX in place of an
      // index.
      case DrawCommand::Kind::TEXT: drawText(c, r.texts[c.text], &r == &record ? i : SIZE_MAX); break;
      case DrawCommand::Kind::CLIP: i = replayClip(r, i); continue;
      case DrawCommand::Kind::FADE_SCENE: i = replayFade(r, i); continue;
      default: break;
    }
    ++i;
  }
}

// Used with colour writes off, to change the stencil level over an area; the white only serves to
// give the fragments full alpha.
void GlRenderer::Impl::frameQuad(const Rect& px) {
  const uint8_t white[4] = {255, 255, 255, 255};
  const uint16_t base = begin(4);
  vertices.push_back(solid(Vec2(px.getMinX(), px.getMinY()), white));
  vertices.push_back(solid(Vec2(px.getMaxX(), px.getMinY()), white));
  vertices.push_back(solid(Vec2(px.getMaxX(), px.getMaxY()), white));
  vertices.push_back(solid(Vec2(px.getMinX(), px.getMaxY()), white));
  quadIndices(place(0, base), base);
}

// The level changes only where the comparison with ref passes. The depth test is off, so `pass` is
// the operation applied there.
void GlRenderer::Impl::stencilState(GLenum func, int ref, GLenum pass) {
  glStencilFunc(func, ref, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, pass);
  stats.stateChanges += 2;
}

// The stencil's commands lie between `at` and clip.content, the content between clip.content and
// clip.end, and the two end positions are not replayed. With the clip at 4, content 7 and end 12,
// the stencil is 5..6, the content 8..11, and the replay goes on at 13.
size_t GlRenderer::Impl::replayClip(const FrameRecord& r, size_t at) {
  const DrawCommand& clip = r.commands[at];
  const size_t stencilEnd = clip.content, end = clip.end;
  // A stencil inside a stencil only contributes coverage.
  if (stencilPass) {
    replay(r, stencilEnd + 1, end);
    return end + 1;
  }
  ++stats.masks;
  // A stencil without bounds covers nothing, so the content is hidden altogether. An inverted clip
  // goes on, because there an empty stencil shows everything.
  if (!clip.inverted && !clip.hasBounds) return end + 1;
  if (depth >= 255) {  // the stencil buffer holds no deeper level: drawn unclipped
    replay(r, stencilEnd + 1, end);
    return end + 1;
  }
  const Rect whole(-1.f, -1.f, float(width) + 2, float(height) + 2);
  // The batches queued so far belong to the state before the clip and must be sent before it
  // changes.
  flush();
  glEnable(GL_STENCIL_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  stats.stateChanges += 2;
  // 1. Raise the level where the content may show.
  stencilPass = true;
  coverageOnly = clip.alphaThreshold >= 1.f;
  // The half puts the cut between two byte values: a threshold of 0.5 gives floor(127.5) + 0.5 =
  // 127.5, so alpha 127 is discarded and 128 passes. A coverage-only stencil uses 0.5, which drops
  // just the fully transparent texels.
  setCut(coverageOnly ? 0.5f : std::floor(clip.alphaThreshold * 255.f) + 0.5f);
  if (clip.inverted) {
    // At depth 0 the quad first raises the frame from 0 to 1, then the stencil's shapes lower
    // their pixels from 1 back to 0. Where shapes overlap, the second finds 0, fails the test and
    // changes nothing. The quad is flushed between the two, since they need different stencil
    // states.
    stencilState(GL_EQUAL, depth, GL_INCR);
    setCut(-1.f);
    frameQuad(whole);
    flush();
    setCut(coverageOnly ? 0.5f : std::floor(clip.alphaThreshold * 255.f) + 0.5f);
    stencilState(GL_EQUAL, depth + 1, GL_DECR);
  } else {
    // A pixel is raised once however many shapes overlap on it: after the first it holds depth + 1
    // and no longer equals depth.
    stencilState(GL_EQUAL, depth, GL_INCR);
  }
  replay(r, at + 1, stencilEnd);
  // The stencil's batches must go out while colour writes are off and the cut is set; later they
  // would paint visible shapes.
  flush();
  stencilPass = false;
  coverageOnly = false;
  setCut(-1.f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ++stats.stateChanges;
  ++depth;
  // 2. The content at that level.
  stencilState(GL_EQUAL, depth, GL_KEEP);
  // A clip inside the content raises from this depth, lowers its pixels again and puts this
  // level's stencil state back, so the commands after it draw as before.
  replay(r, stencilEnd + 1, end);
  flush();
  // 3. Back to the level before: every pixel at this level lies inside the stencil's bounds
  // (or anywhere, for an inverted clip).
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  stencilState(GL_EQUAL, depth, GL_DECR);
  Rect area = whole;
  if (!clip.inverted) {
    // The bounds are in design units. They are widened by 2 pixels a side and kept within a pixel
    // of the frame: in a frame 800 wide, bounds from 10 to 50 give an origin of 8 and a width of
    // 52 - 8 = 44.
    const Rect px = worldToPixel.apply(clip.stencilBounds);
    area = Rect(std::max(-1.f, px.getMinX() - 2), std::max(-1.f, px.getMinY() - 2), 0, 0);
    area.size.width = std::min(float(width) + 1, px.getMaxX() + 2) - area.origin.x;
    area.size.height = std::min(float(height) + 1, px.getMaxY() + 2) - area.origin.y;
    // Written as a negation so that NaN sizes fall back as well. The whole frame is a correct, if
    // larger, area, because pixels at other levels fail the EQUAL test.
    if (!(area.size.width > 0 && area.size.height > 0)) area = whole;
  }
  frameQuad(area);
  flush();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  --depth;
  // The outermost clip turns the test off; a nested one returns to the test its enclosing content
  // draws with.
  if (depth == 0) {
    glDisable(GL_STENCIL_TEST);
    stats.stateChanges += 2;
  } else {
    stencilState(GL_EQUAL, depth, GL_KEEP);
    ++stats.stateChanges;
  }
  return end + 1;
}

size_t GlRenderer::Impl::replayFade(const FrameRecord& r, size_t at) {
  const DrawCommand& c = r.commands[at];
  const size_t end = c.end;
  if (c.opacity == 255 || fading || stencilPass ||
      !ensureFramebuffer(fadeFbo, fadeTexture, fadeStencil, fadeW, fadeH, width, height)) {
    if (fadeFbo) glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    replay(r, at + 1, end);
    return end + 1;
  }
  // The scene is drawn whole and then faded as one picture; fading each node on its own would
  // let the scene's own background show through everything drawn on it.
  flush();
  const bool wasOffscreen = offscreen;
  const int wasDepth = depth;
  // The fade framebuffer is the size of the frame, so drawing starts at (0, 0); the origin applies
  // to the target alone.
  glBindFramebuffer(GL_FRAMEBUFFER, fadeFbo);
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  // Cleared to transparent, so that places the scene leaves empty let the target show through when
  // it is painted.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_STENCIL_TEST);
  stats.stateChanges += 2;
  // This framebuffer has its own stencil, just cleared to 0, so clips inside the scene count from
  // depth 0.
  offscreen = true, fading = true, depth = 0;
  setSwap(true);
  setTransform(AffineTransform::identity());
  replay(r, at + 1, end);
  flush();
  offscreen = wasOffscreen, fading = false, depth = wasDepth;
  glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
  glViewport(originX, originY, width, height);
  glScissor(originX, originY, width, height);
  if (depth > 0) glEnable(GL_STENCIL_TEST);
  stats.stateChanges += 2;
  setSwap(offscreen);
  // offscreen may have changed, and with it the direction of y in clipRows, so the rows are worked
  // out again although the matrix is the same.
  setTransform(AffineTransform::identity());
  // The faded scene's pixels, top row first as every offscreen frame.
  const uint8_t o = c.opacity;
  const uint16_t base = begin(4);
  const float w = float(width), h = float(height);
  // The pixels are premultiplied, so the opacity scales all four channels: at 128 an opaque texel
  // ends with alpha 128. The clamp of 0..1 marks the quad as textured, and v = 0 goes with the top
  // edge because the texture's first row is the frame's top.
  vertices.push_back({0, 0, 0, 0, 0, 0, 1, 1, o, o, o, o});
  vertices.push_back({w, 0, 1, 0, 0, 0, 1, 1, o, o, o, o});
  vertices.push_back({w, h, 1, 1, 0, 0, 1, 1, o, o, o, o});
  vertices.push_back({0, h, 0, 1, 0, 0, 1, 1, o, o, o, o});
  quadIndices(place(fadeTexture, base), base);
  flush();
  return end + 1;
}

// Equal records are not enough to skip a frame: the target must also hold the last pixels, and
// invalidate() must not have been called. On a skip lastRecord stays as it is, so the next frame
// is still compared with the one drawn.
bool GlRenderer::Impl::recordChanged(Node* root, const Viewport& viewport, Color4B background, bool sameTarget) {
  recorder.recordFrame(root, viewport, background, record);
  if (sameTarget && !invalidated && record.sameKey(lastRecord)) {
    stats.frameChanged = false;
    return false;
  }
  return true;
}

// Call after recordFrame, since the node count is taken from the recorder.
void GlRenderer::Impl::beginStats() {
  stats = GlRenderer::Stats();
  draws.clear();
  stats.nodesVisited = recorder.nodesVisited();
}

// Swapped rather than copied: the old record becomes the one the next recordFrame fills.
void GlRenderer::Impl::endRecord() {
  std::swap(record, lastRecord);
  invalidated = false;
}

GlRenderer::GlRenderer() : impl_(new Impl()) { impl_->init(); }

// Even when the context is gone the listener must be removed, or a later retirement would call
// into a deleted Impl. The text cache is told as well, before its own destruction.
GlRenderer::~GlRenderer() {
  if (impl_->abandoned) {
    Texture2D::removeRetireListener(impl_.get());
    impl_->text.abandon();
  } else {
    impl_->destroy();
  }
}

void GlRenderer::abandon() { impl_->abandoned = true; }

const GlRenderer::Stats& GlRenderer::lastStats() const { return impl_->stats; }

void GlRenderer::setTracing(bool on) { impl_->tracing = on; }

const std::vector<GlRenderer::Draw>& GlRenderer::lastDraws() const { return impl_->draws; }

void GlRenderer::setTextBudget(size_t bytes) { impl_->text.setBudget(bytes); }

void GlRenderer::invalidate() { impl_->invalidated = true; }

void GlRenderer::finish() { glFinish(); }

// The bound framebuffer is remembered as the target, because a fade binds another one and has to
// return to it. The origin is reset afterwards, since offscreen frames go through the same
// drawFrame and start at (0, 0).
void GlRenderer::renderToFramebuffer(Node* root, const Viewport& viewport, Color4B background, int x, int y) {
  Impl& s = *impl_;
  if (viewport.width <= 0 || viewport.height <= 0) return;
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  s.recorder.recordFrame(root, viewport, background, s.record);
  s.beginStats();
  s.originX = x, s.originY = y;
  s.drawFrame(viewport, background, GLuint(bound), false);
  s.originX = s.originY = 0;
  s.endRecord();
}

// Records into a local probe, leaving `record` and lastRecord untouched. It costs a full walk of
// the nodes but makes no draw call.
bool GlRenderer::frameUnchanged(Node* root, const Viewport& viewport, Color4B background) {
  Impl& s = *impl_;
  if (s.invalidated) return false;
  FrameRecord probe;
  s.recorder.recordFrame(root, viewport, background, probe);
  return probe.sameKey(s.lastRecord);
}

void GlRenderer::readFramebuffer(int x, int y, int width, int height, Image& out) {
  out = Image::make(width, height);
  if (out.empty()) return;
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's rows run up from the bottom and its bytes are R, G, B, A; an Image's run down, B, G, R, A.
  for (int row = 0; row < height; ++row) {
    // Takes the rows from the other end: with a height of 3, row 0 is read from GL's row 2.
    const uint8_t* src = rgba.data() + size_t(height - 1 - row) * size_t(width) * 4;
    uint8_t* dst = out.pixels.data() + size_t(row) * size_t(out.stride);
    for (int i = 0; i < width; ++i) {
      dst[4 * i] = src[4 * i + 2], dst[4 * i + 1] = src[4 * i + 1], dst[4 * i + 2] = src[4 * i];
      dst[4 * i + 3] = src[4 * i + 3];
    }
  }
}

void GlRenderer::renderOffscreen(Node* root, const Viewport& viewport, Color4B background) {
  Impl& s = *impl_;
  if (viewport.width <= 0 || viewport.height <= 0) return;
  if (!s.ensureFramebuffer(s.frameFbo, s.frameTexture, s.frameStencil, s.frameW, s.frameH, viewport.width,
                           viewport.height)) {
    engine::log("GL", "no offscreen framebuffer of %dx%d", viewport.width, viewport.height);
    return;
  }
  s.recorder.recordFrame(root, viewport, background, s.record);
  s.beginStats();
  s.drawFrame(viewport, background, s.frameFbo, true);
  s.endRecord();
}

void GlRenderer::render(Node* root, const Viewport& viewport, Image& target, Color4B background) {
  Impl& s = *impl_;
  // The stamp shows that the target's pixels are those of this renderer's last read-back; 0 means
  // the image carries no stamp.
  const bool sameTarget = !target.empty() && target.width == viewport.width && target.height == viewport.height &&
                          target.frameStamp != 0 && target.frameStamp == s.lastStamp;
  if (!s.recordChanged(root, viewport, background, sameTarget)) return;
  if (viewport.width <= 0 || viewport.height <= 0) {
    target = Image();
    return;
  }
  if (!s.ensureFramebuffer(s.frameFbo, s.frameTexture, s.frameStencil, s.frameW, s.frameH, viewport.width,
                           viewport.height)) {
    engine::log("GL", "no offscreen framebuffer of %dx%d", viewport.width, viewport.height);
    return;
  }
  s.beginStats();
  s.drawFrame(viewport, background, s.frameFbo, true);
  s.endRecord();
  if (target.width != viewport.width || target.height != viewport.height || target.empty())
    target = Image::make(viewport.width, viewport.height);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // drawFrame leaves frameFbo bound, and offscreen frames are already in the Image's byte order
  // and row order, so no conversion pass is needed. GL writes rows of width * 4 bytes without
  // gaps, so the target's stride must be just that.
  glReadPixels(0, 0, viewport.width, viewport.height, GL_RGBA, GL_UNSIGNED_BYTE, target.pixels.data());
  static uint64_t stamps = uint64_t(1) << 62;  // apart from the cairo renderer's stamps
  // The counter is shared by the GlRenderer instances, so a target last drawn by another of them
  // does not match lastStamp.
  target.frameStamp = s.lastStamp = ++stamps;
  s.stats.frameChanged = true;
}

}  // namespace engine
