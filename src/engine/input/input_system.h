#pragma once
// The World service behind hv::Input (order 0: it runs before every other system
// each frame). With SDL's event subsystem up (a window exists, or input was
// initialised) it pumps SDL events; headless it reads scripted frames only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/input/input.h"

namespace hv {

class World;

class InputSystem : public EngineSystem {
 public:
  explicit InputSystem(World& world);
  ~InputSystem() override;

  int order() const override { return 0; }
  void beginFrame() override;
  void shutdown() override;

  // The current World's input system, or null when there is no World.
  static InputSystem* current();

  const std::vector<Touch>& touches() const { return touches_; }
  Vec2 mousePosition() const { return mouse_; }
  bool mouseButton(int b) const { return b >= 0 && b < 3 && (buttons_ & (1u << b)); }
  bool mouseButtonDown(int b) const { return b >= 0 && b < 3 && (buttonsDown_ & (1u << b)); }
  bool mouseButtonUp(int b) const { return b >= 0 && b < 3 && (buttonsUp_ & (1u << b)); }
  Vec2 scrollDelta() const { return scroll_; }
  bool key(const std::string& name) const { return keys_.count(name) != 0; }
  bool keyDown(const std::string& name) const { return keysDown_.count(name) != 0; }
  bool keyUp(const std::string& name) const { return keysUp_.count(name) != 0; }
  Vec3 acceleration() const { return acceleration_; }

  void script(std::vector<ScriptedFrame> frames);
  bool scripting() const { return !script_.empty(); }

  // Window size in pixels used to turn SDL's top-left coordinates into ours:
  // the window's when there is one, else 1920x1080.
  Vec2 screenSize() const { return screen_; }

  // Raw SDL events, offered to listeners in arrival order (see internal/events.h).
  using Listener = std::function<void(const void* sdlEvent)>;
  int addListener(Listener listener);
  void removeListener(int id);

  // For tests that push SDL events: makes SDL's event subsystem count as up.
  static bool initEvents();

 private:
  struct Contact {
    int fingerId;
    int64_t sdlTouch = -1, sdlFinger = -1;  // -1: made by the mouse
    Vec2 position{0, 0}, last{0, 0};
    bool fresh = true;  // not reported yet
    bool lifted = false;
    bool canceled = false;
    bool reportedEnd = false;
  };
  void handleEvent(const void* sdlEvent);
  void applyScriptFrame(const ScriptedFrame& f);
  void updateMouseFingers();
  void buildTouches();
  Contact* findContact(int64_t touch, int64_t finger);
  int freeFingerId() const;
  void readAccelerometer();
  void refreshScreenSize(uint32_t windowId);

  World& world_;
  std::vector<Touch> touches_;
  std::vector<Contact> contacts_;
  Vec2 mouse_{0, 0};
  uint32_t buttons_ = 0, buttonsDown_ = 0, buttonsUp_ = 0;
  Vec2 scroll_{0, 0};
  std::set<std::string> keys_, keysDown_, keysUp_;
  Vec3 acceleration_{0, 0, 0};
  Vec2 screen_{1920, 1080};
  std::deque<ScriptedFrame> script_;
  bool scriptedLastFrame_ = false;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  void* sensor_ = nullptr;
  bool sensorTried_ = false;
};

}  // namespace hv
