// GlRenderer: the replay of a frame record with OpenGL ES 2.0.
//
// Textures hold pixels in the engine's memory order (B, G, R, A bytes of premultiplied
// 0xAARRGGBB words, uploaded as they are); the shader reads them back as .bgra. Frames drawn
// offscreen are written in that same order and with the frame's top row first, so glReadPixels
// gives an Image's bytes as they are; a window's framebuffer gets true RGBA, top row up.
#include "engine/render/gl/GlRenderer.h"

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
// uRepeat > 0 (tile layers): vUv counts tiles along a run of equal cells and vClamp is the
// tile's place in the atlas (origin, size); each cell samples its own tile, clamped uHalf
// (half a texel, in tile units) inside its edges as a single cell would be.
const char* const kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uTexture;
uniform float uCut;
uniform float uSwap;
uniform float uRepeat;
uniform vec2 uHalf;
varying vec2 vUv;
varying vec4 vClamp;
varying vec4 vColor;
void main() {
  vec4 t;
  if (uRepeat > 0.5) t = texture2D(uTexture, vClamp.xy + clamp(fract(vUv), uHalf, 1.0 - uHalf) * vClamp.zw).bgra;
  else t = vClamp.x < 0.0 ? vec4(1.0) : texture2D(uTexture, clamp(vUv, vClamp.xy, vClamp.zw)).bgra;
  vec4 c = t * vColor;
  if (c.a * 255.0 < uCut) discard;
  gl_FragColor = uSwap > 0.5 ? c.bgra : c;
}
)";

struct Vertex {
  float x, y, u, v;
  float c0, c1, c2, c3;  // texture clamp (u0, v0, u1, v1); c0 < 0: untextured
  uint8_t r, g, b, a;    // premultiplied
};

bool finite(const AffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.tx) && std::isfinite(t.ty);
}

bool drawable(const AffineTransform& t) {
  return finite(t) && std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c) > 1e-12;
}

bool invert(const AffineTransform& t, AffineTransform& out) {
  const double det = double(t.a) * t.d - double(t.b) * t.c;
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
  const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
  out = AffineTransform{float(a), float(b), float(c), float(d), float(-(a * t.tx + c * t.ty)), float(-(b * t.tx + d * t.ty))};
  return true;
}

float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
uint8_t byteOf(float v) { return uint8_t(std::lround(clamp01(v) * 255.f)); }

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

struct GlRenderer::Impl {
  GLuint program = 0;
  GLint uRow0 = -1, uRow1 = -1, uCut = -1, uSwap = -1, uTexture = -1, uRepeat = -1, uHalf = -1;
  GLuint streamVbo = 0, streamIbo = 0;
  GlRenderer::Stats stats;
  FrameRecorder recorder;
  FrameRecord record, lastRecord;
  uint64_t lastStamp = 0;
  bool invalidated = true;
  bool abandoned = false;  // the context is gone: nothing to free

