#pragma once
// Interface elements: components on scene objects under a Canvas object, laid out
// at the canvas's reference resolution and drawn through ImGui by the UiSystem.
// Coordinates: a rectangle's local space has its pivot at (0, 0), x right and y up,
// in canvas units (reference pixels); screen points are window pixels with (0, 0)
// at the bottom left, as hv::Input gives them. Layout and hit tests need no GL.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"
#include "engine/ui/text_shaping.h"

namespace hv {

class Texture;

// The interface's own namespace keeps its element names (Image, Text) apart from
// the platform's picture type hv::Image.
namespace ui {

class RectTransform;

// A method bound in the scene: target object, component class, method and argument.
// Component "SceneObject" with method "SetActive" (Bool or Int argument) shows or
// hides the target object itself.
enum class CallArgument : uint8_t { None, Int, Float, String, Bool, Dynamic };
struct PersistentCall {
  Ref<SceneObject> target;
  std::string component;
  std::string method;
  CallArgument argument = CallArgument::None;  // Dynamic passes the event's value
  int32_t intArgument = 0;
  float floatArgument = 0;
  std::string stringArgument;
  bool boolArgument = false;
  static void reflect(RecordBuilder<PersistentCall>& r);
  void call(const MethodArg& dynamicValue) const;
};

// An event with listeners added from code and calls bound in the scene. Copying an
// element copies the bound calls only: code listeners belong to whoever added them.
template <typename... A>
class UiEvent {
 public:
  UiEvent() = default;
  UiEvent(const UiEvent& o) : calls(o.calls) {}
  UiEvent& operator=(const UiEvent& o) {
    calls = o.calls;
    return *this;
  }
  int addListener(std::function<void(A...)> fn) {
    int id = next_++;
    listeners_.emplace(id, std::move(fn));
    return id;
  }
  void removeListener(int id) { listeners_.erase(id); }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  // Scene calls first, then code listeners in the order they were added. A
  // listener may add or remove listeners meanwhile.
  void invoke(A... args) {
    for (const PersistentCall& c : calls) c.call(dynamicArg(args...));
    auto copy = listeners_;
    for (auto& [id, fn] : copy)
      if (listeners_.count(id)) fn(args...);
  }
  std::vector<PersistentCall> calls;
  static void reflect(RecordBuilder<UiEvent>& r) { r.field("calls", &UiEvent::calls); }

 private:
  static MethodArg dynamicArg() { return {}; }
  static MethodArg dynamicArg(float v) { return v; }
  static MethodArg dynamicArg(const std::string& v) { return v; }
  std::map<int, std::function<void(A...)>> listeners_;
  int next_ = 1;
};

// A screen-space 2D affine map: p -> origin + x * p.x + y * p.y.
struct Affine2 {
  Vec2 x{1, 0}, y{0, 1}, origin{0, 0};
  Vec2 apply(Vec2 p) const { return origin + x * p.x + y * p.y; }
  Affine2 then(const Affine2& inner) const;  // this after inner
  bool invert(Affine2& out) const;
};

struct Rect {
  Vec2 min{0, 0}, size{0, 0};
  Vec2 max() const { return min + size; }
  Vec2 center() const { return min + size * 0.5f; }
  bool contains(Vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
  }
};

enum class CanvasScaleMode : uint8_t { ScaleWithScreenSize, ConstantPhysicalSize };

// The root of an interface: its size is the screen divided by the scale factor.
// ScaleWithScreenSize fits the reference resolution to the window by width (match
// 0), height (match 1) or between, on a logarithmic scale. ConstantPhysicalSize
// makes a canvas unit one dp times the interface scale, so a 48-unit button is
// 48 dp on every screen; the scale is lowered, when needed, until the safe area
// is at least minimumSize (long side, short side) in units, and never below the
// density's own default on that account.
class Canvas : public Component {
  HV_CLASS(Canvas, Component)
 public:
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;
  Vec2 minimumSize{640, 360};
  int32_t sortingOrder = 0;

  float scaleFactor() const;
  // ConstantPhysicalSize: the interface scale in use after the limit; 1 otherwise.
  float effectiveInterfaceScale() const;
  Vec2 size() const;  // canvas units
  // The canvas minus the screen's safe-area insets, in canvas units.
  Rect safeRect() const;
  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<Canvas>& c);
};

// Placement of an element in its parent rectangle (the nearest ancestor with a
// RectTransform, or the canvas): anchors are fractions of the parent, the pivot a
// fraction of this rectangle, anchoredPosition the pivot's offset from the anchor
// point, sizeDelta the size beyond the anchors' span. Rotation and scale are the
// object's Transform local rotation and scale.
class RectTransform : public Component {
  HV_CLASS(RectTransform, Component)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // Own rectangle in local space (pivot at the origin).
  Rect rect() const;
  // Local space to screen pixels; also what the canvas this element is under.
  Affine2 localToScreen() const;
  Canvas* canvas() const;
  void setSizeWithCurrentAnchors(Vec2 size);
  static void reflect(ClassBuilder<RectTransform>& c);

