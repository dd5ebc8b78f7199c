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
  std::unique_ptr<Impl> impl_;
  uint64_t builtFrame_ = ~0ull;
  int overlayId_ = -1;
};

}  // namespace hv
