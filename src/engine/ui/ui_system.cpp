/*
 * Runs the interface of one World: it gathers SDL input, sends touches to controls, tints them and
 * draws the graphics through ImGui. beginFrame hooks up the event listener once and dispatches
 * pointers; render then registers an overlay with the renderer, whose callback builds and draws
 * the frame, or builds it undrawn. Hit testing and drawing share graphicsInOrder, so what is drawn
 * on top is also hit first. Typed text and keys wait in Impl until buildFrame hands them to ImGui.
 * Each UiSystem has its own ImGui context, but they share one font atlas, and the context must be
 * made current before ImGui is used.
 */
#include "engine/ui/ui_system.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input_system.h"
#include "engine/input/internal/events.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace hv {

using namespace ui;

namespace {

// DejaVu Sans covers Latin, Cyrillic and Arabic with its presentation forms.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};
// Two sizes, so small and large labels both stay sharp enough when scaled.
constexpr float kFontSizes[] = {24.f, 56.f};

// Entries of fonts match kFontSizes by index. loaded stays false when the built-in fallback font
// is in use, even though text can still be drawn with it.
struct SharedFonts {
  ImFontAtlas atlas;
  ImFont* fonts[2] = {nullptr, nullptr};
  bool loaded = false;
};

// One atlas for the whole process: building it costs tens of milliseconds and every
// World (each test makes its own) draws the same text.
SharedFonts& sharedFonts() {
  // Created on first use and never deleted, so the atlas outlives every ImGui context that points
  // at it.
  static SharedFonts* s = [] {
    auto* f = new SharedFonts();
    // Pairs of first and last code point, both inclusive, ended by 0. ImGui keeps the pointer
    // rather than a copy, so the array must live at least until the atlas is built.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x024F, 0x0400, 0x052F, 0x0600, 0x06FF,
                                     0xFB50, 0xFDFF, 0xFE70, 0xFEFF, 0x2000, 0x206F, 0};
    const char* file = nullptr;
    for (const char* c : kFontFiles)
      if (std::filesystem::exists(c)) {
        file = c;
        break;
      }
    if (!file) {
      Log::error("Interface font not found (DejaVuSans.ttf, Debian package fonts-dejavu-core)");
      f->atlas.AddFontDefault();
      // Both sizes share the fallback font, so fontFor needs no special case for it.
      f->fonts[0] = f->fonts[1] = f->atlas.Fonts[0];
    } else {
      // The builder must be chosen before Build, which does the rasterising.
      f->atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
      for (int i = 0; i < 2; ++i) {
        ImFontConfig cfg;
        cfg.PixelSnapH = true;
        f->fonts[i] = f->atlas.AddFontFromFileTTF(file, kFontSizes[i], &cfg, ranges);
      }
      f->loaded = f->fonts[0] && f->fonts[1];
    }
    if (!f->atlas.Build()) {
      Log::error("Interface font atlas could not be built");
      f->loaded = false;
    }
    return f;
  }();
  return *s;
}

ImFont* fontFor(float pixelSize) {
  SharedFonts& s = sharedFonts();
  // The small font serves up to 24 * 1.25 = 30 pixels, so it is enlarged by a quarter at most; a
  // 31-pixel label takes the 56-pixel font and shrinks it.
  return pixelSize <= kFontSizes[0] * 1.25f ? s.fonts[0] : s.fonts[1];
}

// Multiplies channel by channel, alpha included, so a white tint leaves the colour as it is. The
// conversion clamps each product to 0..1 before packing it into 8 bits.
ImU32 packColor(const Color& c, const Color& tint) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a));
}

}  // namespace

// Keeps the ImGui and SDL details out of the class. Its input members are filled by the event
// listener between frames and emptied in buildFrame.
struct UiSystem::Impl {
  ImGuiContext* ctx = nullptr;
  bool glReady = false;
  // Negative while no listener is registered; beginFrame and shutdown both go by this.
  int listener = -1;
  InputSystem* listenedTo = nullptr;
  // UTF-8 text from SDL_TEXTINPUT, joined in order of arrival.
  std::string typed;
  std::vector<std::pair<int, bool>> keys;  // SDL scancode, down
  // True from the moment a field gains focus until its first frame is built; asks ImGui for
  // keyboard focus and holds back the check for lost focus.
  bool focusFresh = false;
  // The text ImGui edits, as UTF-8 with its terminator: room for 1023 bytes, which is fewer
  // characters when they are not ASCII.
  char buffer[1024] = {};
};

