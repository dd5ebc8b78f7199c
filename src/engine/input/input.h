#pragma once
// The game's view of touches, mouse, keys and the accelerometer, refreshed once per
// frame by the input system (the first thing each frame). Positions are pixels with
// (0, 0) at the bottom left of the window.
//
// Touch phases: Began on the frame a finger lands, then Moved on a frame it moved or
// Stationary, Ended on the frame it lifts (at its last position), then it is gone.
// Canceled replaces Ended when the window loses focus.
//
// On desktop the mouse stands in for fingers: the left button is finger 0; while the
// right button is held there are two fingers, 0 at the cursor and 1 mirrored about
// the window centre, so dragging with the right button pinches. The wheel adds to
// mouseScrollDelta().
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/math.h"

namespace hv {

class World;

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position{0, 0};
  Vec2 deltaPosition{0, 0};
};

// One frame of scripted input (tests and the headless runner): the fingers that
// are down this frame, with their positions. A finger listed for the first time
// begins; one missing from the next frame ends there.
struct ScriptedTouch {
  int fingerId = 0;
  Vec2 position{0, 0};
};
struct ScriptedFrame {
  std::vector<ScriptedTouch> touches;
  std::vector<std::string> keys;  // held this frame, by name ("a", "escape")
  Vec2 scroll{0, 0};
  Vec3 acceleration{0, 0, 0};
};

class Input {
 public:
  static int touchCount();
  // Touch i of this frame, in the order the fingers landed; a default Touch when out of range.
  static Touch getTouch(int index);
  static const std::vector<Touch>& touches();

  static Vec2 mousePosition();
  // 0 left, 1 right, 2 middle.
  static bool getMouseButton(int button);
  static bool getMouseButtonDown(int button);
  static bool getMouseButtonUp(int button);
  static Vec2 mouseScrollDelta();

  // Keys by lower-case name: "a", "1", "space", "escape", "return", "left shift",
  // "up", "f1". An unknown name reads false.
  static bool getKey(std::string_view name);
  static bool getKeyDown(std::string_view name);
  static bool getKeyUp(std::string_view name);

  // In units of g; zeros without an accelerometer.
  static Vec3 acceleration();

  // Shows or hides the system's mouse pointer (a game that draws its own pointer
  // hides it). Does nothing without a video subsystem (headless, tests).
  static void setSystemCursorVisible(bool visible);

  // Queues scripted frames on the current World; while any remain, each frame takes
  // the next one instead of the device state.
  static void script(std::vector<ScriptedFrame> frames);
  // The same from JSON: [{"touches": [[id, x, y], ...], "keys": ["a"], "scroll": [x, y],
  // "acceleration": [x, y, z], "repeat": n}, ...]. False and one error line when malformed.
  static bool scriptJson(std::string_view json);
};

}  // namespace hv
