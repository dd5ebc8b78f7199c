#pragma once
// Animation controllers: state machines read from
// assets/resources/PATH.controller.json, shared by every Animator that names them.
//   {"format": 1,
//    "poses": "People/Figure"?, (a pose set, anim/pose_set.h)
//    "parameters": [{"name": "IfScared", "type": "bool" | "int" | "float" | "trigger",
//                    "default": VALUE?}],
//    "layers": [{"name": "Base", "weight": 1, "defaultState": "Idle"?,
//      "states": [{"name": "Idle", "tag": "", "clip": ""?, "length": 1 (seconds),
//                  "loop": true, "speed": 1, "pose": "idle" | "none"?,
//                  "events": [{"time": 0.5, "method": "Step", "arg": 1 | 0.5 | "text"?}]}],
//      "transitions": [{"from": "Idle" | "*" (any state), "to": "Walk",
//                       "conditions": [{"param": "AmSet", "op": "equals", "value": 12}],
//                       "exitTime": 0.9?, "duration": 0.1}]}]}
// Condition ops: "true", "false" (bools), "equals", "notEquals", "greater", "less"
// (ints and floats), "set" (triggers; the default for them). A transition needs a
// condition or an exit time. A state's "pose" names a pose of the set; without
// one the set guesses it from the state's name and tag, and "none" is no pose.
// Bad values give one error line each (file and JSON path) and take their
// defaults; the rest of the file still loads.
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv {

struct FigurePose;
class FigurePoseSet;

namespace anim_detail {
// Whether two short texts (controller paths, parameter names, looked up on every
// parameter access) are the same. Up to 16 characters are compared in two
// overlapping words in place, where the library's compare is a call.
inline bool sameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8 && n <= 16) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + n - 8, 8);
    std::memcpy(&b1, b.data() + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (n >= 4 && n < 8) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 4);
    std::memcpy(&b0, b.data(), 4);
    std::memcpy(&a1, a.data() + n - 4, 4);
    std::memcpy(&b1, b.data() + n - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  return a == b;
}
}  // namespace anim_detail

struct ControllerKind {
  static constexpr const char* name = "controller";
  static constexpr const char* ext[] = {".controller.json"};
};
using ControllerRef = ResourceRef<ControllerKind>;

enum class ParamType : uint8_t { Bool, Int, Float, Trigger };

struct AnimParameter {
  std::string name;
  ParamType type = ParamType::Bool;
  float defaultValue = 0;  // bools and triggers as 0 or 1
};

struct AnimEvent {
  float time = 0;  // normalized, 0..1
  std::string method;
  MethodArg arg;
};

struct AnimState {
  std::string name;
  std::string tag;
  std::string clip;  // empty: the state's name
  float length = 1;  // seconds at speed 1
  bool loop = true;
  float speed = 1;
  // From the controller's pose set; null: the state leaves the figure to the
  // layers below (layer 0 then takes the set's rest pose).
  const FigurePose* pose = nullptr;
  std::vector<AnimEvent> events;  // sorted by time
  const std::string& clipName() const { return clip.empty() ? name : clip; }
};

enum class ConditionOp : uint8_t { True, False, Equals, NotEquals, Greater, Less, Set };

struct AnimCondition {
  int param = -1;
  ConditionOp op = ConditionOp::True;
  bool intParam = false;  // the parameter is an int: equals and notEquals compare whole numbers
  float value = 0;
};

struct AnimTransition {
  int from = -1;  // -1: any state
  int to = 0;
  std::vector<AnimCondition> conditions;
  float exitTime = -1;  // normalized; below 0: none
  float duration = 0;   // seconds of cross-fade
};

struct AnimLayer {
  std::string name;
  float weight = 1;
  int defaultState = 0;  // -1 when the layer has no states
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;  // any-state ones first, then in file order
  // The transitions that can leave each state, as indexes into `transitions` in
  // the order they are tried: tryOrder[tryFrom[s]] up to tryOrder[tryFrom[s + 1]]
  // for state s. That is the list above less the ones from other states and the
  // any-state ones that lead to s itself, so an animator checks only these.
  // Built by the loader, like AnimCondition::intParam.
  std::vector<uint32_t> tryFrom;  // one more than there are states
  std::vector<uint32_t> tryOrder;
  int findState(std::string_view name) const;
};

struct AnimatorController {
  std::string path;  // as loaded: an Animator compares it with its own to see a change
  std::shared_ptr<const FigurePoseSet> poses;  // what the states' "pose" names (anim/pose_set.h)
  std::vector<AnimParameter> parameters;
  std::vector<AnimLayer> layers;
  int findParameter(std::string_view name) const;

  // Parses a controller file's text; errors go to the log under `label`.
  static std::shared_ptr<const AnimatorController> parse(std::string_view text, std::string label,
                                                         std::string path);
  // Loaded once per path (main thread). A missing file is one error line and an
  // empty controller.
  static std::shared_ptr<const AnimatorController> load(std::string_view path);
  // In-memory controller files ahead of the assets folder (tests and tools).
  static void registerSource(std::string path, std::string json);
  static void clearCache();
};

}  // namespace hv
