/*
 * Gives the interface components their behaviour: canvas scaling, anchored rectangles, text layout
 * and the controls a pointer drives. Geometry starts at a canvas, which supplies size and scale; a
 * RectTransform resolves itself against its nearest ancestor with a canvas or rectangle, and
 * pointer positions take the inverse way back into local units. Rectangles are computed anew on
 * each query, so a changed anchor shows at the next call. Sliders and scrollbars keep a value,
 * move their parts by writing anchors and then raise their callback, while the joystick keeps a
 * direction that its owner reads.
 */
#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input_system.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace hv::ui {

namespace {
// The interface system of the element's World.
UiSystem* uiOf(const Component& c) { return &c.sceneObject().world().service<UiSystem>(); }
}  // namespace

HV_REGISTER_COMPONENT(Canvas);
HV_REGISTER_COMPONENT(RectTransform);
HV_REGISTER_COMPONENT(Graphic);
HV_REGISTER_COMPONENT(Text);
HV_REGISTER_COMPONENT(Image);
HV_REGISTER_COMPONENT(RawImage);
HV_REGISTER_COMPONENT(Selectable);
HV_REGISTER_COMPONENT(Button);
HV_REGISTER_COMPONENT(Slider);
HV_REGISTER_COMPONENT(Scrollbar);
HV_REGISTER_COMPONENT(InputField);
HV_REGISTER_COMPONENT(Joystick);

// --- Bound calls ----------------------------------------------------------------

void PersistentCall::reflect(RecordBuilder<PersistentCall>& r) {
  r.field("target", &PersistentCall::target)
      .field("component", &PersistentCall::component)
      .field("method", &PersistentCall::method)
      .field("argument", &PersistentCall::argument)
      .field("intArgument", &PersistentCall::intArgument)
      .field("floatArgument", &PersistentCall::floatArgument)
      .field("stringArgument", &PersistentCall::stringArgument)
      .field("boolArgument", &PersistentCall::boolArgument);
}

// Dynamic passes on the value handed in by the caller; the other kinds use what is stored in this
// record and ignore dynamicValue. A missing component costs a warning, a missing target nothing.
void PersistentCall::call(const MethodArg& dynamicValue) const {
  SceneObject* obj = target.get();
  if (!obj) return;  // the target is gone: nothing to call, as the game expects
  // The one call on the object itself: windows opened and closed by buttons.
  if (component == "SceneObject" && method == "SetActive") {
    // Int counts as true when it is not 0, so 1 shows the object and 0 hides it. A kind other than
    // Bool or Int gives false.
    obj->setActive(argument == CallArgument::Bool ? boolArgument
                                                  : argument == CallArgument::Int && intArgument != 0);
    return;
  }
  Component* c = obj->getComponent(component);
  if (!c) {
    Log::warning("Interface call: " + obj->name() + " has no component " + component);
    return;
  }
  MethodArg arg;
  switch (argument) {
    case CallArgument::None: break;
    case CallArgument::Int: arg = intArgument; break;
    case CallArgument::Float: arg = floatArgument; break;
    case CallArgument::String: arg = stringArgument; break;
    // Bool travels as the integer 1 or 0, so the called method receives a number.
    case CallArgument::Bool: arg = boolArgument ? 1 : 0; break;
    case CallArgument::Dynamic: arg = dynamicValue; break;
  }
  c->callMethod(method, arg);
}

// --- Geometry -------------------------------------------------------------------

Affine2 Affine2::then(const Affine2& in) const {
  // The result applies in first and this transform second, so a parent calls it with its child's
  // transform. The axes are turned without the origin; only in.origin takes the full apply().
  // Scale 2 at origin (10, 0) with a plain shift of (3, 0) gives scale 2 at origin (16, 0), and
  // local (1, 0) lands on (18, 0).
  Affine2 r;
  r.x = x * in.x.x + y * in.x.y;
  r.y = x * in.y.x + y * in.y.y;
  r.origin = apply(in.origin);
  return r;
}