UiSystem::UiSystem(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
  SharedFonts& fonts = sharedFonts();
  // A context given an atlas from outside does not own it, so destroying this context leaves the
  // shared fonts in place.
  impl_->ctx = ImGui::CreateContext(&fonts.atlas);
  ImGui::SetCurrentContext(impl_->ctx);
  ImGuiIO& io = ImGui::GetIO();
  // A null name stops ImGui from reading and writing its settings file; the log name is cleared
  // likewise.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(1920, 1080);
  // KeyMap holds indices into KeysDown. Using scancodes as those indices lets buildFrame store the
  // listener's codes without translating them.
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
  io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

// shutdown goes first because the OpenGL backend keeps its state in the context destroyed here.
UiSystem::~UiSystem() {
  shutdown();
  if (impl_->ctx) ImGui::DestroyContext(impl_->ctx);
}

// May run more than once, as the destructor calls it too: each step resets its own marker and is
// skipped the next time. The services are looked up again because they may already be gone.
void UiSystem::shutdown() {
  if (impl_->listener >= 0) {
    if (auto* in = world_.findService<InputSystem>())
      input_internal::removeEventListener(*in, impl_->listener);
    impl_->listener = -1;
  }
  // The overlay callback captures this, so it must be removed before the object goes away; the
  // same holds for the event listener above.
  if (overlayId_ >= 0) {
    if (auto* r = world_.findService<Renderer>()) r->removeOverlay(overlayId_);
    overlayId_ = -1;
  }
  if (impl_->glReady) {
    ImGui::SetCurrentContext(impl_->ctx);
    auto* r = world_.findService<Renderer>();
    // The backend deletes GL objects, which needs a live GL context. Without one the call is
    // skipped, but the marker is still cleared.
    if (r && r->hasContext()) ImGui_ImplOpenGL3_Shutdown();
    impl_->glReady = false;
  }
}

UiSystem* UiSystem::current() {
  World* w = World::currentOrNull();
  return w ? &w->service<UiSystem>() : nullptr;
}

// An override counts only when both sides are positive; next comes the renderer's size, and with
// no renderer a fixed size keeps layout working headless.
Vec2 UiSystem::screenSize() const {
  if (screenOverride_.x > 0 && screenOverride_.y > 0) return screenOverride_;
  if (auto* r = world_.findService<Renderer>()) return r->screenSize();
  return Vec2(1920, 1080);
}

bool UiSystem::fontLoaded() const { return sharedFonts().loaded; }

// Scales the advance from the size the font was rasterised at: an advance of 28 in the 56-pixel
// font is 21 at size 42. Characters above 0xFFFF do not fit ImGui's 16-bit ImWchar here and count
// as half the size.
float UiSystem::glyphAdvance(char32_t c, float size) const {
  ImFont* f = fontFor(size);
  if (!f || c > 0xFFFF) return size * 0.5f;
  const ImFontGlyph* g = f->FindGlyph(static_cast<ImWchar>(c));
  return g ? g->AdvanceX * size / f->FontSize : size * 0.5f;
}

float UiSystem::lineHeight(float size) const {
  ImFont* f = fontFor(size);
  if (!f || f->FontSize <= 0) return size;
  return (f->Ascent - f->Descent) * size / f->FontSize;
}

// Adding a canvas twice has no effect, so it cannot be drawn twice through a repeated call.
void UiSystem::addCanvas(Canvas* c) {
  Ref<Canvas> r(c);
  if (std::find(canvases_.begin(), canvases_.end(), r) == canvases_.end()) canvases_.push_back(r);
}

void UiSystem::removeCanvas(Canvas* c) {
  canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(),
                                 [&](const Ref<Canvas>& r) { return r.empty() || r.get() == c; }),
                  canvases_.end());
}