 private:
  // The parent rectangle and its local-to-screen map.
  bool parentSpace(Rect& parentRect, Affine2& parentToScreen) const;
};

// Anything drawn: colour and whether it catches pointers.
class Graphic : public Component {
  HV_CLASS(Graphic, Component)
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  // Colour the owning control multiplies in (button tints), not saved.
  Color tint{1, 1, 1, 1};
  RectTransform* rectTransform() const;
  static void reflect(ClassBuilder<Graphic>& c);
};

class Text : public Graphic {
  HV_CLASS(Text, Graphic)
 public:
  std::string text;
  FontRef font;  // empty: the interface font
  float fontSize = 28;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  float lineSpacing = 1;
  // Lines as drawn, in the rectangle's box (y down from its top), for the current
  // text; uses the interface font's metrics.
  std::vector<TextLine> layout() const;
  static void reflect(ClassBuilder<Text>& c);
};

enum class ImageType : uint8_t { Simple, Filled };
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
  HV_CLASS(Image, Graphic)
 public:
  SpriteRef sprite;  // empty: plain colour
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;  // 0..1, used when Filled
  static void reflect(ClassBuilder<Image>& c);
};

class RawImage : public Graphic {
  HV_CLASS(RawImage, Graphic)
 public:
  TextureRef texture;
  // Set from code (pictures loaded at run time); wins over `texture`.
  std::shared_ptr<Texture> textureObject;
  Vec4 uvRect{0, 0, 1, 1};  // x, y, width, height
  static void reflect(ClassBuilder<RawImage>& c);
};

struct PointerEvent {
  int fingerId = 0;
  Vec2 position{0, 0};  // screen pixels
  Vec2 delta{0, 0};
};

// Pointer callbacks, found on the hit graphic's object or its ancestors.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onPointerDrag(const PointerEvent&) {}
  virtual void onPointerUp(const PointerEvent&) {}
  virtual void onPointerClick(const PointerEvent&) {}
};

struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  static void reflect(RecordBuilder<ColorBlock>& r);
};

// A control that tints its target graphic by state and can be switched off.
class Selectable : public Component, public PointerHandler {
  HV_CLASS(Selectable, Component)
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // empty: the Graphic on the same object
  ColorBlock colors;
  Graphic* target() const;
  bool pressed() const { return pressCount_ > 0; }
  void onPointerDown(const PointerEvent&) override { ++pressCount_; }
  void onPointerUp(const PointerEvent&) override {
    if (pressCount_ > 0) --pressCount_;
  }
  void onDisable() override { pressCount_ = 0; }
  static void reflect(ClassBuilder<Selectable>& c);

 private:
  int pressCount_ = 0;
};

class Button : public Selectable {
  HV_CLASS(Button, Selectable)
 public:
  UiEvent<> onClick;
  void onPointerClick(const PointerEvent&) override;
  static void reflect(ClassBuilder<Button>& c);
};

enum class SliderDirection : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
  HV_CLASS(Slider, Selectable)
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  SliderDirection direction = SliderDirection::LeftToRight;
  Ref<RectTransform> fillRect;    // stretched from the start to the value
  Ref<RectTransform> handleRect;  // placed at the value; its parent is the drag area
  UiEvent<float> onValueChanged;

  float value() const { return value_; }
  void setValue(float v);  // clamped, rounded when wholeNumbers; notifies on change
  void setValueWithoutNotify(float v);
  float normalizedValue() const;
  void setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * t); }
  void onEnable() override { updateVisuals(); }
  void onPointerDown(const PointerEvent& e) override;
  void onPointerDrag(const PointerEvent& e) override;
  static void reflect(ClassBuilder<Slider>& c);

 private:
  float clampValue(float v) const;
  void updateVisuals();
  void setFromPointer(Vec2 screen);
  float value_ = 0;
};

class Scrollbar : public Selectable {
  HV_CLASS(Scrollbar, Selectable)
 public:
  SliderDirection direction = SliderDirection::LeftToRight;
  float size = 0.2f;  // the handle's share of the track, 0..1
  Ref<RectTransform> handleRect;
  UiEvent<float> onValueChanged;

  float value() const { return value_; }
  void setValue(float v);  // 0..1; notifies on change
  void setValueWithoutNotify(float v);
  void onEnable() override { updateVisuals(); }
  void onPointerDown(const PointerEvent& e) override;
  void onPointerDrag(const PointerEvent& e) override;
  static void reflect(ClassBuilder<Scrollbar>& c);

 private:
  void updateVisuals();
  void setFromPointer(Vec2 screen, bool jump);
  float value_ = 0;
  float grab_ = 0;  // where on the handle the pointer holds it, -0.5..0.5
};

enum class ContentType : uint8_t { Standard, IntegerNumber, DecimalNumber };