// Fails, leaving out untouched, when the axes are parallel or one is scaled to nothing. The new
// origin is the old one sent through the inverted axes and negated: scale 2 at (10, 4) becomes
// scale 0.5 at (-5, -2).
bool Affine2::invert(Affine2& out) const {
  const float det = x.x * y.y - y.x * x.y;
  if (std::fabs(det) < 1e-12f) return false;
  const float inv = 1.f / det;
  out.x = Vec2(y.y, -x.y) * inv;
  out.y = Vec2(-y.x, x.x) * inv;
  out.origin = -(out.x * origin.x + out.y * origin.y);
  return true;
}

// Lowers the wanted scale until minimumSize fits. Long side is held against x and short side
// against y, so turning the device does not swap the limits. With 2 pixels per dp, a safe area of
// 1600 by 900, a minimum of 800 by 400 and 1.5 wanted, the sides allow 1 and 1.125, so the result
// is 1.
float Canvas::effectiveInterfaceScale() const {
  UiSystem* ui = uiOf(*this);
  if (!ui || scaleMode != CanvasScaleMode::ConstantPhysicalSize) return 1;
  // What must hold the minimum is the safe area, not the whole screen.
  const SafeInsets& in = ui->safeInsets();
  // The floor of one pixel keeps both sides positive when the insets cover the whole screen.
  const Vec2 screen = glm::max(ui->screenSize() - Vec2(in.left + in.right, in.top + in.bottom), Vec2(1, 1));
  const float ppd = ui->pixelsPerDp();
  const float wanted = ui->interfaceScale();
  const float longSide = std::max(screen.x, screen.y), shortSide = std::min(screen.x, screen.y);
  // fits can only go down from wanted, and a minimum of 0 or less sets no limit. A wanted scale of
  // 1 or below comes back unchanged because of the floor at the end.
  float fits = wanted;
  if (minimumSize.x > 0) fits = std::min(fits, longSide / (ppd * minimumSize.x));
  if (minimumSize.y > 0) fits = std::min(fits, shortSide / (ppd * minimumSize.y));
  // A screen smaller than the minimum keeps the density's default.
  return std::max(fits, std::min(wanted, 1.f));
}

// Pixels per canvas unit. Outside the physical-size mode, the width and height ratios are blended
// as logarithms, so doubling one and halving the other cancel out. A 2000 by 500 screen with a
// 1000 by 1000 reference and a match of 0.5 gives log values 1 and -1, hence a factor of 1, where
// a plain average would give 1.25.
float Canvas::scaleFactor() const {
  UiSystem* ui = uiOf(*this);
  if (ui && scaleMode == CanvasScaleMode::ConstantPhysicalSize)
    return ui->pixelsPerDp() * effectiveInterfaceScale();
  const Vec2 screen = ui ? ui->screenSize() : Vec2(1920, 1080);
  // Guards the divisions below; a reference without area means one unit per pixel.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  const float lw = std::log2(screen.x / referenceResolution.x);
  const float lh = std::log2(screen.y / referenceResolution.y);
  return std::exp2(lw + (lh - lw) * m);
}

Vec2 Canvas::size() const {
  UiSystem* ui = uiOf(*this);
  const Vec2 screen = ui ? ui->screenSize() : Vec2(1920, 1080);
  // In canvas units: 2000 pixels at factor 2 make a canvas 1000 wide.
  return screen / scaleFactor();
}

Rect Canvas::safeRect() const {
  const Vec2 canvasSize = size();
  UiSystem* ui = uiOf(*this);
  if (!ui) return Rect{{0, 0}, canvasSize};
  const SafeInsets& in = ui->safeInsets();
  const float s = scaleFactor();
  // Insets come in pixels and are divided into canvas units. Y grows upwards, so the bottom inset
  // raises lo and the top inset lowers hi.
  const Vec2 lo(in.left / s, in.bottom / s);
  const Vec2 hi(canvasSize.x - in.right / s, canvasSize.y - in.top / s);
  // Insets larger than the canvas give an empty rectangle, never a negative size.
  return Rect{lo, glm::max(hi - lo, Vec2(0, 0))};
}