  // Pictures on the GPU by version of their pixels; retired versions are freed at the next frame.
  struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    size_t bytes = 0;
  };
  std::unordered_map<uint64_t, GpuTexture> textures;
  struct TileLayer {
    GLuint atlas = 0, vbo = 0, ibo = 0;
    GLsizei indices = 0;
    // Each row's runs of equal cells, one quad each (first column, past-the-end column, first
    // of the quad's four vertices), top row first: a frame sends the indices of the runs it
    // shows and draws them in one call.
    struct Run {
      int from, to;
      int32_t vertex;
    };
    std::vector<std::vector<Run>> runs;
    float half[2] = {0, 0};
    int rows = 0, columns = 0;
    int shown[4] = {-1, -1, -1, -1};  // the cell range whose indices the index buffer holds
    GLsizei shownIndices = 0;
    Rect dest;
    size_t bytes = 0;
  };
  std::unordered_map<uint64_t, TileLayer> tileLayers;  // by the layer picture's version
  std::mutex retiredMutex;
  std::vector<uint64_t> retired;
  GlTextCache text;
  GLint maxTextureSize = 2048;

  // The frame being drawn.
  int width = 0, height = 0;
  AffineTransform worldToPixel;
  bool offscreen = false;  // orientation and byte order of the framebuffer drawn into
  GLuint lastFramebuffer = ~0u;
  int originX = 0, originY = 0;  // where the frame lies in the target framebuffer (GL's bottom-left)
  GLuint targetFramebuffer = 0;
  GLuint frameFbo = 0, frameTexture = 0, frameStencil = 0;
  int frameW = 0, frameH = 0;
  GLuint fadeFbo = 0, fadeTexture = 0, fadeStencil = 0;
  int fadeW = 0, fadeH = 0;
  int depth = 0;            // stencil level the content draws at
  bool stencilPass = false;  // drawing a stencil's coverage
  bool coverageOnly = false;  // ... with no alpha threshold: every shape and picture rectangle counts
  bool fading = false;

  // Each text command's quad in this frame and the last, by command index (texture 0: none).
  struct TextDraw {
    GLuint texture = 0;
    Vertex quad[4];
  };
  std::vector<TextDraw> textDraws, lastTextDraws;
  uint64_t lastTextGeneration = 0;
  bool headerUnchanged = false;  // the viewport and background are the last frame's

  // The batch.
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> tileIndices;
  GLuint batchTexture = 0;
  // GL state as last set, so unchanged state costs nothing.
  GLuint boundTexture = ~0u;
  GLuint boundBuffer = ~0u;
  float row0[3] = {0, 0, 0}, row1[3] = {0, 0, 0};
  float cut = -2.f, swap = -1.f;

  static void onRetire(void* owner, uint64_t version) {
    auto* self = static_cast<Impl*>(owner);
    std::lock_guard<std::mutex> lock(self->retiredMutex);
    self->retired.push_back(version);
  }

  void init() {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "aPos");
    glBindAttribLocation(program, 1, "aUv");
    glBindAttribLocation(program, 2, "aClamp");
    glBindAttribLocation(program, 3, "aColor");
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) engine::log("GL", "the renderer's program does not link");
    uRow0 = glGetUniformLocation(program, "uRow0");
    uRow1 = glGetUniformLocation(program, "uRow1");
    uCut = glGetUniformLocation(program, "uCut");
    uRepeat = glGetUniformLocation(program, "uRepeat");
    uHalf = glGetUniformLocation(program, "uHalf");
    uSwap = glGetUniformLocation(program, "uSwap");
    uTexture = glGetUniformLocation(program, "uTexture");
    glGenBuffers(1, &streamVbo);
    glGenBuffers(1, &streamIbo);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    Texture2D::addRetireListener(this, &Impl::onRetire);
  }

  void destroy() {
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
  }

  void freeLayer(TileLayer& layer) {
    glDeleteTextures(1, &layer.atlas);
    glDeleteBuffers(1, &layer.vbo);
    glDeleteBuffers(1, &layer.ibo);
  }

  void freeRetired() {
    std::vector<uint64_t> gone;
    {
      std::lock_guard<std::mutex> lock(retiredMutex);
      gone.swap(retired);
    }
    for (uint64_t version : gone) {
      auto t = textures.find(version);
      if (t != textures.end()) {
        glDeleteTextures(1, &t->second.id);
        if (boundTexture == t->second.id) boundTexture = ~0u;
        textures.erase(t);
      }
      auto l = tileLayers.find(version);
      if (l != tileLayers.end()) {
        freeLayer(l->second);
        boundTexture = boundBuffer = ~0u;
        tileLayers.erase(l);
      }
    }
  }

  size_t heldBytes() const {
    size_t total = text.bytes();
    for (const auto& entry : textures) total += entry.second.bytes;
    for (const auto& entry : tileLayers) total += entry.second.bytes;
    return total;
  }

  // --- state, counted ---
  void bindTexture(GLuint id) {
    if (boundTexture == id) return;
    glBindTexture(GL_TEXTURE_2D, id);
    boundTexture = id;
    ++stats.stateChanges;
  }
  void bindBuffers(GLuint vbo, GLuint ibo) {
    if (boundBuffer == vbo) return;
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    const GLsizei stride = sizeof(Vertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, c0)));
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, r)));
    boundBuffer = vbo;
    ++stats.stateChanges;
  }
  // Node (or pixel, with the identity) coordinates to clip space through `toPixel`.
  void setTransform(const AffineTransform& toPixel) {
    const float sy = offscreen ? 2.f / float(height) : -2.f / float(height);
    const float oy = offscreen ? -1.f : 1.f;
    const float sx = 2.f / float(width);
    const float r0[3] = {sx * toPixel.a, sx * toPixel.c, sx * toPixel.tx - 1.f};
    const float r1[3] = {sy * toPixel.b, sy * toPixel.d, sy * toPixel.ty + oy};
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
  void setCut(float value) {
    if (cut == value) return;
    cut = value;
    glUniform1f(uCut, value);
    ++stats.stateChanges;
  }
  void setSwap(bool on) {
    const float value = on ? 1.f : 0.f;
    if (swap == value) return;
    swap = value;
    glUniform1f(uSwap, value);
    ++stats.stateChanges;
  }

  // --- the batch ---
  void flush() {
    if (indices.empty()) return;
    bindBuffers(streamVbo, streamIbo);
    if (batchTexture) bindTexture(batchTexture);
    const size_t vbytes = vertices.size() * sizeof(Vertex), ibytes = indices.size() * sizeof(uint16_t);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbytes), vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ibytes), indices.data(), GL_STREAM_DRAW);
    stats.vertexBytes += vbytes + ibytes;
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    ++stats.drawCalls;
    vertices.clear();
    indices.clear();
    batchTexture = 0;
  }
  // Room for `n` more vertices drawn with `texture` (0: untextured, fits any batch); returns
  // the index of the first.
  uint16_t reserve(size_t n, GLuint texture) {
    if (texture && batchTexture && texture != batchTexture) flush();
    if (vertices.size() + n > 65000) {
      const GLuint keep = batchTexture;
      flush();
      batchTexture = keep;
    }
    if (texture) batchTexture = texture;
    return uint16_t(vertices.size());
  }
  void quadIndices(uint16_t base) {
    const uint16_t q[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
    indices.insert(indices.end(), q, q + 6);
  }
  Vertex solid(const Vec2& p, const uint8_t rgba[4]) const {
    return {p.x, p.y, 0, 0, -1, -1, -1, -1, rgba[0], rgba[1], rgba[2], rgba[3]};
  }
  // Premultiplied colour bytes of a shape's colour at `opacity` (white while drawing coverage).
  void shapeColour(const Color4F& c, uint8_t opacity, uint8_t out[4]) const {
    if (stencilPass && coverageOnly) {
      out[0] = out[1] = out[2] = out[3] = 255;
      return;
    }
    const float a = clamp01(c.a) * opacity / 255.f;
    out[0] = byteOf(clamp01(c.r) * a), out[1] = byteOf(clamp01(c.g) * a), out[2] = byteOf(clamp01(c.b) * a);
    out[3] = byteOf(a);
  }
  bool offFrame(const Vec2* p, int n) const {
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < n; ++i)
      x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x), y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
    return x1 < 0.f || y1 < 0.f || x0 > float(width) || y0 > float(height);
  }

  const GpuTexture* upload(const Texture2D& texture) {
    const uint64_t version = texture.getVersion();
    auto found = textures.find(version);
    if (found != textures.end()) return &found->second;
    const Image& image = texture.getImage();
    if (image.empty() || image.width > maxTextureSize || image.height > maxTextureSize) return nullptr;
    GpuTexture gpu;
    gpu.width = image.width, gpu.height = image.height;
    gpu.bytes = size_t(image.width) * size_t(image.height) * 4;
    glGenTextures(1, &gpu.id);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    boundTexture = gpu.id;
    ++stats.stateChanges;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (image.stride == image.width * 4) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   image.pixels.data());
    } else {
      std::vector<uint8_t> rows(gpu.bytes);
      for (int y = 0; y < image.height; ++y)
        std::memcpy(rows.data() + size_t(y) * size_t(image.width) * 4,
                    image.pixels.data() + size_t(y) * size_t(image.stride), size_t(image.width) * 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    }
    stats.textureBytes += gpu.bytes;
    return &textures.emplace(version, gpu).first->second;
  }

  // --- framebuffers ---
  // A colour texture with a stencil buffer of w × h; false when GL refuses it.
  bool ensureFramebuffer(GLuint& fbo, GLuint& colour, GLuint& stencil, int& fw, int& fh, int w, int h) {
    if (fbo && fw == w && fh == h) return true;
    if (!fbo) {
      glGenFramebuffers(1, &fbo);
      glGenTextures(1, &colour);
      glGenRenderbuffers(1, &stencil);
    }
    glBindTexture(GL_TEXTURE_2D, colour);
    boundTexture = colour;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    fw = w, fh = h;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  // --- the frame ---
  void drawFrame(const Viewport& viewport, Color4B background, GLuint framebuffer, bool offscreenTarget) {
    freeRetired();
    text.beginFrame();
    width = viewport.width, height = viewport.height;
    worldToPixel = viewport.designToPixel();
    offscreen = offscreenTarget;
    targetFramebuffer = framebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The frame's own rectangle of the framebuffer: a window around it (bars) is left alone.
    glViewport(originX, originY, width, height);
    glScissor(originX, originY, width, height);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xff);
    const float a = background.a / 255.f;
    glClearColor(background.r / 255.f * a, background.g / 255.f * a, background.b / 255.f * a, a);
    if (offscreen) glClearColor(background.b / 255.f * a, background.g / 255.f * a, background.r / 255.f * a, a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glUseProgram(program);
    glUniform1i(uTexture, 0);
    glActiveTexture(GL_TEXTURE0);
    for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
    // State set by others (a host's context) or by the last frame is not trusted.
    boundTexture = boundBuffer = ~0u;
    std::memset(row0, 0, sizeof row0), std::memset(row1, 0, sizeof row1);
    cut = -2.f, swap = -1.f;
    setSwap(offscreen);
    setCut(-1.f);
    glUniform1f(uRepeat, 0.f);
    setTransform(AffineTransform::identity());
    depth = 0, stencilPass = false, coverageOnly = false, fading = false;
    headerUnchanged = record.headerBytes == lastRecord.headerBytes && record.headerBytes <= record.key.size() &&
                      record.headerBytes <= lastRecord.key.size() &&
                      std::memcmp(record.key.data(), lastRecord.key.data(), record.headerBytes) == 0 &&
                      framebuffer == lastFramebuffer;
    lastFramebuffer = framebuffer;
    textDraws.assign(record.commands.size(), TextDraw());
    replay(record, 0, record.commands.size());
    flush();
    text.endFrame();
    textDraws.swap(lastTextDraws);
    lastTextGeneration = text.generation();
    stats.textureBytesHeld = heldBytes();
    stats.textBytesHeld = text.bytes();
  }

  void replay(const FrameRecord& r, size_t from, size_t to) {
    for (size_t i = from; i < to;) {
      const DrawCommand& c = r.commands[i];
      switch (c.kind) {
        case DrawCommand::Kind::TEXTURE:
          if (c.grid && !stencilPass) drawTileGrid(c);
          else drawTexture(c);
          break;
        case DrawCommand::Kind::POLYGON: fillPolygon(c, r.points.data() + c.firstPoint); break;
        case DrawCommand::Kind::CIRCLE: fillCircle(c); break;
        case DrawCommand::Kind::RECT: fillRect(c); break;
        case DrawCommand::Kind::TEXT: drawText(c, r.texts[c.text], &r == &record ? i : SIZE_MAX); break;
        case DrawCommand::Kind::CLIP: i = replayClip(r, i); continue;
        case DrawCommand::Kind::FADE_SCENE: i = replayFade(r, i); continue;
        default: break;
      }
      ++i;
    }
  }

  // Pixels of the frame as an untextured quad (stencil levels over the whole frame).
  void frameQuad(const Rect& px) {
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint16_t base = reserve(4, 0);
    vertices.push_back(solid(Vec2(px.getMinX(), px.getMinY()), white));
    vertices.push_back(solid(Vec2(px.getMaxX(), px.getMinY()), white));
    vertices.push_back(solid(Vec2(px.getMaxX(), px.getMaxY()), white));
    vertices.push_back(solid(Vec2(px.getMinX(), px.getMaxY()), white));
    quadIndices(base);
  }

  void stencilState(GLenum func, int ref, GLenum pass) {
    glStencilFunc(func, ref, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, pass);
    stats.stateChanges += 2;
  }

  size_t replayClip(const FrameRecord& r, size_t at) {
    const DrawCommand& clip = r.commands[at];
    const size_t stencilEnd = clip.content, end = clip.end;
    // A stencil inside a stencil only contributes coverage.
    if (stencilPass) {
      replay(r, stencilEnd + 1, end);
      return end + 1;
    }
    ++stats.masks;
    if (!clip.inverted && !clip.hasBounds) return end + 1;
    if (depth >= 255) {  // the stencil buffer holds no deeper level: drawn unclipped
      replay(r, stencilEnd + 1, end);
      return end + 1;
    }
    const Rect whole(-1.f, -1.f, float(width) + 2, float(height) + 2);
    flush();
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    stats.stateChanges += 2;
    // 1. Raise the level where the content may show.
    stencilPass = true;
    coverageOnly = clip.alphaThreshold >= 1.f;
    setCut(coverageOnly ? 0.5f : std::floor(clip.alphaThreshold * 255.f) + 0.5f);
    if (clip.inverted) {
      stencilState(GL_EQUAL, depth, GL_INCR);
      setCut(-1.f);
      frameQuad(whole);
      flush();
      setCut(coverageOnly ? 0.5f : std::floor(clip.alphaThreshold * 255.f) + 0.5f);
      stencilState(GL_EQUAL, depth + 1, GL_DECR);
    } else {
      stencilState(GL_EQUAL, depth, GL_INCR);
    }
    replay(r, at + 1, stencilEnd);
    flush();
    stencilPass = false;
    coverageOnly = false;
    setCut(-1.f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ++stats.stateChanges;
    ++depth;
    // 2. The content at that level.
    stencilState(GL_EQUAL, depth, GL_KEEP);
    replay(r, stencilEnd + 1, end);
    flush();
    // 3. Back to the level before: every pixel at this level lies inside the stencil's bounds
    // (or anywhere, for an inverted clip).
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    stencilState(GL_EQUAL, depth, GL_DECR);
    Rect area = whole;
    if (!clip.inverted) {
      const Rect px = worldToPixel.apply(clip.stencilBounds);
      area = Rect(std::max(-1.f, px.getMinX() - 2), std::max(-1.f, px.getMinY() - 2), 0, 0);
      area.size.width = std::min(float(width) + 1, px.getMaxX() + 2) - area.origin.x;
      area.size.height = std::min(float(height) + 1, px.getMaxY() + 2) - area.origin.y;
      if (!(area.size.width > 0 && area.size.height > 0)) area = whole;
    }
    frameQuad(area);
    flush();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    --depth;
    if (depth == 0) {
      glDisable(GL_STENCIL_TEST);
      stats.stateChanges += 2;
    } else {
      stencilState(GL_EQUAL, depth, GL_KEEP);
      ++stats.stateChanges;
    }
    return end + 1;
  }

  size_t replayFade(const FrameRecord& r, size_t at) {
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
    glBindFramebuffer(GL_FRAMEBUFFER, fadeFbo);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_STENCIL_TEST);
    stats.stateChanges += 2;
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
    setTransform(AffineTransform::identity());
    // The faded scene's pixels, top row first as every offscreen frame.
    const uint8_t o = c.opacity;
    const uint16_t base = reserve(4, fadeTexture);
    const float w = float(width), h = float(height);
    vertices.push_back({0, 0, 0, 0, 0, 0, 1, 1, o, o, o, o});
    vertices.push_back({w, 0, 1, 0, 0, 0, 1, 1, o, o, o, o});
    vertices.push_back({w, h, 1, 1, 0, 0, 1, 1, o, o, o, o});
    vertices.push_back({0, h, 0, 1, 0, 0, 1, 1, o, o, o, o});
    quadIndices(base);
    flush();
    return end + 1;
  }

  void drawTexture(const DrawCommand& c) {
    const Image& image = c.texture->getImage();
    if (image.empty()) return;
    const double regionW = c.rotated ? c.textureRect.size.height : c.textureRect.size.width;
    const double regionH = c.rotated ? c.textureRect.size.width : c.textureRect.size.height;
    const float rx = std::floor(c.textureRect.origin.x), ry = std::floor(c.textureRect.origin.y);
    const float rw = float(std::lround(regionW)), rh = float(std::lround(regionH));
    const Rect& d = c.localDest;
    const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) return;
    // Node-space corners: bottom-left, bottom-right, top-right, top-left; and where each sits in
    // the region (pixels from its top-left corner).
    const Vec2 node[4] = {Vec2(d.getMinX(), d.getMinY()), Vec2(d.getMaxX(), d.getMinY()),
                          Vec2(d.getMaxX(), d.getMaxY()), Vec2(d.getMinX(), d.getMaxY())};
    Vec2 px[4];
    for (int i = 0; i < 4; ++i) px[i] = full.apply(node[i]);
    if (offFrame(px, 4)) return;
    const bool asRect = stencilPass && coverageOnly;  // a stencil picture counts as its rectangle
    const GpuTexture* gpu = asRect ? nullptr : upload(*c.texture);
    if (!asRect && !gpu) return;
    uint8_t colour[4];
    if (asRect) {
      colour[0] = colour[1] = colour[2] = colour[3] = 255;
    } else {
      const float o = c.opacity / 255.f;
      colour[0] = byteOf(c.tint.r / 255.f * o), colour[1] = byteOf(c.tint.g / 255.f * o);
      colour[2] = byteOf(c.tint.b / 255.f * o), colour[3] = c.opacity;
    }
    const uint16_t base = reserve(4, asRect ? 0 : gpu->id);
    if (asRect) {
      for (int i = 0; i < 4; ++i) vertices.push_back(solid(px[i], colour));
    } else {
      // Upright: node bottom-left is the region's bottom-left. Stored turned 90° clockwise: node
      // x runs down the region and node y across it (as the cairo renderer's pattern).
      const Vec2 upright[4] = {Vec2(0, rh), Vec2(rw, rh), Vec2(rw, 0), Vec2(0, 0)};
      const Vec2 turned[4] = {Vec2(0, 0), Vec2(0, rh), Vec2(rw, rh), Vec2(rw, 0)};
      const Vec2* region = c.rotated ? turned : upright;
      const float tw = float(gpu->width), th = float(gpu->height);
      const float c0 = (rx + 0.5f) / tw, c1 = (ry + 0.5f) / th, c2 = (rx + rw - 0.5f) / tw, c3 = (ry + rh - 0.5f) / th;
      for (int i = 0; i < 4; ++i)
        vertices.push_back({px[i].x, px[i].y, (rx + region[i].x) / tw, (ry + region[i].y) / th, c0, c1, c2, c3,
                            colour[0], colour[1], colour[2], colour[3]});
    }
    quadIndices(base);
  }

  // The layer's static buffers: one quad per non-empty cell in node space, over an atlas of its
  // tiles (each with a one-pixel border of its own edge pixels).
  TileLayer* tileLayer(const DrawCommand& c) {
    const TileGrid& grid = *c.grid;
    const uint64_t version = c.texture->getVersion();
    auto found = tileLayers.find(version);
    if (found != tileLayers.end()) {
      if (std::memcmp(&found->second.dest, &c.localDest, sizeof(Rect)) == 0) return &found->second;
      freeLayer(found->second);
      boundTexture = boundBuffer = ~0u;
      tileLayers.erase(found);
    }
    const int cw = grid.cellWidth, ch = grid.cellHeight, n = int(grid.tiles.size());
    if (cw <= 0 || ch <= 0 || n <= 0 || grid.columns <= 0 || grid.rows <= 0 ||
        grid.cells.size() != size_t(grid.columns) * size_t(grid.rows))
      return nullptr;
    for (const Texture2D* tile : grid.tiles)
      if (tile && (tile->getPixelsWide() != cw || tile->getPixelsHigh() != ch)) return nullptr;
    const int across = int(std::ceil(std::sqrt(double(n))));
    const int down = (n + across - 1) / across;
    const int aw = across * (cw + 2), ah = down * (ch + 2);
    if (aw > maxTextureSize || ah > maxTextureSize) return nullptr;
    std::vector<uint32_t> atlas(size_t(aw) * size_t(ah), 0);
    for (int t = 0; t < n; ++t) {
      const Texture2D* tile = grid.tiles[size_t(t)];
      if (!tile) continue;
      const Image& img = tile->getImage();
      const int ox = (t % across) * (cw + 2), oy = (t / across) * (ch + 2);
      for (int y = -1; y <= ch; ++y) {
        const int sy = std::clamp(y, 0, ch - 1);
        const uint8_t* src = img.pixels.data() + size_t(sy) * size_t(img.stride);
        uint32_t* dst = atlas.data() + size_t(oy + 1 + y) * size_t(aw) + size_t(ox);
        dst[0] = loadPixel(src);
        std::memcpy(dst + 1, src, size_t(cw) * 4);
        dst[cw + 1] = loadPixel(src + size_t(cw - 1) * 4);
      }
    }
    const Rect& d = c.localDest;
    const float pw = float(grid.columns * cw), ph = float(grid.rows * ch);
    std::vector<Vertex> verts;
    TileLayer layer;
    layer.runs.resize(size_t(grid.rows));
    layer.half[0] = 0.5f / float(cw), layer.half[1] = 0.5f / float(ch);
    for (int r = 0; r < grid.rows; ++r) {
      for (int col = 0; col < grid.columns;) {
        const int32_t t = grid.cells[size_t(r) * size_t(grid.columns) + size_t(col)];
        int end = col + 1;
        while (end < grid.columns && grid.cells[size_t(r) * size_t(grid.columns) + size_t(end)] == t) ++end;
        if (t < 0 || t >= n || !grid.tiles[size_t(t)]) {
          col = end;
          continue;
        }
        if (verts.size() + 4 > 65535) return nullptr;
        layer.runs[size_t(r)].push_back({col, end, int32_t(verts.size())});
        const float x0 = d.getMinX() + col * cw / pw * d.size.width, x1 = d.getMinX() + end * cw / pw * d.size.width;
        const float yTop = d.getMaxY() - r * ch / ph * d.size.height;
        const float yBottom = d.getMaxY() - (r + 1) * ch / ph * d.size.height;
        const float ax = float((t % across) * (cw + 2) + 1), ay = float((t / across) * (ch + 2) + 1);
        const float k0 = ax / aw, k1 = ay / ah, k2 = float(cw) / aw, k3 = float(ch) / ah;  // the tile in the atlas
        const float length = float(end - col);
        verts.push_back({x0, yBottom, 0, 1, k0, k1, k2, k3, 255, 255, 255, 255});
        verts.push_back({x1, yBottom, length, 1, k0, k1, k2, k3, 255, 255, 255, 255});
        verts.push_back({x1, yTop, length, 0, k0, k1, k2, k3, 255, 255, 255, 255});
        verts.push_back({x0, yTop, 0, 0, k0, k1, k2, k3, 255, 255, 255, 255});
        col = end;
      }
    }
    layer.rows = grid.rows, layer.columns = grid.columns;
    layer.dest = d;
    layer.indices = GLsizei(verts.size() / 4 * 6);
    glGenTextures(1, &layer.atlas);
    bindTexture(layer.atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, aw, ah, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
    stats.textureBytes += atlas.size() * 4;
    glGenBuffers(1, &layer.vbo);
    glGenBuffers(1, &layer.ibo);
    boundBuffer = ~0u;
    bindBuffers(layer.vbo, layer.ibo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Vertex)), verts.data(), GL_STATIC_DRAW);
    stats.vertexBytes += verts.size() * sizeof(Vertex);
    layer.bytes = atlas.size() * 4;
    return &tileLayers.emplace(version, layer).first->second;
  }

  void drawTileGrid(const DrawCommand& c) {
    const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) return;
    flush();
    TileLayer* layer = tileLayer(c);
    if (!layer) {
      drawTexture(c);
      return;
    }
    if (layer->indices == 0) return;
    // The layer's opacity: the static vertices are white, so the fade goes through the vertex
    // attribute's constant value instead of the array.
    bindBuffers(layer->vbo, layer->ibo);
    bindTexture(layer->atlas);
    if (c.opacity != 255) {
      glDisableVertexAttribArray(3);
      const float o = c.opacity / 255.f;
      glVertexAttrib4f(3, o, o, o, o);
      stats.stateChanges += 2;
    }
    // The cells the frame shows: its corners taken back into the layer's node space.
    int r0 = 0, r1 = layer->rows, c0 = 0, c1 = layer->columns;
    AffineTransform back;
    const Rect& d = c.localDest;
    if (invert(full, back) && d.size.width > 0 && d.size.height > 0) {
      float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
      for (const Vec2& corner : {Vec2(0, 0), Vec2(float(width), 0), Vec2(0, float(height)), Vec2(float(width), float(height))}) {
        const Vec2 p = back.apply(corner);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
      const double cellW = double(d.size.width) / layer->columns, cellH = double(d.size.height) / layer->rows;
      c0 = int(std::clamp(std::floor((double(x0) - d.getMinX()) / cellW), 0.0, double(layer->columns)));
      c1 = int(std::clamp(std::ceil((double(x1) - d.getMinX()) / cellW), 0.0, double(layer->columns)));
      r0 = int(std::clamp(std::floor((double(d.getMaxY()) - y1) / cellH), 0.0, double(layer->rows)));  // rows run down
      r1 = int(std::clamp(std::ceil((double(d.getMaxY()) - y0) / cellH), 0.0, double(layer->rows)));
    }
    bindBuffers(layer->vbo, layer->ibo);
    const int range[4] = {r0, r1, c0, c1};
    if (std::memcmp(range, layer->shown, sizeof range) != 0) {
      // Another cell range on the frame (the layer moved by a cell or more): its indices.
      tileIndices.clear();
      for (int r = r0; r < r1; ++r)
        for (const TileLayer::Run& run : layer->runs[size_t(r)]) {
          if (run.to <= c0 || run.from >= c1) continue;
          const uint16_t base = uint16_t(run.vertex);
          const uint16_t q[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
          tileIndices.insert(tileIndices.end(), q, q + 6);
        }
      const size_t bytes = tileIndices.size() * sizeof(uint16_t);
      if (bytes) glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), tileIndices.data(), GL_DYNAMIC_DRAW);
      stats.vertexBytes += bytes;
      std::memcpy(layer->shown, range, sizeof range);
      layer->shownIndices = GLsizei(tileIndices.size());
    }
    if (layer->shownIndices > 0) {
      setTransform(full);
      glUniform1f(uRepeat, 1.f);
      glUniform2f(uHalf, layer->half[0], layer->half[1]);
      glDrawElements(GL_TRIANGLES, layer->shownIndices, GL_UNSIGNED_SHORT, nullptr);
      glUniform1f(uRepeat, 0.f);
      stats.stateChanges += 3;
      ++stats.drawCalls;
    }
    if (c.opacity != 255) {
      glEnableVertexAttribArray(3);
      ++stats.stateChanges;
    }
    setTransform(AffineTransform::identity());
  }

  void fillPolygon(const DrawCommand& c, const Vec2* points) {
    const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
    const int n = c.pointCount;
    if (!drawable(full) || n < 3) return;
    std::vector<Vec2> px(static_cast<size_t>(n));
    // Corners far beyond the frame (a band "to infinity") are pulled in to a guard box: the
    // rasteriser loses precision out there, and within the frame nothing changes for the
    // shapes that reach that far (bands and boxes).
    const float guardX = float(width) + 4096.f, guardY = float(height) + 4096.f;
    for (int i = 0; i < n; ++i) {
      const Vec2 p = full.apply(points[i]);
      px[size_t(i)] = Vec2(std::clamp(p.x, -4096.f, guardX), std::clamp(p.y, -4096.f, guardY));
    }
    uint8_t fill[4];
    shapeColour(c.fill, c.opacity, fill);
    if (fill[3] > 0 || (stencilPass && coverageOnly)) {
      const uint16_t base = reserve(size_t(n), 0);
      for (int i = 0; i < n; ++i) vertices.push_back(solid(px[size_t(i)], fill));
      for (int i = 1; i + 1 < n; ++i) {
        indices.push_back(base);
        indices.push_back(uint16_t(base + i));
        indices.push_back(uint16_t(base + i + 1));
      }
    }
    if (!(std::isfinite(c.borderWidth) && c.borderWidth > 0.f)) return;
    // The border: centred on the outline, mitred corners (in node space, then placed).
    uint8_t border[4];
    shapeColour(c.border, c.opacity, border);
    const float half = c.borderWidth / 2;
    std::vector<Vec2> outer(static_cast<size_t>(n)), inner(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const Vec2& p = points[i];
      const Vec2& prev = points[(i + n - 1) % n];
      const Vec2& next = points[(i + 1) % n];
      auto normal = [](const Vec2& a, const Vec2& b) {
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        return len > 0.f ? Vec2(-dy / len, dx / len) : Vec2(0, 0);
      };
      const Vec2 n0 = normal(prev, p), n1 = normal(p, next);
      Vec2 m(n0.x + n1.x, n0.y + n1.y);
      const float ml = std::sqrt(m.x * m.x + m.y * m.y);
      float len = half;
      if (ml > 1e-6f) {
        m = Vec2(m.x / ml, m.y / ml);
        const float cosHalf = m.x * n0.x + m.y * n0.y;
        len = cosHalf > 0.1f ? half / cosHalf : half * 10.f;  // cairo's miter limit of 10
      } else {
        m = n0;
      }
      outer[size_t(i)] = full.apply(Vec2(p.x + m.x * len, p.y + m.y * len));
      inner[size_t(i)] = full.apply(Vec2(p.x - m.x * len, p.y - m.y * len));
    }
    const uint16_t base = reserve(size_t(2 * n), 0);
    for (int i = 0; i < n; ++i) {
      vertices.push_back(solid(outer[size_t(i)], border));
      vertices.push_back(solid(inner[size_t(i)], border));
    }
    for (int i = 0; i < n; ++i) {
      const uint16_t o0 = uint16_t(base + 2 * i), i0 = uint16_t(o0 + 1);
      const uint16_t o1 = uint16_t(base + 2 * ((i + 1) % n)), i1 = uint16_t(o1 + 1);
      const uint16_t q[6] = {o0, o1, i1, o0, i1, i0};
      indices.insert(indices.end(), q, q + 6);
    }
  }

  void fillCircle(const DrawCommand& c) {
    const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) return;
    const float scale = std::sqrt(std::fabs(full.a * full.d - full.b * full.c));
    const float pixels = c.radius * scale;
    if (!std::isfinite(pixels)) return;
    const int segments = std::clamp(int(std::ceil(pixels * 1.5f)), 12, 256);
    uint8_t fill[4];
    shapeColour(c.fill, c.opacity, fill);
    const uint16_t base = reserve(size_t(segments) + 1, 0);
    vertices.push_back(solid(full.apply(c.center), fill));
    for (int i = 0; i < segments; ++i) {
      const double angle = 2 * M_PI * i / segments;
      vertices.push_back(solid(full.apply(Vec2(c.center.x + c.radius * float(std::cos(angle)),
                                                c.center.y + c.radius * float(std::sin(angle)))),
                               fill));
    }
    for (int i = 0; i < segments; ++i) {
      indices.push_back(base);
      indices.push_back(uint16_t(base + 1 + i));
      indices.push_back(uint16_t(base + 1 + (i + 1) % segments));
    }
  }

  void fillRect(const DrawCommand& c) {
    const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) return;
    const Rect& r = c.rect;
    Vec2 px[4] = {full.apply(Vec2(r.getMinX(), r.getMinY())), full.apply(Vec2(r.getMaxX(), r.getMinY())),
                  full.apply(Vec2(r.getMaxX(), r.getMaxY())), full.apply(Vec2(r.getMinX(), r.getMaxY()))};
    if (full.b == 0.f && full.c == 0.f) {
      // Cut to the frame: far-away corners (a band "to infinity") lose the rasteriser's precision.
      for (Vec2& p : px)
        p = Vec2(std::clamp(p.x, -2.f, float(width) + 2.f), std::clamp(p.y, -2.f, float(height) + 2.f));
    }
    if (offFrame(px, 4)) return;
    uint8_t colour[4];
    shapeColour(Color4F(c.color), c.opacity, colour);
    const uint16_t base = reserve(4, 0);
    for (const Vec2& p : px) vertices.push_back(solid(p, colour));
    quadIndices(base);
  }

  // A text whose command is byte for byte the one at its place in the last frame (same style,
  // string, box, transform, opacity, and the same viewport) is drawn from the quad it had then,
  // without laying it out or looking its raster up again.
  bool sameAsLastFrame(size_t index) const {
    if (!headerUnchanged || index >= record.spans.size() || index >= lastRecord.spans.size()) return false;
    const size_t begin = record.spans[index].begin, lastBegin = lastRecord.spans[index].begin;
    const size_t end = index + 1 < record.spans.size() ? record.spans[index + 1].begin : record.key.size();
    const size_t lastEnd = index + 1 < lastRecord.spans.size() ? lastRecord.spans[index + 1].begin : lastRecord.key.size();
    return end - begin == lastEnd - lastBegin &&
           std::memcmp(record.key.data() + begin, lastRecord.key.data() + lastBegin, end - begin) == 0;
  }

  void drawText(const DrawCommand& c, const FrameRecord::Text& t, size_t index) {
    const bool keep = !stencilPass && index < textDraws.size();
    if (keep && index < lastTextDraws.size() && lastTextDraws[index].texture && text.generation() == lastTextGeneration &&
        sameAsLastFrame(index)) {
      const TextDraw& was = lastTextDraws[index];
      text.touch(was.texture);
      const uint16_t base = reserve(4, was.texture);
      vertices.insert(vertices.end(), was.quad, was.quad + 4);
      quadIndices(base);
      textDraws[index] = was;
      return;
    }
    const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) return;
    const float boxW = std::isfinite(c.box.width) && c.box.width > 0.f ? c.box.width : 0.f;
    PangoLayout* layout = TextLayout::get(t.style, t.utf8, boxW);
    const Size size = TextLayout::sizeOf(layout);
    const float boxH = std::isfinite(c.box.height) && c.box.height > 0.f ? c.box.height : size.height;
    float top = boxH;  // node y of the text's top edge
    if (t.style.vAlign == TextStyle::MIDDLE) top = (boxH + size.height) / 2;
    else if (t.style.vAlign == TextStyle::BOTTOM) top = size.height;
    // Layout units (x right, y down from the top-left) to frame pixels.
    const AffineTransform layoutToNode{1.f, 0.f, 0.f, -1.f, 0.f, top};
    const AffineTransform toPixel = layoutToNode.concat(full);
    const float sx = std::sqrt(toPixel.a * toPixel.a + toPixel.b * toPixel.b);
    const float sy = std::sqrt(toPixel.c * toPixel.c + toPixel.d * toPixel.d);
    const float fx = toPixel.tx - std::floor(toPixel.tx), fy = toPixel.ty - std::floor(toPixel.ty);
    GlTextCache::Placement p;
    const size_t sentBefore = stats.textureBytes;
    if (!text.find(t.style, t.utf8, boxW, sx, sy, fx, fy, p, stats.textureBytes)) return;
    if (stats.textureBytes != sentBefore) boundTexture = ~0u;  // the cache bound a page to upload
    uint8_t colour[4];
    shapeColour(Color4F(t.style.color), c.opacity, colour);
    const Vec2 corners[4] = {toPixel.apply(Vec2(p.x0, p.y1)), toPixel.apply(Vec2(p.x1, p.y1)),
                             toPixel.apply(Vec2(p.x1, p.y0)), toPixel.apply(Vec2(p.x0, p.y0))};
    if (offFrame(corners, 4)) return;
    const float uv[4][2] = {{p.u0, p.v1}, {p.u1, p.v1}, {p.u1, p.v0}, {p.u0, p.v0}};
    const float hu = 0.5f / p.pageWidth, hv = 0.5f / p.pageHeight;
    const uint16_t base = reserve(4, p.texture);
    TextDraw draw;
    draw.texture = p.texture;
    for (int i = 0; i < 4; ++i)
      draw.quad[i] = {corners[i].x, corners[i].y, uv[i][0], uv[i][1], p.u0 + hu, p.v0 + hv, p.u1 - hu, p.v1 - hv,
                      colour[0], colour[1], colour[2], colour[3]};
    vertices.insert(vertices.end(), draw.quad, draw.quad + 4);
    quadIndices(base);
    if (keep) textDraws[index] = draw;
  }

  // Records the frame; false when it equals the last one drawn into `stamp`'s target.
  bool recordChanged(Node* root, const Viewport& viewport, Color4B background, bool sameTarget) {
    recorder.recordFrame(root, viewport, background, record);
    if (sameTarget && !invalidated && record.sameKey(lastRecord)) {
      stats.frameChanged = false;
      return false;
    }
    return true;
  }
  void beginStats() {
    stats = GlRenderer::Stats();
    stats.nodesVisited = recorder.nodesVisited();
  }
  void endRecord() {
    std::swap(record, lastRecord);
    invalidated = false;
  }
};

GlRenderer::GlRenderer() : impl_(new Impl()) { impl_->init(); }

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

void GlRenderer::setTextBudget(size_t bytes) { impl_->text.setBudget(bytes); }

void GlRenderer::invalidate() { impl_->invalidated = true; }

void GlRenderer::finish() { glFinish(); }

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
  glReadPixels(0, 0, viewport.width, viewport.height, GL_RGBA, GL_UNSIGNED_BYTE, target.pixels.data());
  static uint64_t stamps = uint64_t(1) << 62;  // apart from the cairo renderer's stamps
  target.frameStamp = s.lastStamp = ++stamps;
  s.stats.frameChanged = true;
}

}  // namespace engine