// focused_ changes before the old field is told, so if setFocused calls back in here with the same
// new field, the equality test returns at once. Null ends editing.
void UiSystem::setFocusedField(InputField* f) {
  InputField* old = focused_.get();
  if (old == f) return;
  focused_ = Ref<InputField>(f);
  if (old) old->setFocused(false);
  impl_->focusFresh = f != nullptr;
  if (f) std::snprintf(impl_->buffer, sizeof impl_->buffer, "%s", f->text().c_str());
}

// Returns graphics back to front: canvases by sortingOrder, then each tree depth first with
// parents before children, so a later sibling covers an earlier one. The raw pointers are meant
// for immediate use, not for keeping.
std::vector<Graphic*> UiSystem::graphicsInOrder(bool raycastOnly) const {
  std::vector<Canvas*> order;
  for (const auto& r : canvases_)
    if (Canvas* c = r.get())
      if (c->isActiveAndEnabled()) order.push_back(c);
  // A stable sort keeps canvases of equal order as they were added: A, B, C with orders 1, 0, 1
  // come out as B, A, C.
  std::stable_sort(order.begin(), order.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::vector<Graphic*> out;
  // The lambda receives itself as an argument in order to recurse. An inactive object ends the
  // descent, which hides its whole subtree without testing the children.
  auto visit = [&](auto& self, SceneObject& o) -> void {
    if (!o.activeSelf()) return;
    for (const auto& comp : o.components())
      if (auto* g = dynamic_cast<Graphic*>(comp.get()))
        if (g->alive() && g->enabled() && (!raycastOnly || g->raycastTarget)) out.push_back(g);
    for (Transform* child : o.transform().children()) self(self, child->sceneObject());
  };
  for (Canvas* c : order) visit(visit, c->sceneObject());
  return out;
}

// Walks the drawing order backwards, so the topmost graphic under the point wins. Graphics with
// raycastTarget off let the point through to what lies behind.
Graphic* UiSystem::hitTest(Vec2 p) const {
  auto all = graphicsInOrder(true);
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (RectTransform* r = (*it)->rectTransform())
      if (RectTransformUtility::rectangleContainsScreenPoint(*r, p)) return *it;
  return nullptr;
}

namespace {

// The first pointer handler on the object or up its parents.
Component* handlerFor(Graphic* g) {
  // A press on a button's label finds no handler on the label's object and climbs to the button.
  // Disabled handlers are passed over, so an ancestor may take the press instead. PointerHandler
  // is not a Component, hence the dynamic_cast across the two bases.
  for (SceneObject* o = g ? &g->sceneObject() : nullptr; o; o = o->parentObject())
    for (const auto& c : o->components())
      if (c->alive() && c->enabled() && dynamic_cast<PointerHandler*>(c.get())) return c.get();
  return nullptr;
}

}  // namespace

void UiSystem::beginFrame() {
  // The listener is registered on the first frame rather than in the constructor. It only queues
  // events; ImGui gets them in buildFrame, before NewFrame.
  if (impl_->listener < 0) {
    InputSystem& in = world_.service<InputSystem>();
    impl_->listener = input_internal::addEventListener(in, [this](const SDL_Event& e) {
      if (e.type == SDL_TEXTINPUT) impl_->typed += e.text.text;
      // Scancodes index KeysDown later, so anything outside its 512 entries is dropped here.
      if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.scancode < 512)
        impl_->keys.emplace_back(static_cast<int>(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
    });
  }
  dispatchPointers();
}

// The handler found when a touch begins receives all later events of that finger, even after it
// slides off the control; this is what lets a slider follow a finger outside its track.
void UiSystem::dispatchPointers() {
  InputSystem& in = world_.service<InputSystem>();
  for (const Touch& t : in.touches()) {
    PointerEvent ev{t.fingerId, t.position, t.deltaPosition};
    if (t.phase == TouchPhase::Began) {
      Component* h = handlerFor(hitTest(t.position));
      // Stored even when no handler was hit, so the finger stays tied to nothing and cannot pick
      // up a control by sliding onto it.
      presses_[t.fingerId] = Press{Ref<Component>(h)};
      if (!h && focused_) setFocusedField(nullptr);  // a press elsewhere ends editing
      if (auto* ph = dynamic_cast<PointerHandler*>(h)) ph->onPointerDown(ev);
      continue;
    }
    auto it = presses_.find(t.fingerId);
    if (it == presses_.end()) continue;
    // Read through the Ref for each event, and once more after onPointerUp, because a callback may
    // destroy the control.
    Component* h = it->second.handler.get();
    auto* ph = dynamic_cast<PointerHandler*>(h);
    if (t.phase == TouchPhase::Moved) {
      if (ph) ph->onPointerDrag(ev);
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      if (ph) {
        // The release comes before the click, so a Selectable has already lowered its press count
        // when its click handler runs. A cancelled touch gets the release but no click.
        ph->onPointerUp(ev);
        // A click needs the release over the same control it pressed.
        if (t.phase == TouchPhase::Ended && it->second.handler.get() && handlerFor(hitTest(t.position)) == h)
          ph->onPointerClick(ev);
      }
      // Forgotten so that the next touch with this id starts afresh.
      presses_.erase(t.fingerId);
    }
  }
  // Tints by state; hover follows the mouse.
  Component* hover = handlerFor(hitTest(in.mousePosition()));
  // All tints are reset first because the loop below sets only graphics that some control targets;
  // one that has lost its control returns to white.
  for (Graphic* g : graphicsInOrder(false)) g->tint = Color{1, 1, 1, 1};
  for (Graphic* g : graphicsInOrder(false)) {
    for (SceneObject* o = &g->sceneObject(); o; o = o->parentObject()) {
      auto* s = o->getComponent<Selectable>();
      // A control that targets another graphic does not stop the climb. With a button tinting its
      // background, the label inside it finds no match there and stays white.
      if (!s || s->target() != g) continue;
      // The order decides when several states hold: disabled wins over pressed, and pressed over
      // hover.
      g->tint = !s->interactable ? s->colors.disabledColor
                : s->pressed()   ? s->colors.pressedColor
                : hover == s     ? s->colors.highlightedColor
                                 : s->colors.normalColor;
      break;
    }
  }
}

void UiSystem::render() {
  auto* r = world_.findService<Renderer>();
  // Registered once, as soon as the renderer has a context; from then on the renderer calls
  // buildFrame when it draws its overlays.
  if (r && r->hasContext() && overlayId_ < 0) overlayId_ = r->addOverlay(0, [this] { buildFrame(true); });
  // Without a context the interface still runs its frame (text editing), undrawn.
  if (builtFrame_ != world_.time().frameCount) buildFrame(false);
}

namespace {

// Writes local-space shapes straight into an ImGui draw list. white and whiteUv point at the white
// pixel of the font atlas, used for plain colours.
struct Drawer {
  ImDrawList* dl;
  float height;  // screen height, to turn our bottom-left points into ImGui's
  ImTextureID white;
  ImVec2 whiteUv;
  // With a height of 1080, a point at y = 100 lands at 980 from the top.
  ImVec2 im(Vec2 p) const { return ImVec2(p.x, height - p.y); }

  void quad(const Affine2& m, Vec2 a, Vec2 b, ImTextureID tex, ImVec2 uvA, ImVec2 uvB, ImU32 col) {
    // a = bottom left, b = top right in local space; uvA at the top left.
    dl->PushTextureID(tex);
    // The reservation must match exactly what is written next: two triangles from four corners.
    // Each corner goes through the map by itself, so rotated elements come out right.
    dl->PrimReserve(6, 4);
    dl->PrimQuadUV(im(m.apply({a.x, b.y})), im(m.apply({b.x, b.y})), im(m.apply({b.x, a.y})),
                   im(m.apply({a.x, a.y})), uvA, ImVec2(uvB.x, uvA.y), uvB, ImVec2(uvA.x, uvB.y), col);
    dl->PopTextureID();
  }

  void radial(const Affine2& m, const Rect& r, float fill, ImTextureID tex, bool textured, ImU32 col) {
    // Clockwise from the top, as a cooldown dial.
    const int segments = std::max(1, static_cast<int>(std::ceil(64 * fill)));
    // The shape is a fan around the centre whose rim follows the rectangle's border, not a circle.
    // A fill of 0.25 gives 16 segments.
    const Vec2 c = r.center(), half = r.size * 0.5f;
    // Angle 0 points up and grows clockwise, since x is the sine. k stretches the direction to the
    // nearer side: with half sizes 50 and 30, 90 degrees gives (50, 0) and 45 degrees gives (30,
    // 30) on the top edge. The small floor avoids dividing by zero along the axes.
    auto edge = [&](float ang) {
      Vec2 d(std::sin(ang), std::cos(ang));
      float k = std::min(half.x / std::max(std::fabs(d.x), 1e-6f), half.y / std::max(std::fabs(d.y), 1e-6f));
      return c + d * k;
    };
    // Takes the texture coordinate from the position in the rectangle, so the picture is cut by
    // the dial rather than bent; v is flipped because it runs downwards.
    auto uv = [&](Vec2 p) {
      if (!textured) return whiteUv;
      return ImVec2((p.x - r.min.x) / r.size.x, 1 - (p.y - r.min.y) / r.size.y);
    };
    dl->PushTextureID(tex);
    dl->PrimReserve(segments * 3, segments + 2);
    // Read after PrimReserve, which can restart the numbering for a large list, and before the
    // first vertex is written, which advances it.
    const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    dl->PrimWriteVtx(im(m.apply(c)), uv(c), col);
    for (int i = 0; i <= segments; ++i) {
      const Vec2 p = edge(fill * 6.2831853f * static_cast<float>(i) / static_cast<float>(segments));
      dl->PrimWriteVtx(im(m.apply(p)), uv(p), col);
    }
    // Each triangle joins the centre with two neighbouring rim points. The last one uses base +
    // segments + 1, the final vertex written.
    for (int i = 0; i < segments; ++i) {
      dl->PrimWriteIdx(base);
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
    }
    dl->PopTextureID();
  }
};

ImTextureID textureId(Texture* t) {
  if (!t) return nullptr;
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t->bind()));
}

}  // namespace