// The interface system is handed a bare pointer, so onDisable() has to take it back.
void Canvas::onEnable() {
  if (UiSystem* ui = uiOf(*this)) ui->addCanvas(this);
}
void Canvas::onDisable() {
  if (UiSystem* ui = uiOf(*this)) ui->removeCanvas(this);
}

void Canvas::reflect(ClassBuilder<Canvas>& c) {
  c.field("scaleMode", &Canvas::scaleMode)
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("minimumSize", &Canvas::minimumSize)
      .field("sortingOrder", &Canvas::sortingOrder);
}

// Local units with the pivot at (0, 0). sizeDelta is added to the span between the anchors: in a
// parent 400 wide, anchors 0.25 and 0.75 with a sizeDelta of 20 give 220, and a pivot of 0.5 puts
// that at -110 to 110. With equal anchors, sizeDelta is the size itself.
Rect RectTransform::rect() const {
  Rect parent;
  Affine2 unused;
  parentSpace(parent, unused);
  const Vec2 span = parent.size * (anchorMax - anchorMin);
  const Vec2 size = span + sizeDelta;
  return Rect{-size * pivot, size};
}

// The search includes the object itself, unlike parentSpace(), which begins at the parent.
Canvas* RectTransform::canvas() const {
  for (SceneObject* o = &sceneObject(); o; o = o->parentObject())
    if (Canvas* c = o->getComponent<Canvas>()) return c;
  return nullptr;
}

// Ancestors with neither a canvas nor a rectangle are skipped, and their transforms add nothing.
// The canvas is looked for first, so a RectTransform on the canvas's own object does not count for
// its children. For a plain rectangle the parent's rect() and localToScreen() come back here,
// which is how the climb goes on. True means a parent was found, not that a canvas lies above it.
bool RectTransform::parentSpace(Rect& parentRect, Affine2& parentToScreen) const {
  for (SceneObject* o = sceneObject().parentObject(); o; o = o->parentObject()) {
    if (Canvas* c = o->getComponent<Canvas>()) {
      // The canvas's space: (0, 0) at the bottom left, canvas units.
      parentRect = Rect{{0, 0}, c->size()};
      const float s = c->scaleFactor();
      parentToScreen = Affine2{{s, 0}, {0, s}, {0, 0}};
      return true;
    }
    if (RectTransform* r = o->getComponent<RectTransform>()) {
      parentRect = r->rect();
      parentToScreen = r->localToScreen();
      return true;
    }
  }
  // Not under a canvas: the reference screen at scale 1.
  UiSystem* ui = uiOf(*this);
  parentRect = Rect{{0, 0}, ui ? ui->screenSize() : Vec2(1920, 1080)};
  parentToScreen = Affine2{};
  return false;
}

Affine2 RectTransform::localToScreen() const {
  Rect parent;
  Affine2 toScreen;
  parentSpace(parent, toScreen);
  // Anchors are fractions of the parent's rectangle, whose min is added because the parent's zero
  // is its pivot, not its corner. A parent 400 wide with pivot 0.5 starts at -200, so anchors at 1
  // and an anchoredPosition of -10 put this pivot at 190.
  const Vec2 aMin = parent.min + parent.size * anchorMin;
  const Vec2 aMax = parent.min + parent.size * anchorMax;
  const Vec2 pivotAt = aMin + (aMax - aMin) * pivot + anchoredPosition;
  const Transform& t = transform();
  const Quat q = t.localRotation();
  const Vec3 ax = q * Vec3(1, 0, 0), ay = q * Vec3(0, 1, 0);
  const Vec3 s = t.localScale();
  // Rotation and scale turn about the pivot. Only x and y of the turned axes are kept, so a tilt
  // out of the screen plane shortens the rectangle. The Transform's own position plays no part.
  Affine2 local{Vec2(ax.x, ax.y) * s.x, Vec2(ay.x, ay.y) * s.y, pivotAt};
  return toScreen.then(local);
}

// Size is anchor span plus sizeDelta, so adding the difference reaches the wanted size while the
// anchors stay as they are.
void RectTransform::setSizeWithCurrentAnchors(Vec2 size) {
  const Rect r = rect();
  sizeDelta += size - r.size;
}

