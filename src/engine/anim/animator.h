#pragma once
// The Animator: runs a controller's state machine for one object, every frame on
// scaled time. Parameters, layers and states are named as in the controller file.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/controller.h"
#include "engine/core/component.h"

namespace hv {

namespace anim_detail {
// A short list kept inside its owner while it fits (an animator's layers and
// parameters, a handful each), so running a crowd of animators does not go to
// a separate allocation per animator every frame.
template <typename T, size_t N>
class InlineList {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T* data() { return heap_.empty() ? inline_ : heap_.data(); }
  const T* data() const { return heap_.empty() ? inline_ : heap_.data(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  void clear() {
    n_ = 0;
    heap_.clear();
  }
  void push_back(const T& v) {
    if (heap_.empty() && n_ < N) {
      inline_[n_++] = v;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_, inline_ + n_);
    heap_.push_back(v);
    ++n_;
  }

 private:
  T inline_[N]{};
  std::vector<T> heap_;
  size_t n_ = 0;
};
}  // namespace anim_detail

struct AnimatorStateInfo {
  std::string name;
  std::string tag;
  float length = 0;          // seconds at speed 1
  float normalizedTime = 0;  // 0..1 over one pass; counts on past 1 (loops and holds)
  float speed = 1;
  bool loop = false;
  bool isName(std::string_view n) const { return !name.empty() && name == n; }
  bool isTag(std::string_view t) const { return !tag.empty() && tag == t; }
};

class Animator : public Component {
  HV_CLASS(Animator, Component)
 public:
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

  ControllerRef controller;
  float speed = 1;

  // Plays a state at once. Layer -1: the first layer that has it. Without a
  // normalized time a state already playing goes on, another starts from 0.
  void play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);

  bool getBool(std::string_view name);
  void setBool(std::string_view name, bool value);
  int getInteger(std::string_view name);
  void setInteger(std::string_view name, int value);
  float getFloat(std::string_view name);
  void setFloat(std::string_view name, float value);
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);

  int layerCount();
  float getLayerWeight(int layer);
  void setLayerWeight(int layer, float weight);  // kept as given; the poser clamps
  int getLayerIndex(std::string_view layerName);

  AnimatorStateInfo getCurrentStateInfo(int layer);
  std::string getCurrentClipName(int layer);

  // For posing: the current state, and the state faded from (null when no fade).
  const AnimState* currentState(int layer);
  float currentNormalizedTime(int layer);
  const AnimState* fadingFromState(int layer, float* fromNormalizedTime, float* fadeProgress);

  // Reloads the controller now (after changing `controller` from code).
  void rebind();
  const AnimatorController* controllerData();

  void onCreate() override;
  void update() override;

  static void reflect(ClassBuilder<Animator>& c) {
    c.field("controller", &Animator::controller).field("speed", &Animator::speed);
  }

 private:
  struct LayerState {
    float weight = 1;
    int state = -1;
    float time = 0;  // normalized, counts on past 1
    bool freshStart = true;  // events at the very start time still fire
    int fromState = -1;
    float fromTime = 0;
    float fadeElapsed = 0;
    float fadeDuration = 0;
  };
  struct PendingEvent {
    const AnimEvent* event;
  };

  bool ensure();
  int param(std::string_view name, ParamType wanted);
  void warnOnce(const std::string& key, const std::string& text);
  void enter(LayerState& ls, int state, float normalizedTime, float fade);
  bool conditionsHold(const AnimTransition& t, const LayerState& ls, const AnimState& st) const;
  void advance(size_t layerIndex, float dt, std::vector<const AnimEvent*>& events);
  void fire(const std::vector<const AnimEvent*>& events);

  std::shared_ptr<const AnimatorController> ctl_;
  std::string boundPath_;
  bool bound_ = false;
  anim_detail::InlineList<float, 8> params_;
  anim_detail::InlineList<LayerState, 4> layers_;
  std::vector<std::string> warned_;
  std::vector<const AnimEvent*> eventScratch_;
};

// Rig weights: data the game reads and writes (look-at and reach constraints).
class Rig : public Component {
  HV_CLASS(Rig, Component)
 public:
  float weight = 1;
  static void reflect(ClassBuilder<Rig>& c) { c.field("weight", &Rig::weight); }
};

class ChainIKConstraint : public Component {
  HV_CLASS(ChainIKConstraint, Component)
 public:
  float weight = 1;
  Ref<SceneObject> target;
  static void reflect(ClassBuilder<ChainIKConstraint>& c) {
    c.field("weight", &ChainIKConstraint::weight).field("target", &ChainIKConstraint::target);
  }
};

}  // namespace hv
