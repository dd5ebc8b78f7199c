#pragma once
// The interface service (order 200): after input each frame it sends touches to the
// elements under them (press, drag, release, click), and at render time it builds
// the interface with ImGui and, when the renderer has a GL context, draws it in the
// renderer's overlay. Without GL everything but the drawing still runs.
#include <map>
#include <memory>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/ref.h"
#include "engine/platform/display.h"
#include "engine/ui/ui.h"

namespace hv {

class World;
using ui::Canvas;
using ui::Graphic;
using ui::InputField;

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(World& world);
  ~UiSystem() override;
  int order() const override { return 200; }
  void beginFrame() override;
  void render() override;
  void shutdown() override;

  static UiSystem* current();

  // Window pixels: the renderer's screen size, or 1920x1080 without one, unless
  // set here (tests).
  Vec2 screenSize() const;
  void setScreenSize(Vec2 pixels) { screenOverride_ = pixels; }

  // Screen pixels per density-independent pixel (dp, 1/160 inch); 1 until the
  // runner sets the display's. Canvases in ConstantPhysicalSize mode use it.
  float pixelsPerDp() const { return pixelsPerDp_; }
  void setPixelsPerDp(float v) { pixelsPerDp_ = v > 0 ? v : 1; }
  // Pixels kept clear along each edge (notches, rounded corners, gesture bars).
  const SafeInsets& safeInsets() const { return safeInsets_; }
  void setSafeInsets(const SafeInsets& insets) { safeInsets_ = insets; }
  // The player's interface scale (1 = the density's default), before a canvas
  // limits it to what its screen can hold.
  float interfaceScale() const { return interfaceScale_; }
  void setInterfaceScale(float s) { interfaceScale_ = s > 0 ? s : 1; }

  // The topmost pointer-catching graphic at a screen point, or null.
  Graphic* hitTest(Vec2 screenPoint) const;
  // Graphics in draw order (last on top), canvases by sorting order.
  std::vector<Graphic*> graphicsInOrder(bool raycastOnly) const;

  void addCanvas(Canvas* c);
  void removeCanvas(Canvas* c);
  // The one focused text field (typing goes there), or null.
  InputField* focusedField() const { return focused_.get(); }
  void setFocusedField(InputField* f);

  // Interface font metrics, in pixels of the given font size.
  float glyphAdvance(char32_t c, float size) const;
  float lineHeight(float size) const;
  bool fontLoaded() const;

  struct Impl;

 private:
  void dispatchPointers();
  void buildFrame(bool draw);

  World& world_;
  std::vector<Ref<Canvas>> canvases_;
  struct Press {
    Ref<Component> handler;
  };
  std::map<int, Press> presses_;
  Ref<InputField> focused_;
  Vec2 screenOverride_{0, 0};
  float pixelsPerDp_ = 1;
  float interfaceScale_ = 1;
  SafeInsets safeInsets_;
  std::unique_ptr<Impl> impl_;
  uint64_t builtFrame_ = ~0ull;
  int overlayId_ = -1;
};

}  // namespace hv