// A text field: a press focuses it and typing goes through ImGui's text editing.
class InputField : public Selectable {
  HV_CLASS(InputField, Selectable)
 public:
  Ref<Text> textComponent;     // shows the text
  Ref<Graphic> placeholder;    // shown while the text is empty
  int32_t characterLimit = 0;  // 0: no limit; counted in characters, not bytes
  ContentType contentType = ContentType::Standard;
  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  // Applies the limit and the content type; notifies when the text changes.
  void setText(const std::string& text);
  void setTextWithoutNotify(const std::string& text);
  bool focused() const { return focused_; }
  void setFocused(bool on);
  void onPointerClick(const PointerEvent&) override {
    if (interactable) setFocused(true);
  }
  void onEnable() override { refresh(); }
  void onDisable() override;
  static void reflect(ClassBuilder<InputField>& c);

 private:
  std::string filtered(const std::string& s) const;
  void refresh();
  std::string text_;
  bool focused_ = false;
};

// A fixed on-screen stick: its rectangle is the base, the first child's rectangle
// the knob. Axes are in [-1, 1]; they return to 0 when the finger lifts.
class Joystick : public Component, public PointerHandler {
  HV_CLASS(Joystick, Component)
 public:
  float handleRange = 1;  // knob travel as a share of the base's half size
  float deadZone = 0;
  float Horizontal() const { return input_.x; }
  float Vertical() const { return input_.y; }
  Vec2 Direction() const { return input_; }
  void onPointerDown(const PointerEvent& e) override { onPointerDrag(e); }
  void onPointerDrag(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e) override;
  void onDisable() override { input_ = Vec2(0, 0); }
  static void reflect(ClassBuilder<Joystick>& c);

 private:
  void placeKnob();
  Vec2 input_{0, 0};
  int finger_ = -1;
};

}  // namespace ui

class EventSystem {
 public:
  // Whether the pointer is over an element that catches pointers: the touch with
  // this finger id, or with -1 the mouse or any touch.
  static bool isPointerOverUI(int fingerId = -1);
};

class RectTransformUtility {
 public:
  // The screen point in the rectangle's local space (pivot at the origin); false
  // when the rectangle is degenerate.
  static bool screenPointToLocalPointInRectangle(const ui::RectTransform& rect, Vec2 screenPoint,
                                                 Vec2& localPoint);
  static bool rectangleContainsScreenPoint(const ui::RectTransform& rect, Vec2 screenPoint);
};

}  // namespace hv

HV_ENUM_NAMES(hv::TextAnchor, {"UpperLeft", hv::TextAnchor::UpperLeft},
              {"UpperCenter", hv::TextAnchor::UpperCenter}, {"UpperRight", hv::TextAnchor::UpperRight},
              {"MiddleLeft", hv::TextAnchor::MiddleLeft}, {"MiddleCenter", hv::TextAnchor::MiddleCenter},
              {"MiddleRight", hv::TextAnchor::MiddleRight}, {"LowerLeft", hv::TextAnchor::LowerLeft},
              {"LowerCenter", hv::TextAnchor::LowerCenter}, {"LowerRight", hv::TextAnchor::LowerRight})
HV_ENUM_NAMES(hv::ui::CanvasScaleMode, {"ScaleWithScreenSize", hv::ui::CanvasScaleMode::ScaleWithScreenSize},
              {"ConstantPhysicalSize", hv::ui::CanvasScaleMode::ConstantPhysicalSize})
HV_ENUM_NAMES(hv::ui::ImageType, {"Simple", hv::ui::ImageType::Simple}, {"Filled", hv::ui::ImageType::Filled})
HV_ENUM_NAMES(hv::ui::FillMethod, {"Horizontal", hv::ui::FillMethod::Horizontal},
              {"Vertical", hv::ui::FillMethod::Vertical}, {"Radial360", hv::ui::FillMethod::Radial360})
HV_ENUM_NAMES(hv::ui::SliderDirection, {"LeftToRight", hv::ui::SliderDirection::LeftToRight},
              {"RightToLeft", hv::ui::SliderDirection::RightToLeft},
              {"BottomToTop", hv::ui::SliderDirection::BottomToTop},
              {"TopToBottom", hv::ui::SliderDirection::TopToBottom})
HV_ENUM_NAMES(hv::ui::ContentType, {"Standard", hv::ui::ContentType::Standard},
              {"IntegerNumber", hv::ui::ContentType::IntegerNumber},
              {"DecimalNumber", hv::ui::ContentType::DecimalNumber})
HV_ENUM_NAMES(hv::ui::CallArgument, {"None", hv::ui::CallArgument::None}, {"Int", hv::ui::CallArgument::Int},
              {"Float", hv::ui::CallArgument::Float}, {"String", hv::ui::CallArgument::String},
              {"Bool", hv::ui::CallArgument::Bool}, {"Dynamic", hv::ui::CallArgument::Dynamic})
