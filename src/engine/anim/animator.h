#pragma once
// The Animator: runs a controller's state machine for one object, every frame on
// scaled time. Parameters, layers and states are named as in the controller file.
//
// Most frames change nothing but the layers' times: an animator whose next event
// or exit time is some frames away, with no fade running, rests until shortly
// before then (or until a parameter, a play or a layer's weight changes what can
// happen). Whatever reads it meanwhile, and its own next update, first adds the
// missed frames' time frame by frame, exactly as the updates would have, so a
// resting animator reads and behaves as one that never rested.
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// a separate allocation per animator every frame. The count comes first and the
// heap vector last, so a short list is read from one run of memory; the heap
// holds the items exactly when there are more than N.
template <typename T, size_t N>
class InlineList {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T* data() { return n_ > N ? heap_.data() : inline_; }
  const T* data() const { return n_ > N ? heap_.data() : inline_; }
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
  size_t n_ = 0;
  T inline_[N]{};
  std::vector<T> heap_;
};

// The events one update found, in firing order: on the stack, and most frames
// have none. Unlike InlineList nothing is cleared up front, as this is made
// afresh every update; slots past size() are never read.
class EventList {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const AnimEvent* operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
  void push_back(const AnimEvent* e) {
    if (n_ < kInline)
      inline_[n_] = e;
    else
      more_.push_back(e);
    ++n_;
  }

 private:
  static constexpr size_t kInline = 8;
  size_t n_ = 0;
  const AnimEvent* inline_[kInline];
  std::vector<const AnimEvent*> more_;
};
}  // namespace anim_detail

struct AnimatorStateInfo {
  std::string name;
  std::string tag;
  float length = 0;          // seconds at speed 1
  float normalizedTime = 0;  // 0..1 over one pass; counts on past 1 (loops and holds)
  float speed = 1;
  bool loop = false;
  bool isName(std::string_view n) const { return !name.empty() && anim_detail::sameText(name, n); }
  bool isTag(std::string_view t) const { return !tag.empty() && anim_detail::sameText(tag, t); }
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
  void onDisable() override;
  void update() override;

  // Whether animators may rest between the frames where something happens (on by
  // default; off, every animator updates every frame, for comparisons).
  static void setRestingAllowed(bool on) { restingAllowed_ = on; }

  static void reflect(ClassBuilder<Animator>& c) {
    c.field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        // The update compares the controller's path with the bound one, then
        // reads the parameters and the layers; parameter and layer-weight calls
        // from other components read the same.
        .hotReads(Hook::Update, &Animator::controller, &Animator::speed, &Animator::restedAt_,
                  &Animator::ctl_, &Animator::params_, &Animator::layers_);
  }

 private:
  struct LayerState {
    float weight = 1;
    int state = -1;
    float time = 0;          // normalized, counts on past 1
    bool freshStart = true;  // events at the very start time still fire
    int fromState = -1;
    float fromTime = 0;
    float fadeElapsed = 0;
    float fadeDuration = 0;
    // While resting: the time at which the next event or exit time comes due.
    float mark = std::numeric_limits<float>::infinity();
  };
  struct PendingEvent {
    const AnimEvent* event;
  };

  using EventList = anim_detail::EventList;

  // Bound to the controller that `controller` names: a loaded controller keeps
  // the path it was loaded by, and no path means no controller. Runs for every
  // animator every frame, so the usual case is a pointer test and one short
  // compare, with the reload out of line.
  // Only the layers' times lag while resting (states, weights and parameters stay
  // as they are until something wakes the update), so only what reads a time
  // catches up first.
  bool ensure() {
    if (ctl_ ? !anim_detail::sameText(ctl_->path, controller.path) : !controller.path.empty()) [[unlikely]]
      rebind();
    return ctl_ != nullptr;
  }
  // Resting, after an update with nothing fired: until shortly before the
  // soonest mark, or for at most kMaxRestPasses frames.
  static constexpr uint32_t kMaxRestPasses = 600;
  static constexpr size_t kMaxRestingLayers = 4;
  void restIfQuiet();
  // Adds the time of update passes from restedAt_ to `upTo`, stopping before a
  // pass where a layer would reach its mark; returns the last pass added.
  uint64_t replay(uint64_t upTo);
  void catchUp();  // to the passes reached; on a mark, leaves the rest to the update
  void timesNow() {
    if (restedAt_ >= 0) [[unlikely]]
      catchUp();
  }
  void resume();  // the update's own catch-up: past a mark, as updates would have
  void wakeUp();
  int param(std::string_view name, ParamType wanted);
  void setParam(int index, float value);
  void warnOnce(const std::string& key, const std::string& text);
  void enter(LayerState& ls, int state, float normalizedTime, float fade);
  bool conditionsHold(const AnimTransition& t, const LayerState& ls) const;
  // Returns whether the layer took a transition (whose new state's own
  // transitions are first tried on the next frame).
  bool advance(size_t layerIndex, float dt, EventList& events);
  void fire(const EventList& events);

  // What update() reads is kept together, right after the public fields, so a
  // crowd of animators costs few cache lines each: the controller, parameter
  // values, then the layers.
  // While resting, the update passes whose time the layers hold; -1 while the
  // update runs every frame.
  int64_t restedAt_ = -1;
  std::shared_ptr<const AnimatorController> ctl_;
  anim_detail::InlineList<float, 8> params_;
  anim_detail::InlineList<LayerState, 4> layers_;
  std::vector<std::string> warned_;
  // The wakes asked for and still to come (a game time, a pass), so a rest does
  // not ask again for one already on its way.
  int64_t clockWakeNs_ = -1;
  uint64_t passWake_ = 0;
  static inline bool restingAllowed_ = true;
  // The components of this object that have each event's method, as last found,
  // and the object's components version then: events fire every few frames for a
  // walking figure, and walking every component to ask each class for the method
  // touched memory the rest of the frame does not need.
  struct Receivers {
    std::string method;
    uint64_t version = 0;
    std::vector<Ref<Component>> components;
  };
  std::vector<Receivers> receivers_;
  const std::vector<Ref<Component>>& receiversOf(const std::string& method);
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