void RectTransform::reflect(ClassBuilder<RectTransform>& c) {
  c.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .field("sizeDelta", &RectTransform::sizeDelta);
}

}  // namespace hv::ui

namespace hv {

// False when the rectangle is scaled flat and has no inverse; local is then left as it was.
bool RectTransformUtility::screenPointToLocalPointInRectangle(const ui::RectTransform& rect, Vec2 screen,
                                                              Vec2& local) {
  ui::Affine2 inv;
  if (!rect.localToScreen().invert(inv)) return false;
  local = inv.apply(screen);
  return true;
}

// The converted point and rect() both count from the pivot, so they compare directly.
bool RectTransformUtility::rectangleContainsScreenPoint(const ui::RectTransform& rect, Vec2 screen) {
  Vec2 local;
  return screenPointToLocalPointInRectangle(rect, screen, local) && rect.rect().contains(local);
}

}  // namespace hv

namespace hv::ui {

// --- Graphics -------------------------------------------------------------------

RectTransform* Graphic::rectTransform() const { return sceneObject().getComponent<RectTransform>(); }

void Graphic::reflect(ClassBuilder<Graphic>& c) {
  c.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

std::vector<TextLine> Text::layout() const {
  TextLayoutParams p;
  // Without a RectTransform the box keeps the defaults of TextLayoutParams.
  if (RectTransform* r = rectTransform()) {
    const Rect box = r->rect();
    p.boxWidth = box.size.x;
    p.boxHeight = box.size.y;
  }
  UiSystem* ui = uiOf(*this);
  const float size = fontSize;
  p.lineHeight = (ui ? ui->lineHeight(size) : size) * lineSpacing;
  p.alignment = alignment;
  p.wrap = wrap;
  // ui and size are captured by value, so the function does not depend on this call's locals. With
  // no interface system, a glyph counts as half the font size.
  p.advance = [ui, size](char32_t c) { return ui ? ui->glyphAdvance(c, size) : size * 0.5f; };
  return layoutText(text, p);
}

void Text::reflect(ClassBuilder<Text>& c) {
  c.field("text", &Text::text)
      .field("font", &Text::font)
      .field("fontSize", &Text::fontSize)
      .field("alignment", &Text::alignment)
      .field("wrap", &Text::wrap)
      .field("lineSpacing", &Text::lineSpacing);
}

// The reflected name is imageType although the member is type; lookups by name need the former.
void Image::reflect(ClassBuilder<Image>& c) {
  c.field("sprite", &Image::sprite)
      .field("imageType", &Image::type)
      .field("fillMethod", &Image::fillMethod)
      .field("fillAmount", &Image::fillAmount);
}

void RawImage::reflect(ClassBuilder<RawImage>& c) {
  c.field("texture", &RawImage::texture).field("uvRect", &RawImage::uvRect);
}

// --- Controls -------------------------------------------------------------------

void ColorBlock::reflect(RecordBuilder<ColorBlock>& r) {
  r.field("normalColor", &ColorBlock::normalColor)
      .field("highlightedColor", &ColorBlock::highlightedColor)
      .field("pressedColor", &ColorBlock::pressedColor)
      .field("disabledColor", &ColorBlock::disabledColor);
}

// An assigned graphic wins; when the reference is empty or its graphic is gone, the one on the
// same object is used.
Graphic* Selectable::target() const {
  if (Graphic* g = targetGraphic.get()) return g;
  return sceneObject().getComponent<Graphic>();
}

void Selectable::reflect(ClassBuilder<Selectable>& c) {
  c.field("interactable", &Selectable::interactable)
      .field("targetGraphic", &Selectable::targetGraphic)
      .field("colors", &Selectable::colors);
}

// Checked at the moment of the click, so a button switched off between press and release does not
// fire.
void Button::onPointerClick(const PointerEvent&) {
  if (interactable && isActiveAndEnabled()) onClick.invoke();
}

void Button::reflect(ClassBuilder<Button>& c) { c.field("onClick", &Button::onClick); }

namespace {

// Position of a screen point along a rectangle's axis, 0 at the start, 1 at the end.
float alongAxis(const RectTransform& r, Vec2 screen, SliderDirection d) {
  // Not clamped: a point past either end gives less than 0 or more than 1, and callers deal with
  // that. On a box from -50 to 50, local x 25 gives 0.75, or 0.25 when the direction is right to
  // left. A rectangle without length or inverse gives 0.
  Vec2 local;
  if (!RectTransformUtility::screenPointToLocalPointInRectangle(r, screen, local)) return 0;
  const Rect box = r.rect();
  const bool vertical = d == SliderDirection::BottomToTop || d == SliderDirection::TopToBottom;
  const float len = vertical ? box.size.y : box.size.x;
  if (len <= 0) return 0;
  float t = vertical ? (local.y - box.min.y) / len : (local.x - box.min.x) / len;
  if (d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom) t = 1 - t;
  return t;
}

// Places a part by anchors on one axis, so it follows when its parent is resized; the other axis
// is left alone.
void placeAlong(RectTransform* r, SliderDirection d, float from, float to) {
  if (!r) return;
  const bool vertical = d == SliderDirection::BottomToTop || d == SliderDirection::TopToBottom;
  const bool reversed = d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
  // Mirrors the range and swaps its ends, so the minimum stays the smaller: 0 to 0.3 becomes 0.7
  // to 1. The pair copies both results before either variable is overwritten.
  if (reversed) std::tie(from, to) = std::pair(1 - to, 1 - from);
  const int axis = vertical ? 1 : 0;
  r->anchorMin[axis] = from;
  r->anchorMax[axis] = to;
}

// The handle's anchors are fractions of its parent, so pointer positions must be measured on that
// same rectangle. The control's own rectangle serves when there is no such parent, and the result
// can be null.
const RectTransform* dragArea(const Ref<RectTransform>& handle, const Component& self) {
  if (RectTransform* h = handle.get())
    if (SceneObject* p = h->sceneObject().parentObject())
      if (RectTransform* area = p->getComponent<RectTransform>()) return area;
  return self.sceneObject().getComponent<RectTransform>();
}

}  // namespace

// The limits may be given in reverse. With minValue 10 and maxValue 0 the value stays within 0 to
// 10, and normalizedValue() runs from 0 at 10 to 1 at 0.
float Slider::clampValue(float v) const {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

float Slider::normalizedValue() const {
  return maxValue == minValue ? 0.f : (value_ - minValue) / (maxValue - minValue);
}

// Compared after clamping, so dragging past an end or within one whole step raises nothing. Value
// and visuals are settled before the callback, so a listener sees the new state.
void Slider::setValue(float v) {
  v = clampValue(v);
  if (v == value_) return;
  value_ = v;
  updateVisuals();
  onValueChanged.invoke(value_);
}

// Redraws even when the value is unchanged.
void Slider::setValueWithoutNotify(float v) {
  value_ = clampValue(v);
  updateVisuals();
}

// The fill stretches from the start to t. The handle gets equal anchors, so its length along the
// track comes from its sizeDelta.
void Slider::updateVisuals() {
  const float t = normalizedValue();
  placeAlong(fillRect.get(), direction, 0, t);
  placeAlong(handleRect.get(), direction, t, t);
}

void Slider::setFromPointer(Vec2 screen) {
  if (!interactable) return;
  const RectTransform* area = dragArea(handleRect, *this);
  if (!area) return;
  setNormalizedValue(std::clamp(alongAxis(*area, screen, direction), 0.f, 1.f));
}

// A press moves the value to the pointer at once, without waiting for a drag.
void Slider::onPointerDown(const PointerEvent& e) {
  Selectable::onPointerDown(e);
  setFromPointer(e.position);
}
void Slider::onPointerDrag(const PointerEvent& e) { setFromPointer(e.position); }

void Slider::reflect(ClassBuilder<Slider>& c) {
  c.field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("wholeNumbers", &Slider::wholeNumbers)
      .field("direction", &Slider::direction)
      .field("value", &Slider::value_)
      .field("fillRect", &Slider::fillRect)
      .field("handleRect", &Slider::handleRect)
      .field("onValueChanged", &Slider::onValueChanged);
}

void Scrollbar::setValue(float v) {
  v = std::clamp(v, 0.f, 1.f);
  if (v == value_) return;
  value_ = v;
  updateVisuals();
  onValueChanged.invoke(value_);
}

void Scrollbar::setValueWithoutNotify(float v) {
  value_ = std::clamp(v, 0.f, 1.f);
  updateVisuals();
}

void Scrollbar::updateVisuals() {
  const float s = std::clamp(size, 0.f, 1.f);
  const float from = value_ * (1 - s);
  placeAlong(handleRect.get(), direction, from, from + s);
}

// jump is true for a press, which sets the grip, and false for a drag, which keeps it.
void Scrollbar::setFromPointer(Vec2 screen, bool jump) {
  if (!interactable) return;
  const RectTransform* area = dragArea(handleRect, *this);
  if (!area) return;
  const float s = std::clamp(size, 0.f, 1.f);
  const float t = alongAxis(*area, screen, direction);
  if (jump) {
    // Pressing on the handle keeps the grip; pressing beside it centres the handle there.
    const float start = value_ * (1 - s);
    // grab_ is the distance from the handle's centre. With size 0.2 and value 0.5, a press at 0.45
    // stores -0.05 and the value stays 0.5; a press at 0.8 stores 0 and gives 0.875, a handle from
    // 0.7 to 0.9.
    grab_ = (t >= start && t <= start + s) ? t - (start + s * 0.5f) : 0.f;
  }
  // A handle filling the track has nowhere to go, and the division below would be by zero.
  if (s >= 1) return;
  setValue((t - grab_ - s * 0.5f) / (1 - s));
}

void Scrollbar::onPointerDown(const PointerEvent& e) {
  Selectable::onPointerDown(e);
  setFromPointer(e.position, true);
}
void Scrollbar::onPointerDrag(const PointerEvent& e) { setFromPointer(e.position, false); }

void Scrollbar::reflect(ClassBuilder<Scrollbar>& c) {
  c.field("direction", &Scrollbar::direction)
      .field("size", &Scrollbar::size)
      .field("value", &Scrollbar::value_)
      .field("handleRect", &Scrollbar::handleRect)
      .field("onValueChanged", &Scrollbar::onValueChanged);
}

// Works on code points, so the limit never cuts a character's bytes apart. Types other than
// Standard keep digits and a minus that comes before anything else kept; DecimalNumber also keeps
// the first dot. From "a-1.2.3" it keeps "-1.23", the other number types "-123".
std::string InputField::filtered(const std::string& s) const {
  std::u32string t = utf8ToUtf32(s);
  if (contentType != ContentType::Standard) {
    std::u32string keep;
    bool dot = false;
    for (char32_t c : t) {
      const bool digit = c >= U'0' && c <= U'9';
      const bool sign = c == U'-' && keep.empty();
      const bool point = contentType == ContentType::DecimalNumber && c == U'.' && !dot;
      if (point) dot = true;
      if (digit || sign || point) keep.push_back(c);
    }
    t = keep;
  }
  // Applied after filtering, so rejected characters use up no places; 0 or less means no limit.
  if (characterLimit > 0 && t.size() > static_cast<size_t>(characterLimit))
    t.resize(static_cast<size_t>(characterLimit));
  return utf32ToUtf8(t);
}

// The filtered text is compared, so input that is rejected entirely raises no callback.
void InputField::setText(const std::string& s) {
  std::string f = filtered(s);
  if (f == text_) return;
  text_ = std::move(f);
  refresh();
  onValueChanged.invoke(text_);
}

void InputField::setTextWithoutNotify(const std::string& s) {
  text_ = filtered(s);
  refresh();
}

void InputField::refresh() {
  if (Text* t = textComponent.get()) t->text = text_;
  // The placeholder shows only while the field is both empty and unfocused, so both kinds of
  // change must end in refresh().
  if (Graphic* p = placeholder.get()) p->sceneObject().setActive(text_.empty() && !focused_);
}

// focused_ changes before the interface system is told, so a nested call with the same value stops
// at the first check. A field losing focus clears the system's entry only if it still holds it,
// and so cannot take focus from another field. onEndEdit comes last, once per loss of focus.
void InputField::setFocused(bool on) {
  if (on == focused_) return;
  focused_ = on;
  if (UiSystem* ui = uiOf(*this)) {
    if (on)
      ui->setFocusedField(this);
    else if (ui->focusedField() == this)
      ui->setFocusedField(nullptr);
  }
  refresh();
  if (!on) onEndEdit.invoke(text_);
}

// Disabling a focused field ends the edit, so onEndEdit is raised here too.
void InputField::onDisable() {
  Selectable::onDisable();
  setFocused(false);
}

void InputField::reflect(ClassBuilder<InputField>& c) {
  c.field("text", &InputField::text_)
      .field("textComponent", &InputField::textComponent)
      .field("placeholder", &InputField::placeholder)
      .field("characterLimit", &InputField::characterLimit)
      .field("contentType", &InputField::contentType)
      .field("onValueChanged", &InputField::onValueChanged)
      .field("onEndEdit", &InputField::onEndEdit);
}

// A negative finger_ means the stick is free; the first finger to drag claims it until
// onPointerUp().
void Joystick::onPointerDrag(const PointerEvent& e) {
  if (finger_ >= 0 && finger_ != e.fingerId) return;  // one finger steers at a time
  finger_ = e.fingerId;
  RectTransform* base = sceneObject().getComponent<RectTransform>();
  Vec2 local;
  if (!base || !RectTransformUtility::screenPointToLocalPointInRectangle(*base, e.position, local)) return;
  const Rect box = base->rect();
  // handleRange sets how far a finger must move for full input: a base 200 wide at 0.5 has a
  // radius of 50. The small floor avoids dividing by zero when the range is 0.
  const Vec2 radius = box.size * 0.5f * std::max(handleRange, 1e-6f);
  if (radius.x <= 0 || radius.y <= 0) return;
  Vec2 v = (local - box.center()) / radius;
  const float m = glm::length(v);
  // Shortens the vector but keeps its direction: a finger 100 from the centre at radius 50 gives
  // length 1, not 2.
  if (m > 1) v /= m;
  // The dead zone cuts without rescaling: at 0.2, a length of 0.19 reads as zero and 0.2 as 0.2.
  input_ = m < deadZone ? Vec2(0, 0) : v;
  placeKnob();
}

// Lifting another finger changes nothing; the steering one frees the stick and recentres it.
void Joystick::onPointerUp(const PointerEvent& e) {
  if (finger_ != e.fingerId) return;
  finger_ = -1;
  input_ = Vec2(0, 0);
  placeKnob();
}

// The knob is the first child, so the order of children matters.
void Joystick::placeKnob() {
  RectTransform* base = sceneObject().getComponent<RectTransform>();
  if (!base || transform().childCount() == 0) return;
  RectTransform* knob = transform().child(0).sceneObject().getComponent<RectTransform>();
  if (!knob) return;
  // Turns input back into units: full input on a base 200 wide with range 0.5 moves the knob 50.
  // The offset counts from the knob's anchors, so they belong at the base's centre.
  knob->anchoredPosition = input_ * base->rect().size * 0.5f * handleRange;
}

void Joystick::reflect(ClassBuilder<Joystick>& c) {
  c.field("handleRange", &Joystick::handleRange).field("deadZone", &Joystick::deadZone);
}

}  // namespace hv::ui

namespace hv {

// A negative fingerId asks about the mouse and all touches; otherwise only the touch with that ID
// is tested and the mouse is left out. Without an interface system, world or input system the
// answer is false.
bool EventSystem::isPointerOverUI(int fingerId) {
  UiSystem* ui = UiSystem::current();
  if (!ui) return false;
  World* w = World::currentOrNull();
  if (!w) return false;
  if (auto* in = w->findService<InputSystem>()) {
    if (fingerId < 0 && ui->hitTest(in->mousePosition())) return true;
    for (const Touch& t : in->touches())
      if ((fingerId < 0 || t.fingerId == fingerId) && ui->hitTest(t.position)) return true;
  }
  return false;
}

}  // namespace hv