// The order is fixed: backend, display size, time and input first, then NewFrame, the graphics,
// the focused field on top, and Render. With draw false, all but the OpenGL work is done.
void UiSystem::buildFrame(bool draw) {
  builtFrame_ = world_.time().frameCount;
  ImGui::SetCurrentContext(impl_->ctx);
  ImGuiIO& io = ImGui::GetIO();
  // Started on the first drawn frame, when the renderer's context is there to use. After a failure
  // it is tried again on the next drawn frame.
  if (draw && !impl_->glReady) {
    impl_->glReady = ImGui_ImplOpenGL3_Init("#version 300 es");
    if (!impl_->glReady) Log::error("Interface: the OpenGL ES 3 backend could not start");
  }
  // On its first call this uploads the font atlas and sets its TexID, which the Drawer below
  // reads.
  if (draw && impl_->glReady) ImGui_ImplOpenGL3_NewFrame();
  const Vec2 screen = screenSize();
  io.DisplaySize = ImVec2(screen.x, screen.y);
  // ImGui requires a positive time step, so a frame of zero length counts as 0.0001 seconds.
  io.DeltaTime = std::max(1e-4f, static_cast<float>(world_.time().unscaledDeltaNs * 1e-9));
  InputSystem& in = world_.service<InputSystem>();
  // ImGui knows one mouse, so the first touch stands in for it. On the frame a touch ends, the
  // position is still passed on but the button is up.
  if (!in.touches().empty()) {
    const Touch& t = in.touches().front();
    io.MousePos = ImVec2(t.position.x, screen.y - t.position.y);
    io.MouseDown[0] = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
  } else {
    io.MousePos = ImVec2(in.mousePosition().x, screen.y - in.mousePosition().y);
    io.MouseDown[0] = false;
  }
  for (int k = 0; k < 512; ++k) io.KeysDown[k] = false;
  for (auto [code, down] : impl_->keys) io.KeysDown[code] = down;
  impl_->keys.erase(std::remove_if(impl_->keys.begin(), impl_->keys.end(), [](auto& k) { return !k.second; }),
                    impl_->keys.end());
  // A key press and release within one frame still types once.
  impl_->keys.clear();
  if (!impl_->typed.empty()) {
    io.AddInputCharactersUTF8(impl_->typed.c_str());
    impl_->typed.clear();
  }
  if (!io.Fonts->TexID && !draw) {
    // Headless: ImGui wants the atlas texture data fetched before a frame.
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ImGui::NewFrame();

  // The background list lies behind all ImGui windows, so the edit window below appears over the
  // graphics.
  Drawer d{ImGui::GetBackgroundDrawList(), screen.y, io.Fonts->TexID, io.Fonts->TexUvWhitePixel};
  InputField* editing = focused_.get();
  for (Graphic* g : graphicsInOrder(false)) {
    RectTransform* rt = g->rectTransform();
    if (!rt) continue;
    const Affine2 m = rt->localToScreen();
    const Rect r = rt->rect();
    if (auto* img = dynamic_cast<ui::Image*>(g)) {
      std::shared_ptr<Texture> tex = img->sprite.isSet() ? Texture::load(img->sprite.path) : nullptr;
      ImTextureID id = draw && tex ? textureId(tex.get()) : nullptr;
      const bool textured = id != nullptr;
      if (!textured) id = d.white;
      const ImU32 col = packColor(img->color, img->tint);
      const ImVec2 uvA = textured ? ImVec2(0, 0) : d.whiteUv, uvB = textured ? ImVec2(1, 1) : d.whiteUv;
      const float fill = std::clamp(img->fillAmount, 0.f, 1.f);
      // A full fill is drawn as a plain quad, so the branches below deal with fractions under 1; a
      // fill of 0 draws nothing.
      if (img->type == ui::ImageType::Simple || fill >= 1) {
        d.quad(m, r.min, r.max(), id, uvA, uvB, col);
      } else if (fill > 0 && img->fillMethod == ui::FillMethod::Horizontal) {
        // The quad and its texture are cut by the same share, so the picture is not squeezed: a
        // width of 200 at 0.25 draws 50 units with u from 0 to 0.25.
        d.quad(m, r.min, {r.min.x + r.size.x * fill, r.max().y}, id, uvA, textured ? ImVec2(fill, 1) : uvB,
               col);
      } else if (fill > 0 && img->fillMethod == ui::FillMethod::Vertical) {
        // Grows from the bottom. At 0.25 v runs from 0.75 to 1, the bottom quarter of the picture.
        d.quad(m, r.min, {r.max().x, r.min.y + r.size.y * fill}, id, textured ? ImVec2(0, 1 - fill) : uvA,
               uvB, col);
      } else if (fill > 0) {
        d.radial(m, r, fill, id, textured, col);
      }
    } else if (auto* raw = dynamic_cast<ui::RawImage*>(g)) {
      std::shared_ptr<Texture> tex = raw->textureObject;
      if (!tex && raw->texture.isSet()) tex = Texture::load(raw->texture.path);
      ImTextureID id = draw && tex ? textureId(tex.get()) : nullptr;
      const Vec4 uv = raw->uvRect;
      // uvRect counts from the bottom left while v runs down from the top: (0, 0.5, 1, 0.5)
      // becomes v 0 to 0.5, the upper half.
      if (id)
        d.quad(m, r.min, r.max(), id, ImVec2(uv.x, 1 - (uv.y + uv.w)), ImVec2(uv.x + uv.z, 1 - uv.y),
               packColor(raw->color, raw->tint));
      else
        d.quad(m, r.min, r.max(), d.white, d.whiteUv, d.whiteUv, packColor(raw->color, raw->tint));
    } else if (auto* text = dynamic_cast<ui::Text*>(g)) {
      if (editing && editing->textComponent.get() == text) continue;  // ImGui shows it while editing
      // The square root of the determinant is the map's average scale, unaffected by rotation.
      // Size 28 under a scale of 2 gives 56 pixels and so the large font.
      const float pxSize = text->fontSize * std::sqrt(std::fabs(m.x.x * m.y.y - m.x.y * m.y.x));
      ImFont* font = fontFor(pxSize);
      if (!font) continue;
      // Brings glyph measures from atlas pixels to local units only; the map m adds the screen
      // scale.
      const float s = text->fontSize / font->FontSize;
      const ImU32 col = packColor(text->color, text->tint);
      for (const TextLine& line : text->layout()) {
        float pen = r.min.x + line.origin.x;
        const float top = r.max().y - line.origin.y;
        for (char32_t c : line.glyphs) {
          const ImFontGlyph* gl = c <= 0xFFFF ? font->FindGlyph(static_cast<ImWchar>(c)) : nullptr;
          if (!gl) continue;
          // Blanks such as the space only move the pen. Glyph offsets run down from the top of the
          // line, so Y1 is the lower edge and both are subtracted.
          if (gl->Visible)
            d.quad(m, {pen + gl->X0 * s, top - gl->Y1 * s}, {pen + gl->X1 * s, top - gl->Y0 * s}, d.white,
                   ImVec2(gl->U0, gl->V0), ImVec2(gl->U1, gl->V1), col);
          pen += gl->AdvanceX * s;
        }
      }
    }
  }

  if (editing && editing->isActiveAndEnabled()) {
    RectTransform* rt = editing->sceneObject().getComponent<RectTransform>();
    ui::Text* shown = editing->textComponent.get();
    RectTransform* box = shown && shown->rectTransform() ? shown->rectTransform() : rt;
    if (box) {
      const Affine2 m = box->localToScreen();
      const Rect r = box->rect();
      // ImGui windows cannot be rotated, so two opposite corners are sorted into an upright box
      // that covers the text.
      const Vec2 a = m.apply(r.min), b = m.apply(r.max());
      const float fontPx = (shown ? shown->fontSize : 28.f) * std::fabs(m.y.y);
      ImGui::SetNextWindowPos(ImVec2(std::min(a.x, b.x), screen.y - std::max(a.y, b.y)));
      ImGui::SetNextWindowSize(ImVec2(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
      ImGui::Begin("##hv_input_field", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
      ImFont* font = fontFor(fontPx);
      ImGui::PushFont(font);
      // Window scale is relative to the font's own size: 42 pixels from the 56-pixel font is 0.75.
      ImGui::SetWindowFontScale(fontPx / font->FontSize);
      if (shown) {
        const Color c = shown->color;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c.r, c.g, c.b, c.a));
      }
      ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
      // Applies to the next item, so it must stay ahead of InputText.
      if (impl_->focusFresh) ImGui::SetKeyboardFocusHere();
      ImGui::SetNextItemWidth(-1);
      if (ImGui::InputText("##text", impl_->buffer, sizeof impl_->buffer)) {
        // setText may shorten or filter what was typed, so the accepted text is copied back to the
        // buffer.
        editing->setText(impl_->buffer);
        std::snprintf(impl_->buffer, sizeof impl_->buffer, "%s", editing->text().c_str());
      }
      // Refers to the last item submitted, so it has to be read right after InputText.
      const bool active = ImGui::IsItemActive();
      // The text colour was pushed only when there is a text component, so the count must follow
      // the same condition.
      ImGui::PopStyleColor(shown ? 2 : 1);
      ImGui::PopFont();
      ImGui::End();
      ImGui::PopStyleVar(2);
      // The focus request may not have taken effect in the frame that made it, so that frame is
      // exempt. Later, an inactive item means the user has left the field, for example with Enter
      // or a click elsewhere.
      if (!impl_->focusFresh && !active) setFocusedField(nullptr);
      impl_->focusFresh = false;
    }
  }

  // Closes the frame opened by NewFrame, so it is needed headless as well.
  ImGui::Render();
  if (draw && impl_->glReady) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace hv
