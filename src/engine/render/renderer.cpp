/*
 * Draws a World's picture and shows it in the window. Components register here; render() draws
 * each active camera into an offscreen target at the scaled render size, back to front where
 * things blend, then runs the temporal blend, the bloom and the final pass that scales the result
 * up to the window, and lastly the overlays. endFrame() must follow render(): it copies the
 * finished window picture for readPixels and screenshots, then swaps. GL objects are made on the
 * first frame with a context and made anew when the context's serial number changes.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input_system.h"
#include "engine/platform/files.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/internal/gl.h"
#include "engine/render/internal/shaders.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"

namespace hv {

namespace {

// A linked program with its uniform locations remembered by name, so the driver is asked once for
// each. A name the program lacks is remembered as -1, which GL ignores when a value is set.
struct Program {
  GLuint id = 0;
  std::map<std::string, GLint, std::less<>> loc;
  GLint operator[](const char* name) {
    auto it = loc.find(name);
    if (it != loc.end()) return it->second;
    GLint l = gl::GetUniformLocation(id, name);
    loc.emplace(name, l);
    return l;
  }
};

// A failed compile is logged and the shader is returned all the same; the link then fails and is
// logged as well.
GLuint compile(GLenum type, const std::string& src) {
  GLuint s = gl::CreateShader(type);
  const char* p = src.c_str();
  gl::ShaderSource(s, 1, &p, nullptr);
  gl::CompileShader(s);
  GLint ok = 0;
  gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[1024] = {};
    gl::GetShaderInfoLog(s, sizeof buf, nullptr, buf);
    Log::error(std::string("Shader compile failed: ") + buf);
  }
  return s;
}

Program makeProgram(const char* vs, const char* fs, bool withFog) {
  // GLSL wants the version line before anything else, so the header goes in front of both sources,
  // and the fog code comes between it and the fragment shader that uses it.
  std::string head =
      gl::isEs() ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
  GLuint v = compile(GL_VERTEX_SHADER, head + vs);
  GLuint f = compile(GL_FRAGMENT_SHADER, head + (withFog ? shaders::kFogFs : "") + fs);
  Program p;
  p.id = gl::CreateProgram();
  gl::AttachShader(p.id, v);
  gl::AttachShader(p.id, f);
  gl::LinkProgram(p.id);
  GLint ok = 0;
  gl::GetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[1024] = {};
    gl::GetProgramInfoLog(p.id, sizeof buf, nullptr, buf);
    Log::error(std::string("Shader link failed: ") + buf);
  }
  // The program keeps what it was linked from; deleting the shaders here only gives up their
  // names, and GL frees them with the program.
  gl::DeleteShader(v);
  gl::DeleteShader(f);
  return p;
}

// A colour texture with an optional depth buffer to draw into.
struct Target {
  GLuint fbo = 0, tex = 0, depth = 0;
  int w = 0, h = 0;
  // Does nothing while the size is unchanged, so it can be called each frame. The depth choice
  // counts only when the target is built, so a target must be asked for in the same way every
  // time. A rebuild loses the old picture and leaves the new framebuffer bound.
  void ensure(int width, int height, bool withDepth) {
    if (fbo && w == width && h == height) return;
    release();
    w = width;
    h = height;
    gl::GenFramebuffers(1, &fbo);
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl::GenTextures(1, &tex);
    gl::BindTexture(GL_TEXTURE_2D, tex);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    if (withDepth) {
      gl::GenRenderbuffers(1, &depth);
      gl::BindRenderbuffer(GL_RENDERBUFFER, depth);
      gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
      gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::error("Render target incomplete");
  }
  // Needs the context the names were made on. Setting them to zero makes a second call harmless
  // and the next ensure() build the target again.
  void release() {
    if (fbo) gl::DeleteFramebuffers(1, &fbo);
    if (tex) gl::DeleteTextures(1, &tex);
    if (depth) gl::DeleteRenderbuffers(1, &depth);
    fbo = tex = depth = 0;
    w = h = 0;
  }
};

// The sprite vertex array in ensureGl describes this layout field by field; a change here must be
// made there too.
struct SpriteVertex {
  Vec3 pos;
  Vec2 uv;
  Vec4 color;
};

// The components of one kind that take part in drawing. Entries hold Refs, not plain pointers, so
// an object destroyed without being removed reads as null and is passed over. Removal only marks
// the entry; compact() closes the gaps later.
template <typename T>
struct Registry {
  struct Entry {
    Ref<T> ref;
    uint64_t serial;
    bool removed = false;
  };
  // Registration order is draw order. Each entry's place is kept by its handle's
  // slot number, so adding and removing are O(1) without hashing (a speech bubble
  // switches its renderers on and off every few frames, the eyes at every blink,
  // and a crowd has tens of thousands of renderers).
  std::vector<Entry> items;
  std::vector<uint32_t> placeOf;  // by handle slot: place in items + 1, 0 for none
  size_t removedCount = 0;
  uint64_t next = 0;
  // Finds the object's cell in placeOf, or null when it isn't registered. The returned pointer is
  // good only until placeOf grows.
  uint32_t* place(ObjectId id) {
    if (id.index >= placeOf.size()) return nullptr;
    uint32_t& at = placeOf[id.index];
    // The slot may have been reused by another object since.
    if (at == 0 || at > items.size() || items[at - 1].ref.id() != id) return nullptr;
    return &at;
  }
  // Adding twice keeps the first entry and so its place in the draw order; an object removed and
  // added again goes to the end.
  void add(T* p) {
    const ObjectId id = Ref<T>(p).id();
    if (place(id)) return;
    // Grows to at least double, so rising slot numbers don't cause a copy each time: with 6 cells,
    // slot 6 asks for 7 and gets 12.
    if (id.index >= placeOf.size()) placeOf.resize(std::max<size_t>(id.index + 1, placeOf.size() * 2), 0);
    placeOf[id.index] = static_cast<uint32_t>(items.size() + 1);
    items.push_back({Ref<T>(p), next++});
  }
  void remove(T* p) {
    uint32_t* at = place(Ref<T>(p).id());
    if (!at) return;
    items[*at - 1].removed = true;
    *at = 0;
    // Runs once more than half of the entries are marked: with 5 entries, at the third removal.
    // The cost of moving the rest is so spread over many removals.
    if (++removedCount * 2 > items.size()) compact();
  }
  // Drops the removed entries and those of objects destroyed without a remove,
  // keeping the order of the rest.
  void compact() {
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      Entry& e = items[i];
      const uint32_t slot = e.ref.id().index;
      // An object removed and added again has two entries with one slot number, and a reused slot
      // may belong to a newer object. Only the entry that the slot points at may change placeOf,
      // or dropping the old one would unregister the new.
      const bool placed = slot < placeOf.size() && placeOf[slot] == i + 1;
      if (e.removed || !e.ref.get()) {
        if (placed) placeOf[slot] = 0;
        continue;
      }
      if (placed) placeOf[slot] = static_cast<uint32_t>(kept + 1);
      if (kept != i) items[kept] = std::move(e);
      ++kept;
    }
    items.resize(kept);
    removedCount = 0;
  }
  template <typename F>
  void each(F&& f) const {
    for (auto& e : items)
      if (!e.removed)
        if (T* p = e.ref.get()) f(p);
  }
};

// Mirrors the digits of index in the given base behind the point, which spreads successive values
// evenly over 0 to 1. In base 2, index 3 is binary 11 and gives 0.5 + 0.25 = 0.75; indices 1 and 2
// give 0.5 and 0.25.
float halton(int index, int base) {
  float f = 1, r = 0;
  for (int i = index; i > 0; i /= base) {
    f /= float(base);
    r += f * float(i % base);
  }
  return r;
}

// Each layer is one bit of the mask: layer 3 is seen when the mask contains 8. Masking with 31
// keeps the shift within the 32 bits.
bool visibleTo(const Camera& cam, const SceneObject& o) {
  return (uint32_t(cam.cullingMask) >> (o.layer() & 31)) & 1u;
}

}  // namespace

// Holds what the header keeps out of sight: the registries, the overlays and every GL name. The
// first two outlast a change of context; the GL names don't.
struct Renderer::Impl {
  int windowListener = 0;  // window events reach the window through the input pump
  Registry<Camera> cameras;
  Registry<Light> lights;
  Registry<MeshRenderer> renderers;
  Registry<ParticleSystem> particles;
  Registry<BlobShadow> shadows;
  Registry<PostProcessVolume> volumes;
  struct Overlay {
    int id, order;
    uint64_t serial;
    std::function<void()> draw;
  };
  std::vector<Overlay> overlays;
  int nextOverlay = 1;
  uint64_t overlaySerial = 0;

  std::vector<std::filesystem::path> screenshots;

  // GL side, valid while contextSerial matches.
  uint64_t contextSerial = 0;
  bool ready = false;
  Program surface, sky, sprite, copy, taa, bright, blur, composite;
  GLuint emptyVao = 0, spriteVao = 0, spriteVbo = 0;
  Target scene, history[2], bloomA, bloomB, finished;
  // The history target written next; the other one holds the previous frame's result. They change
  // places after each blend.
  int historyIndex = 0;
  bool historyValid = false;
  bool haveFinished = false;
  int frameIndex = 0;
  std::vector<SpriteVertex> spriteVerts;

  // Must succeed before any other GL work in a frame. Without a context or a window it returns
  // false and changes nothing, so a run without a display simply draws nothing.
  bool ensureGl() {
    if (!gl::loaded() || !Window::current()) return false;
    if (ready && contextSerial == gl::contextSerial()) return true;
    // A new context: everything made on the old one is gone.
    gl::DriverAllocations quiet;  // the shader compiler keeps some for the process
    // The targets are overwritten, not released: their numbers belong to the old context, and
    // deleting them could hit new objects with the same numbers. Zeroed targets are built again by
    // the next ensure().
    scene = {};
    history[0] = history[1] = {};
    bloomA = bloomB = finished = {};
    historyValid = haveFinished = false;
    surface = makeProgram(shaders::kSurfaceVs, shaders::kSurfaceFs, true);
    sky = makeProgram(shaders::kFullscreenVs, shaders::kSkyFs, false);
    sprite = makeProgram(shaders::kSpriteVs, shaders::kSpriteFs, true);
    copy = makeProgram(shaders::kFullscreenVs, shaders::kCopyFs, false);
    taa = makeProgram(shaders::kFullscreenVs, shaders::kTaaFs, false);
    bright = makeProgram(shaders::kFullscreenVs, shaders::kBrightFs, false);
    blur = makeProgram(shaders::kFullscreenVs, shaders::kBlurFs, false);
    composite = makeProgram(shaders::kFullscreenVs, shaders::kCompositeFs, false);
    // A core profile context refuses to draw without a vertex array bound, even when no attributes
    // are read. This empty one serves the fullscreen passes.
    gl::GenVertexArrays(1, &emptyVao);
    gl::GenVertexArrays(1, &spriteVao);
    gl::GenBuffers(1, &spriteVbo);
    gl::BindVertexArray(spriteVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
    gl::EnableVertexAttribArray(0);
    // The attribute remembers the buffer bound now, so drawSprites can refill that buffer later
    // without describing the layout again.
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                            reinterpret_cast<void*>(offsetof(SpriteVertex, pos)));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                            reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                            reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
    gl::BindVertexArray(0);
    contextSerial = gl::contextSerial();
    ready = true;
    return true;
  }

  // Makes the given program current and draws three vertices without attributes. Uniforms must
  // have been set before the call, with the same program in use.
  void fullscreen(Program& p) {
    gl::UseProgram(p.id);
    gl::BindVertexArray(emptyVao);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
  }

  // Leaves the given unit active. Callers that bind two textures do unit 0 last, so unit 0 is the
  // active one afterwards.
  static void bindTex(int unit, GLuint tex) {
    gl::ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl::BindTexture(GL_TEXTURE_2D, tex);
  }

  // For the program in use.
  void setFog(Program& p, const RenderEnvironment& env, const Vec3& camPos) {
    // -1 means no fog; otherwise the shader gets the enum's number, 0 for linear, 1 for
    // exponential and 2 for squared. Reordering FogMode would change what these numbers select.
    gl::Uniform1i(p["uFogMode"], env.fog ? int(env.fogMode) : -1);
    gl::Uniform3f(p["uFogColor"], env.fogColor.r, env.fogColor.g, env.fogColor.b);
    gl::Uniform3f(p["uFogParams"], env.fogDensity, env.fogStartDistance, env.fogEndDistance);
    gl::Uniform3f(p["uCamPos"], camPos.x, camPos.y, camPos.z);
  }

  // Draws everything pushQuad has gathered in one call and empties the list, so each batch needs
  // its own call before the next is gathered. It switches to the sprite program; a caller that
  // goes on with surfaces must select theirs again.
  void drawSprites(GLenum srcBlend, GLenum dstBlend, float softness, const Mat4& viewProj,
                   const RenderEnvironment& env, const Vec3& camPos, RenderStats& stats) {
    if (spriteVerts.empty()) return;
    gl::UseProgram(sprite.id);
    setFog(sprite, env, camPos);
    gl::UniformMatrix4fv(sprite["uViewProj"], 1, GL_FALSE, glm::value_ptr(viewProj));
    gl::Uniform1f(sprite["uSoftness"], softness);
    gl::BlendFunc(srcBlend, dstBlend);
    gl::BindVertexArray(spriteVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
    // Fresh storage for each batch lets the driver keep the earlier data for draws still under way
    // instead of waiting for them.
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(spriteVerts.size() * sizeof(SpriteVertex)), spriteVerts.data(),
                   GL_STREAM_DRAW);
    gl::DrawArrays(GL_TRIANGLES, 0, GLsizei(spriteVerts.size()));
    ++stats.drawCalls;
    spriteVerts.clear();
  }

  // ax and ay are half the width and half the height as vectors: (0.5, 0, 0) and (0, 0.5, 0) give
  // a quad 1 x 1 around c. There is no index buffer, so two corners are stored twice, six vertices
  // in all.
  void pushQuad(const Vec3& c, const Vec3& ax, const Vec3& ay, const Vec4& col) {
    const Vec3 p[4] = {c - ax - ay, c + ax - ay, c + ax + ay, c - ax + ay};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k : {0, 1, 2, 0, 2, 3}) spriteVerts.push_back({p[k], uv[k], col});
  }
};

Renderer::Renderer(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
  // The window is looked up at each event and not captured, so the listener keeps working when the
  // window is replaced and does nothing when there is none.
  impl_->windowListener = world.service<InputSystem>().addListener([](const void* event) {
    if (Window* w = Window::current()) w->handleEvent(event);
  });
}

Renderer::~Renderer() {
  if (auto* input = world_.findService<InputSystem>()) input->removeListener(impl_->windowListener);
  shutdown();
}

void Renderer::shutdown() {
  if (!impl_) return;
  // GL objects are deleted only on the context that made them. Clearing ready afterwards makes
  // ensureGl build everything again if render() is called once more.
  if (impl_->ready && gl::loaded() && impl_->contextSerial == gl::contextSerial()) {
    for (Program* p : {&impl_->surface, &impl_->sky, &impl_->sprite, &impl_->copy, &impl_->taa,
                       &impl_->bright, &impl_->blur, &impl_->composite})
      if (p->id) gl::DeleteProgram(p->id);
    for (Target* t : {&impl_->scene, &impl_->history[0], &impl_->history[1], &impl_->bloomA, &impl_->bloomB,
                      &impl_->finished})
      t->release();
    gl::DeleteVertexArrays(1, &impl_->emptyVao);
    gl::DeleteVertexArrays(1, &impl_->spriteVao);
    gl::DeleteBuffers(1, &impl_->spriteVbo);
  }
  impl_->ready = false;
}

bool Renderer::hasContext() const { return gl::loaded() && Window::current() != nullptr; }

int Renderer::addOverlay(int order, std::function<void()> draw) {
  int id = impl_->nextOverlay++;
  impl_->overlays.push_back({id, order, impl_->overlaySerial++, std::move(draw)});
  // Lower orders are drawn first and so lie underneath. The stable sort keeps overlays of equal
  // order as they were added.
  std::stable_sort(impl_->overlays.begin(), impl_->overlays.end(),
                   [](const Impl::Overlay& a, const Impl::Overlay& b) { return a.order < b.order; });
  return id;
}

void Renderer::removeOverlay(int id) {
  std::erase_if(impl_->overlays, [&](const Impl::Overlay& o) { return o.id == id; });
}

// Without a window a size of 1920 x 1080 is reported, so layout code that divides by it still gets
// sensible numbers.
Vec2 Renderer::screenSize() const {
  if (Window* w = Window::current()) return {float(w->width()), float(w->height())};
  return {1920, 1080};
}

Vec2 Renderer::renderSize() const {
  Vec2 s = screenSize();
  // The scale is clamped again here because the quality value may have been set directly. A 1920 x
  // 1080 window at 0.5 renders 960 x 540, and neither side falls below one pixel.
  float k = std::clamp(quality_.resolutionScale, 0.25f, 1.f);
  return {std::max(1.f, std::round(s.x * k)), std::max(1.f, std::round(s.y * k))};
}

// Only queues the file; the next endFrame() writes it, once the picture is complete with its
// overlays.
void Renderer::captureScreenshot(std::filesystem::path file) {
  if (!hasContext()) {
    Log::warning("No GL context: screenshot not taken: " + file.string());
    return;
  }
  impl_->screenshots.push_back(std::move(file));
}

// Reads the copy made by the last endFrame(), not the window, so it also works between frames.
// Empty before the first finished frame and after a context change.
std::optional<Image> Renderer::readPixels() {
  Impl& m = *impl_;
  if (!hasContext() || !m.ready || m.contextSerial != gl::contextSerial() || !m.haveFinished)
    return std::nullopt;
  Image img;
  img.width = m.finished.w;
  img.height = m.finished.h;
  img.rgba.resize(size_t(img.width) * img.height * 4);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m.finished.fbo);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows run bottom to top.
  const size_t row = size_t(img.width) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from the outside in. With an odd height the middle one stays: of 5 rows, 0 changes
  // with 4 and 1 with 3.
  for (int y = 0; y < img.height / 2; ++y) {
    uint8_t* a = img.rgba.data() + size_t(y) * row;
    uint8_t* b = img.rgba.data() + size_t(img.height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  // Blending leaves arbitrary alpha in the picture; a saved image should be opaque.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

void Renderer::addCamera(Camera* c) { impl_->cameras.add(c); }
void Renderer::removeCamera(Camera* c) { impl_->cameras.remove(c); }
void Renderer::addLight(Light* l) { impl_->lights.add(l); }
void Renderer::removeLight(Light* l) { impl_->lights.remove(l); }
void Renderer::addRenderer(MeshRenderer* r) { impl_->renderers.add(r); }
void Renderer::removeRenderer(MeshRenderer* r) { impl_->renderers.remove(r); }
void Renderer::addParticles(ParticleSystem* p) { impl_->particles.add(p); }
void Renderer::removeParticles(ParticleSystem* p) { impl_->particles.remove(p); }
void Renderer::addShadow(BlobShadow* s) { impl_->shadows.add(s); }
void Renderer::removeShadow(BlobShadow* s) { impl_->shadows.remove(s); }
void Renderer::addVolume(PostProcessVolume* v) { impl_->volumes.add(v); }
void Renderer::removeVolume(PostProcessVolume* v) { impl_->volumes.remove(v); }

std::vector<Camera*> Renderer::camerasInOrder() const {
  std::vector<std::pair<Camera*, uint64_t>> v;
  for (auto& e : impl_->cameras.items)
    if (Camera* c = e.ref.get(); c && !e.removed && c->isActiveAndEnabled()) v.push_back({c, e.serial});
  // Lower depth draws first, so a higher one lands on top. Cameras of equal depth keep their
  // registration order.
  std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.first->depth < b.first->depth; });
  std::vector<Camera*> out;
  for (auto& p : v) out.push_back(p.first);
  return out;
}

void Renderer::render() {
  Impl& m = *impl_;
  // Reset before the early return, so a frame without a context reports zeros and not the last
  // frame's counts.
  stats_ = {};
  if (!m.ensureGl()) return;
  gl::DriverAllocations quiet;  // llvmpipe keeps per-process state made by the first draws
  const Vec2 screen = screenSize();
  const Vec2 rs = renderSize();
  const int rw = int(rs.x), rh = int(rs.y);
  stats_.renderWidth = rw;
  stats_.renderHeight = rh;
  m.scene.ensure(rw, rh, true);

  // The whole target is cleared to black once, since the cameras' rectangles may leave parts
  // uncovered. The scissor must be off and depth writes on first, because both limit what a clear
  // touches.
  gl::BindFramebuffer(GL_FRAMEBUFFER, m.scene.fbo);
  gl::Viewport(0, 0, rw, rh);
  gl::Disable(GL_SCISSOR_TEST);
  gl::DepthMask(GL_TRUE);
  gl::ClearColor(0, 0, 0, 1);
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::Disable(GL_CULL_FACE);

  const RenderEnvironment& env = environment_;
  const int mipLimit = std::clamp(quality_.textureMipLimit, 0, 2);
  const Light* light = nullptr;
  // One directional light is used: the first enabled one in registration order. Without any, the
  // light colour is zero and the direction is merely a valid unit vector.
  m.lights.each([&](Light* l) {
    if (!light && l->isActiveAndEnabled()) light = l;
  });
  const Vec3 lightDir = light ? glm::normalize(light->transform().forward()) : Vec3(0, -1, 0);
  const Vec3 lightCol =
      light ? Vec3(light->color.r, light->color.g, light->color.b) * light->intensity : Vec3(0);

  const PostProcessVolume* volume = nullptr;
  m.volumes.each([&](PostProcessVolume* v) {
    if (!volume && v->isActiveAndEnabled()) volume = v;
  });
  const TemporalAntialiasing* taa = nullptr;

  struct Draw {
    const MeshRenderer* r;
    Mesh* mesh;
    Material* mat;
    float dist;
  };
  std::vector<Draw> transparent;

  for (Camera* cam : camerasInOrder()) {
    ++stats_.cameras;
    // The first camera in drawing order with an enabled component supplies the settings for the
    // blend, which runs once over the whole picture and not once for each camera.
    if (!taa)
      if (auto* t = cam->sceneObject().getComponent<TemporalAntialiasing>(); t && t->isActiveAndEnabled())
        taa = t;
    const Vec4 pr = cam->rect;
    // The rectangle is in fractions of the render size: (0.5, 0, 0.5, 1) at 960 x 540 starts at x
    // = 480 and is 480 wide. At least one pixel is kept, as jitter divides by these sizes.
    const int vx = int(std::round(pr.x * float(rw))), vy = int(std::round(pr.y * float(rh)));
    const int vw = std::max(1, int(std::round(pr.z * float(rw)))),
              vh = std::max(1, int(std::round(pr.w * float(rh))));
    gl::Viewport(vx, vy, vw, vh);
    // The viewport doesn't limit a clear, only the scissor does; without it each camera would wipe
    // the others' parts.
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(vx, vy, vw, vh);
    gl::DepthMask(GL_TRUE);
    const Color bg = cam->backgroundColor;
    // Skybox also clears to the background colour, which then shows when no sky material is set.
    // Depth keeps the colours already drawn, so this camera's objects appear over them whatever
    // their distance.
    switch (cam->clearFlags) {
      case CameraClearFlags::Skybox:
      case CameraClearFlags::SolidColor:
        gl::ClearColor(bg.r, bg.g, bg.b, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case CameraClearFlags::Depth: gl::Clear(GL_DEPTH_BUFFER_BIT); break;
      case CameraClearFlags::Nothing: break;
    }

    Mat4 proj = cam->projectionMatrix();
    if (taa) {
      // Sub-pixel jitter: over a few frames every pixel samples its whole area.
      int i = (m.frameIndex % 8) + 1;
      // Shifts by a part of a pixel: one pixel is 2 / vw wide in clip space, which runs from -1 to
      // 1. At index 2 halton gives 0.25, so with a spread of 1 and 960 pixels the shift is -0.25 *
      // 2 / 960, about -0.0005.
      float jx = (halton(i, 2) - 0.5f) * taa->jitterSpread * 2.f / float(vw);
      float jy = (halton(i, 3) - 0.5f) * taa->jitterSpread * 2.f / float(vh);
      // In a perspective projection this column is multiplied by view depth, which the later
      // division by w takes out again, so near and far points move by the same amount on screen.
      proj[2][0] += jx;
      proj[2][1] += jy;
    }
    const Mat4 view = cam->viewMatrix();
    const Mat4 viewProj = proj * view;
    const Vec3 camPos = cam->transform().position();

    if (cam->clearFlags == CameraClearFlags::Skybox && env.skybox) {
      const Material& s = *env.skybox;
      // The sky is drawn first with the depth test off, which also stops depth writes, so
      // everything after it covers it.
      gl::Disable(GL_DEPTH_TEST);
      gl::Disable(GL_BLEND);
      gl::UseProgram(m.sky.id);
      Mat4 inv = glm::inverse(viewProj);
      gl::UniformMatrix4fv(m.sky["uInvViewProj"], 1, GL_FALSE, glm::value_ptr(inv));
      gl::Uniform3f(m.sky["uCamPos"], camPos.x, camPos.y, camPos.z);
      Color z = s.color, h = s.getColor("_HorizonColor", Color(0.85f, 0.88f, 0.92f)),
            g = s.getColor("_GroundColor", Color(0.35f, 0.33f, 0.3f));
      gl::Uniform4f(m.sky["uZenith"], z.r, z.g, z.b, 1);
      gl::Uniform4f(m.sky["uHorizon"], h.r, h.g, h.b, 1);
      gl::Uniform4f(m.sky["uGround"], g.r, g.g, g.b, 1);
      gl::Uniform1f(m.sky["uRotation"], s.getFloat("_Rotation"));
      gl::Uniform1i(m.sky["uHasTex"], s.mainTexture ? 1 : 0);
      gl::Uniform1i(m.sky["uTex"], 0);
      gl::ActiveTexture(GL_TEXTURE0);
      (s.mainTexture ? s.mainTexture : Texture::white())->bind(mipLimit);
      m.fullscreen(m.sky);
      ++stats_.drawCalls;
    }

    gl::Enable(GL_DEPTH_TEST);
    // A mesh with several material slots is drawn again at exactly the same depth. Less-or-equal
    // lets those later draws through where plain less would reject them.
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_BLEND);
    Program& sp = m.surface;
    gl::UseProgram(sp.id);
    gl::UniformMatrix4fv(sp["uViewProj"], 1, GL_FALSE, glm::value_ptr(viewProj));
    gl::Uniform3f(sp["uLightDir"], lightDir.x, lightDir.y, lightDir.z);
    gl::Uniform3f(sp["uLightColor"], lightCol.x, lightCol.y, lightCol.z);
    gl::Uniform3f(sp["uAmbient"], env.ambientLight.r, env.ambientLight.g, env.ambientLight.b);
    gl::Uniform1i(sp["uTex"], 0);
    gl::ActiveTexture(GL_TEXTURE0);
    m.setFog(sp, env, camPos);
    // Looked up once per camera, so that drawing each object costs no search by name.
    const GLint locModel = sp["uModel"], locNormal = sp["uNormalMat"], locColor = sp["uColor"],
                locST = sp["uTexST"], locLit = sp["uLit"];

    // Used for opaque and transparent surfaces alike. It relies on the surface program being
    // current with the camera's uniforms set, and leaves blending and depth writes as the caller
    // chose.
    auto drawOne = [&](const MeshRenderer& r, Mesh& mesh, const Material& mat) {
      const Mat4 model = r.transform().localToWorldMatrix();
      // Normals need the inverse transpose to stay at right angles to a stretched surface: with
      // scale (2, 1, 1) their x is halved, not doubled.
      const Mat4 normal = Mat4(glm::transpose(glm::inverse(glm::mat3(model))));
      gl::UniformMatrix4fv(locModel, 1, GL_FALSE, glm::value_ptr(model));
      gl::UniformMatrix4fv(locNormal, 1, GL_FALSE, glm::value_ptr(normal));
      gl::Uniform4f(locColor, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
      gl::Uniform4f(locST, mat.mainTextureScale.x, mat.mainTextureScale.y, mat.mainTextureOffset.x,
                    mat.mainTextureOffset.y);
      gl::Uniform1i(locLit, mat.shader == ShaderKind::Unlit ? 0 : 1);
      (mat.mainTexture ? mat.mainTexture : Texture::white())->bind(mipLimit);
      if (!mesh.bind()) return;
      gl::DrawElements(GL_TRIANGLES, GLsizei(mesh.indices().size()), GL_UNSIGNED_INT, nullptr);
      ++stats_.drawCalls;
    };

    transparent.clear();
    // Held in a static, so the fallback outlives Material::clearCache().
    static const std::shared_ptr<Material> kDefault = Material::load("builtin:Default");
    m.renderers.each([&](MeshRenderer* r) {
      if (!r->isActiveAndEnabled() || !visibleTo(*cam, r->sceneObject())) return;
      auto mesh = r->drawnMesh();
      if (!mesh) return;
      auto mats = r->sharedMaterials();
      // A renderer without slots is drawn once with the default material, and a null slot below
      // falls back to it too, so a missing material file still leaves the object visible.
      if (mats.empty()) mats.push_back(kDefault);
      for (auto& mat : mats) {
        Material* mp = mat ? mat.get() : kDefault.get();
        if (mp->shader == ShaderKind::Sky) continue;
        if (mp->isTransparent()) {
          // Blended surfaces wait until the opaque ones are done. The distance is to the object's
          // origin, so large or crossing objects are ordered only roughly.
          transparent.push_back({r, mesh.get(), mp, glm::length(r->transform().position() - camPos)});
        } else {
          drawOne(*r, *mesh, *mp);
        }
      }
      // Keep the shared pointers alive until the draws below: materials stay cached.
    });

    // Blob shadows lie on the ground under the opaque things.
    gl::Enable(GL_BLEND);
    // From here to the end of the camera's drawing depth is tested but not written: blended things
    // are hidden by opaque ones but don't cut each other out.
    gl::DepthMask(GL_FALSE);
    m.shadows.each([&](BlobShadow* s) {
      if (!s->isActiveAndEnabled() || !visibleTo(*cam, s->sceneObject())) return;
      const Transform& t = s->transform();
      float r = s->radius * std::abs(t.lossyScale().x);
      // A flat quad along x and z, lifted by 0.02 so that it doesn't flicker against the floor at
      // the same height. Its size follows the object's x scale alone.
      m.pushQuad(t.position() + Vec3(0, 0.02f, 0), Vec3(r, 0, 0), Vec3(0, 0, r), Vec4(0, 0, 0, s->opacity));
    });
    m.drawSprites(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 1.0f, viewProj, env, camPos, stats_);

    if (!transparent.empty()) {
      // Farthest first, because each blend must find what lies behind it already in the picture.
      // Equal distances keep registration and slot order.
      std::stable_sort(transparent.begin(), transparent.end(),
                       [](const Draw& a, const Draw& b) { return a.dist > b.dist; });
      gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // The shadows may have switched programs. The camera's uniforms needn't be set again, as GL
      // keeps them with the program.
      gl::UseProgram(sp.id);
      for (auto& d : transparent) drawOne(*d.r, *d.mesh, *d.mat);
    }

    // Particles: camera-facing quads.
    const Vec3 camRight = cam->transform().right(), camUp = cam->transform().up();
    // The alpha-blended systems go first as one batch, then the additive ones as another, since
    // the blend function can't change within a draw. Adding gives the same sum in any order, so
    // that batch needs no sorting.
    for (bool additive : {false, true}) {
      m.particles.each([&](ParticleSystem* ps) {
        if (ps->additive != additive || !ps->isActiveAndEnabled() || !visibleTo(*cam, ps->sceneObject()))
          return;
        for (auto& p : ps->particles()) {
          // The part of its life a particle has used, and the end values if its lifetime is zero.
          // At age 1 of 4, t is 0.25, so a size from 0.2 to 1 is 0.4 and the half size for
          // pushQuad is 0.2.
          float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.f, 1.f) : 1.f;
          float size = glm::mix(ps->startSize, ps->endSize, t) * 0.5f;
          Color a = ps->startColor, b = ps->endColor;
          Vec4 col(glm::mix(a.r, b.r, t), glm::mix(a.g, b.g, t), glm::mix(a.b, b.b, t),
                   glm::mix(a.a, b.a, t));
          m.pushQuad(p.position, camRight * size, camUp * size, col);
          ++stats_.particles;
        }
      });
      m.drawSprites(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, 0.9f, viewProj, env, camPos,
                    stats_);
    }
    // The next camera's depth clear would have no effect with writes still off.
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
  }
  gl::Disable(GL_SCISSOR_TEST);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_BLEND);

  // Temporal blend with the previous frames.
  GLuint src = m.scene.tex;
  if (taa) {
    // Two targets are needed because a pass can't read the texture it is writing to.
    Target& out = m.history[m.historyIndex];
    Target& prev = m.history[1 - m.historyIndex];
    out.ensure(rw, rh, false);
    prev.ensure(rw, rh, false);
    gl::BindFramebuffer(GL_FRAMEBUFFER, out.fbo);
    gl::Viewport(0, 0, rw, rh);
    gl::UseProgram(m.taa.id);
    gl::Uniform1i(m.taa["uSrc"], 0);
    gl::Uniform1i(m.taa["uHistory"], 1);
    // Without a valid history, as on the first frame or after the effect was off, the feedback is
    // 0. The cap of 0.98 keeps some of the new frame in every blend, so old pictures fade.
    gl::Uniform1f(m.taa["uFeedback"], m.historyValid ? std::clamp(taa->feedback, 0.f, 0.98f) : 0.f);
    gl::Uniform2f(m.taa["uTexel"], 1.f / float(rw), 1.f / float(rh));
    Impl::bindTex(1, prev.tex);
    Impl::bindTex(0, m.scene.tex);
    m.fullscreen(m.taa);
    // Bloom and the final pass read the blended picture from here on; with the effect off they
    // read the scene directly.
    src = out.tex;
    m.historyIndex = 1 - m.historyIndex;
    m.historyValid = true;
  } else {
    m.historyValid = false;
  }

  // Bloom: bright parts, blurred at half size, added back.
  float bloomIntensity = 0;
  if (volume && volume->bloom && volume->bloomIntensity > 0) {
    // Half of each side is a quarter of the pixels: 960 x 540 becomes 480 x 270, which also makes
    // the blur reach twice as far on screen.
    const int bw = std::max(1, rw / 2), bh = std::max(1, rh / 2);
    m.bloomA.ensure(bw, bh, false);
    m.bloomB.ensure(bw, bh, false);
    gl::Viewport(0, 0, bw, bh);
    gl::BindFramebuffer(GL_FRAMEBUFFER, m.bloomA.fbo);
    gl::UseProgram(m.bright.id);
    gl::Uniform1i(m.bright["uSrc"], 0);
    gl::Uniform1f(m.bright["uThreshold"], volume->bloomThreshold);
    Impl::bindTex(0, src);
    m.fullscreen(m.bright);
    gl::UseProgram(m.blur.id);
    gl::Uniform1i(m.blur["uSrc"], 0);
    // Each round blurs sideways from A into B, then upwards from B back into A, so the result ends
    // in A, where the final pass looks for it. The second round takes wider steps to spread the
    // glow further.
    for (float radius : {1.f, 2.5f}) {
      gl::BindFramebuffer(GL_FRAMEBUFFER, m.bloomB.fbo);
      gl::Uniform2f(m.blur["uStep"], radius / float(bw), 0);
      Impl::bindTex(0, m.bloomA.tex);
      m.fullscreen(m.blur);
      gl::BindFramebuffer(GL_FRAMEBUFFER, m.bloomA.fbo);
      gl::Uniform2f(m.blur["uStep"], 0, radius / float(bh));
      Impl::bindTex(0, m.bloomB.tex);
      m.fullscreen(m.blur);
    }
    bloomIntensity = volume->bloomIntensity;
  }

  // Into the window, scaled up from the render size.
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  // From here sizes are those of the window, not of the render target, so the overlays stay sharp
  // at a low resolution scale.
  gl::Viewport(0, 0, int(screen.x), int(screen.y));
  gl::UseProgram(m.composite.id);
  gl::Uniform1i(m.composite["uSrc"], 0);
  gl::Uniform1i(m.composite["uBloom"], 1);
  gl::Uniform1f(m.composite["uBloomIntensity"], bloomIntensity);
  gl::Uniform1f(m.composite["uChromatic"], volume && volume->chromaticAberration
                                               ? std::max(0.f, volume->chromaticAberrationIntensity)
                                               : 0.f);
  // Without bloom nothing is bound to unit 1, and the intensity of 0 goes with it, so an old bloom
  // picture isn't added.
  Impl::bindTex(1, bloomIntensity > 0 ? m.bloomA.tex : 0);
  Impl::bindTex(0, src);
  m.fullscreen(m.composite);
  // Moves the jitter on by one step; a frame that returned early doesn't count.
  ++m.frameIndex;

  // The state overlays are promised (see renderer.h).
  gl::UseProgram(0);
  gl::BindVertexArray(0);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, 0);
  // Walks by index and reads the size afresh each round, because a callback may add or remove
  // overlays and iterators would then be invalid. The state is set again for each one, as the
  // overlay before may have changed it.
  for (size_t i = 0; i < m.overlays.size(); ++i) {
    auto draw = m.overlays[i].draw;  // an overlay may remove itself
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, int(screen.x), int(screen.y));
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_SCISSOR_TEST);
    if (draw) draw();
  }
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::endFrame() {
  Impl& m = *impl_;
  Window* win = Window::current();
  if (!win || !m.ready || m.contextSerial != gl::contextSerial()) {
    // Requests that can't be met now are dropped, not kept for a later picture that the caller
    // didn't ask for.
    m.screenshots.clear();
    return;
  }
  // Keep the finished picture: after the swap the window's buffer is undefined.
  const int w = win->width(), h = win->height();
  // Sized like the window, so the copy is pixel for pixel and includes the overlays.
  m.finished.ensure(w, h, false);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m.finished.fbo);
  gl::BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  m.haveFinished = true;
  if (!m.screenshots.empty()) {
    // The queue is emptied before writing, so each request is tried once even if saving fails. All
    // of them share one read of the picture.
    auto wanted = std::move(m.screenshots);
    m.screenshots.clear();
    if (auto img = readPixels()) {
      for (auto& f : wanted) {
        // A bare file name has an empty parent path, which stands for the current directory.
        files::removeStaleTemporaries(f.parent_path().empty() ? "." : f.parent_path(), f.filename().string());
        if (savePng(f, *img)) Log::info("Screenshot saved: " + f.string());
      }
    }
  }
  // Comes last, after the window's picture has been copied.
  win->swap();
}

}  // namespace hv
