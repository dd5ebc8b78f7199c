#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace hv {

HV_REGISTER_COMPONENT(Animator);
HV_REGISTER_COMPONENT(Rig);
HV_REGISTER_COMPONENT(ChainIKConstraint);

namespace {
// A frame that jumps over many loops fires each event at most this many times.
constexpr int kMaxLoopsPerUpdate = 4;
const char* typeName(ParamType t) {
  switch (t) {
    case ParamType::Bool: return "bool";
    case ParamType::Int: return "int";
    case ParamType::Float: return "float";
    case ParamType::Trigger: return "trigger";
  }
  return "?";
}
}  // namespace

void Animator::onCreate() { ensure(); }

void Animator::onDisable() {
  // A disabled animator's time stands still: bring it up to now and stop counting.
  if (restedAt_ >= 0) catchUp();
  restedAt_ = -1;
}

void Animator::restIfQuiet() {
  static_assert(kMaxRestPasses < World::kUpdateDeltas, "a rest's frames can all be replayed");
  if (!restingAllowed_ || !(speed > 0) || layers_.size() > kMaxRestingLayers) return;
  // Seconds of game time until the first layer reaches its mark. A state whose time
  // stands or runs back (speed 0 or less) never reaches one.
  constexpr float kNever = std::numeric_limits<float>::infinity();
  double soonest = std::numeric_limits<double>::infinity();
  for (size_t li = 0; li < layers_.size(); ++li) {
    LayerState& ls = layers_[li];
    ls.mark = kNever;
    if (ls.state < 0) continue;
    if (ls.fromState >= 0) return;
    const AnimLayer& layer = ctl_->layers[li];
    const size_t si = static_cast<size_t>(ls.state);
    const AnimState& st = layer.states[si];
    if (!(st.length > 0) || !std::isfinite(st.speed)) return;
    if (st.speed <= 0) continue;
    const float t = ls.time;
    float mark = kNever;
    // The same sums advance() compares, so a mark is where an event would fire
    // (a state just entered fires one at its very instant too).
    if ((li == 0 || ls.weight > 0) && !st.events.empty()) {
      const float base = std::floor(t);
      for (const AnimEvent& e : st.events) {
        float x = st.loop ? base + e.time : e.time;
        if (!(ls.freshStart ? x >= t : x > t)) {
          if (!st.loop) continue;
          x = (base + 1) + e.time;
        }
        mark = std::min(mark, x);
      }
    }
    for (uint32_t k = layer.tryFrom[si]; k != layer.tryFrom[si + 1]; ++k) {
      const AnimTransition& tr = layer.transitions[layer.tryOrder[k]];
      if (tr.exitTime >= 0 && t < tr.exitTime) mark = std::min(mark, tr.exitTime);
    }
    ls.mark = mark;
    if (mark != kNever)
      soonest = std::min(
          soonest, (static_cast<double>(mark) - t) * st.length / (static_cast<double>(st.speed) * speed));
  }
  World& world = sceneObject().world();
  const int64_t now = world.time().gameNs;
  const uint64_t pass = passesReached(Hook::Update) + 1;  // this update's pass
  int64_t wakeNs = -1;
  if (soonest != std::numeric_limits<double>::infinity()) {
    // Woken a little early: the frames' sums round, and waking is cheap.
    const double lead = soonest * 0.98 - 0.001;
    if (!(lead * 1e9 > 3.0 * static_cast<double>(world.time().deltaNs)))
      return;  // a few frames: not worth it
    wakeNs = now + static_cast<int64_t>(lead * 1e9);
  }
  restedAt_ = static_cast<int64_t>(pass);
  rest(Hook::Update);
  // The limit keeps every missed frame in the world's record of frame times.
  if (passWake_ <= pass || passWake_ > pass + kMaxRestPasses) {
    restFor(Hook::Update, kMaxRestPasses);
    passWake_ = pass + kMaxRestPasses;
  }
  if (wakeNs >= 0 && (clockWakeNs_ <= now || clockWakeNs_ > wakeNs)) {
    restUntil(Hook::Update, wakeNs);
    clockWakeNs_ = wakeNs;
  }
}

uint64_t Animator::replay(uint64_t upTo) {
  const World& world = sceneObject().world();
  uint64_t done = static_cast<uint64_t>(restedAt_);
  const size_t n = layers_.size();
  for (uint64_t p = done + 1; p <= upTo; ++p) {
    // As update() and advance() do it: a frame running back is skipped, a still
    // one changes nothing.
    const float dt = world.updateDelta(p) * speed;
    if (dt > 0) {
      float before[kMaxRestingLayers];
      bool reached = false;
      for (size_t li = 0; li < n; ++li) {
        LayerState& ls = layers_[li];
        before[li] = ls.time;
        if (ls.state < 0) continue;
        const AnimState& st = ctl_->layers[li].states[static_cast<size_t>(ls.state)];
        ls.time = std::max(0.f, ls.time + dt * st.speed / st.length);
        reached |= ls.time >= ls.mark;
      }
      if (reached) {
        for (size_t li = 0; li < n; ++li) layers_[li].time = before[li];
        return done;
      }
      for (size_t li = 0; li < n; ++li)
        if (layers_[li].state >= 0) layers_[li].freshStart = false;
    }
    done = p;
  }
  return done;
}

void Animator::catchUp() {
  const uint64_t upTo = passesReached(Hook::Update);
  if (upTo <= static_cast<uint64_t>(restedAt_)) return;
  if (!ctl_) {
    restedAt_ = static_cast<int64_t>(upTo);
    return;
  }
  restedAt_ = static_cast<int64_t>(replay(upTo));
  // Something comes due in a missed frame (sums that rounded past the lead): the
  // update takes the frames from there, events and all.
  if (static_cast<uint64_t>(restedAt_) < upTo) wake(Hook::Update);
}

void Animator::resume() {
  const uint64_t upTo = passesReached(Hook::Update);  // the passes before this one
  const uint64_t done = ctl_ && upTo > static_cast<uint64_t>(restedAt_) ? replay(upTo) : upTo;
  restedAt_ = -1;
  if (done >= upTo) return;
  const World& world = sceneObject().world();
  EventList events;
  for (uint64_t p = done + 1; p <= upTo; ++p) {
    const float dt = world.updateDelta(p) * speed;
    if (dt < 0) continue;
    for (size_t i = 0; i < layers_.size(); ++i) advance(i, dt, events);
  }
  if (!events.empty()) {
    std::shared_ptr<const AnimatorController> keep = ctl_;
    fire(events);
  }
}

void Animator::wakeUp() {
  if (restedAt_ < 0) return;
  catchUp();
  // Caught up to now, the update runs from its next turn on; otherwise it picks
  // up where the catch-up stopped.
  if (static_cast<uint64_t>(restedAt_) >= passesReached(Hook::Update)) restedAt_ = -1;
  wake(Hook::Update);
}

void Animator::rebind() {
  wakeUp();
  ctl_ = controller.isSet() ? AnimatorController::load(controller.path) : nullptr;
  params_.clear();
  layers_.clear();
  if (!ctl_) return;
  for (auto& p : ctl_->parameters) params_.push_back(p.defaultValue);
  for (auto& l : ctl_->layers) {
    LayerState ls;
    ls.weight = l.weight;
    enter(ls, l.defaultState, 0, 0);
    layers_.push_back(ls);
  }
}

const AnimatorController* Animator::controllerData() {
  ensure();
  return ctl_.get();
}

void Animator::warnOnce(const std::string& key, const std::string& text) {
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
  warned_.push_back(key);
  Log::warning("Animator on " + sceneObject().name() + ": " + text);
}

void Animator::enter(LayerState& ls, int state, float normalizedTime, float fade) {
  if (fade > 0 && ls.state >= 0 && ls.state != state) {
    ls.fromState = ls.state;
    ls.fromTime = ls.time;
    ls.fadeElapsed = 0;
    ls.fadeDuration = fade;
  } else {
    ls.fromState = -1;
  }
  ls.state = state;
  ls.time = std::max(0.f, normalizedTime);
  ls.freshStart = true;
}

void Animator::play(std::string_view stateName, int layer, float normalizedTime) {
  if (!ensure()) {
    warnOnce("play:" + std::string(stateName), "no controller to play \"" + std::string(stateName) + "\"");
    return;
  }
  int found = -1, li = -1;
  if (layer >= 0) {
    if (static_cast<size_t>(layer) < layers_.size()) {
      li = layer;
      found = ctl_->layers[static_cast<size_t>(layer)].findState(stateName);
    }
  } else {
    for (size_t i = 0; i < ctl_->layers.size() && found < 0; ++i) {
      found = ctl_->layers[i].findState(stateName);
      li = static_cast<int>(i);
    }
  }
  if (found < 0) {
    warnOnce("play:" + std::string(stateName) + "@" + std::to_string(layer),
             "no state \"" + std::string(stateName) + "\"" +
                 (layer >= 0 ? " on layer " + std::to_string(layer) : std::string()) + " in " + ctl_->path);
    return;
  }
  wakeUp();
  LayerState& ls = layers_[static_cast<size_t>(li)];
  if (std::isinf(normalizedTime) && normalizedTime < 0) {
    if (ls.state == found) return;
    normalizedTime = 0;
  }
  enter(ls, found, normalizedTime, 0);
}

int Animator::param(std::string_view name, ParamType wanted) {
  if (!ensure()) return -1;
  int i = ctl_->findParameter(name);
  if (i < 0) {
    warnOnce("param:" + std::string(name), "no parameter \"" + std::string(name) + "\" in " + ctl_->path);
    return -1;
  }
  ParamType t = ctl_->parameters[static_cast<size_t>(i)].type;
  bool ok = t == wanted || (wanted == ParamType::Bool && t == ParamType::Trigger);
  if (!ok) {
    warnOnce("type:" + std::string(name), "parameter \"" + std::string(name) + "\" is a " + typeName(t) +
                                              ", used as a " + typeName(wanted));
    return -1;
  }
  return i;
}

bool Animator::getBool(std::string_view name) {
  int i = param(name, ParamType::Bool);
  return i >= 0 && params_[static_cast<size_t>(i)] != 0;
}
// A parameter's new value can start a transition: a resting animator is woken,
// unless the value stays as it was.
void Animator::setParam(int i, float value) {
  if (i < 0) return;
  float& v = params_[static_cast<size_t>(i)];
  if (v == value) return;
  wakeUp();
  v = value;
}

void Animator::setBool(std::string_view name, bool value) {
  setParam(param(name, ParamType::Bool), value ? 1.f : 0.f);
}
int Animator::getInteger(std::string_view name) {
  int i = param(name, ParamType::Int);
  return i >= 0 ? static_cast<int>(params_[static_cast<size_t>(i)]) : 0;
}
void Animator::setInteger(std::string_view name, int value) {
  setParam(param(name, ParamType::Int), static_cast<float>(value));
}
float Animator::getFloat(std::string_view name) {
  int i = param(name, ParamType::Float);
  return i >= 0 ? params_[static_cast<size_t>(i)] : 0.f;
}
void Animator::setFloat(std::string_view name, float value) {
  setParam(param(name, ParamType::Float), value);
}
void Animator::setTrigger(std::string_view name) { setParam(param(name, ParamType::Trigger), 1); }
void Animator::resetTrigger(std::string_view name) { setParam(param(name, ParamType::Trigger), 0); }

int Animator::layerCount() {
  ensure();
  return static_cast<int>(layers_.size());
}

float Animator::getLayerWeight(int layer) {
  ensure();
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) {
    warnOnce("layer:" + std::to_string(layer), "no layer " + std::to_string(layer));
    return 0;
  }
  return layers_[static_cast<size_t>(layer)].weight;
}

void Animator::setLayerWeight(int layer, float weight) {
  ensure();
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) {
    warnOnce("layer:" + std::to_string(layer), "no layer " + std::to_string(layer));
    return;
  }
  float& w = layers_[static_cast<size_t>(layer)].weight;
  // Only whether a layer above the first is heard matters to what comes due.
  if (layer != 0 && (w > 0) != (weight > 0)) wakeUp();
  w = weight;
}

int Animator::getLayerIndex(std::string_view layerName) {
  if (!ensure()) return -1;
  for (size_t i = 0; i < ctl_->layers.size(); ++i)
    if (ctl_->layers[i].name == layerName) return static_cast<int>(i);
  return -1;
}

const AnimState* Animator::currentState(int layer) {
  ensure();
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return nullptr;
  const LayerState& ls = layers_[static_cast<size_t>(layer)];
  if (ls.state < 0) return nullptr;
  return &ctl_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
}

float Animator::currentNormalizedTime(int layer) {
  ensure();
  timesNow();
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return 0;
  return layers_[static_cast<size_t>(layer)].time;
}

const AnimState* Animator::fadingFromState(int layer, float* fromNormalizedTime, float* fadeProgress) {
  ensure();
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return nullptr;
  const LayerState& ls = layers_[static_cast<size_t>(layer)];
  if (ls.fromState < 0) return nullptr;
  if (fromNormalizedTime) *fromNormalizedTime = ls.fromTime;
  if (fadeProgress) *fadeProgress = std::clamp(ls.fadeElapsed / ls.fadeDuration, 0.f, 1.f);
  return &ctl_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.fromState)];
}

AnimatorStateInfo Animator::getCurrentStateInfo(int layer) {
  timesNow();
  AnimatorStateInfo info;
  const AnimState* st = currentState(layer);
  if (!st) {
    if (layer < 0 || layer >= layerCount())
      warnOnce("layer:" + std::to_string(layer), "no layer " + std::to_string(layer));
    return info;
  }
  info.name = st->name;
  info.tag = st->tag;
  info.length = st->length;
  info.normalizedTime = layers_[static_cast<size_t>(layer)].time;
  info.speed = st->speed;
  info.loop = st->loop;
  return info;
}

std::string Animator::getCurrentClipName(int layer) {
  const AnimState* st = currentState(layer);
  return st ? st->clipName() : std::string();
}

bool Animator::conditionsHold(const AnimTransition& t, const LayerState& ls) const {
  if (t.exitTime >= 0 && ls.time < t.exitTime) return false;
  for (const AnimCondition& c : t.conditions) {
    const float v = params_[static_cast<size_t>(c.param)];
    const bool isInt = c.intParam;
    bool ok = false;
    switch (c.op) {
      case ConditionOp::True:
      case ConditionOp::Set: ok = v != 0; break;
      case ConditionOp::False: ok = v == 0; break;
      case ConditionOp::Equals:
        ok = isInt ? static_cast<int>(v) == static_cast<int>(c.value) : v == c.value;
        break;
      case ConditionOp::NotEquals:
        ok = isInt ? static_cast<int>(v) != static_cast<int>(c.value) : v != c.value;
        break;
      case ConditionOp::Greater: ok = v > c.value; break;
      case ConditionOp::Less: ok = v < c.value; break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::advance(size_t li, float dt, EventList& events) {
  LayerState& ls = layers_[li];
  if (ls.state < 0) return false;
  const AnimLayer& layer = ctl_->layers[li];
  const AnimState& st = layer.states[static_cast<size_t>(ls.state)];
  const float t0 = ls.time;
  const float t1 = std::max(0.f, t0 + dt * st.speed / st.length);
  ls.time = t1;
  // A state just entered also fires the events at its very first instant, once
  // time has really moved (a frozen animator fires nothing).
  const bool fresh = ls.freshStart;
  if (dt > 0) ls.freshStart = false;

  // Events on the pass just played; a layer at weight 0 is silent (layer 0 never is).
  if (dt > 0 && (li == 0 || ls.weight > 0) && !st.events.empty()) {
    auto passes = [&](float x) { return (fresh ? x >= t0 : x > t0) && x <= t1; };
    if (!st.loop) {
      for (const AnimEvent& e : st.events)
        if (passes(e.time)) events.push_back(&e);
    } else {
      const float first = std::floor(t0);
      const float last = std::min(std::floor(t1), first + kMaxLoopsPerUpdate);
      for (float k = first; k <= last; k += 1)
        for (const AnimEvent& e : st.events)
          if (passes(k + e.time)) events.push_back(&e);
    }
  }

  if (ls.fromState >= 0) {
    ls.fadeElapsed += dt;
    const AnimState& from = layer.states[static_cast<size_t>(ls.fromState)];
    ls.fromTime = std::max(0.f, ls.fromTime + dt * from.speed / from.length);
    if (ls.fadeElapsed >= ls.fadeDuration) ls.fromState = -1;
  }

  // Only the transitions that can leave this state, in the order of the full
  // list: the first that holds is the one a walk of all of them would take.
  const uint32_t* next = layer.tryOrder.data() + layer.tryFrom[static_cast<size_t>(ls.state)];
  const uint32_t* end = layer.tryOrder.data() + layer.tryFrom[static_cast<size_t>(ls.state) + 1];
  for (; next != end; ++next) {
    const AnimTransition& t = layer.transitions[*next];
    if (!conditionsHold(t, ls)) continue;
    for (const AnimCondition& c : t.conditions)
      if (c.op == ConditionOp::Set) params_[static_cast<size_t>(c.param)] = 0;
    enter(ls, t.to, 0, t.duration);
    return true;
  }
  return false;
}

const std::vector<Ref<Component>>& Animator::receiversOf(const std::string& method) {
  const uint64_t version = sceneObject().componentsVersion();
  Receivers* found = nullptr;
  for (Receivers& r : receivers_)
    if (r.method == method) found = &r;
  if (!found) {
    found = &receivers_.emplace_back();
    found->method = method;
  } else if (found->version == version) {
    return found->components;
  }
  // A class's methods never change, so the list stands until a component comes or
  // goes; one destroyed meanwhile reads empty through its handle.
  found->version = version;
  found->components.clear();
  for (auto& c : sceneObject().components())
    if (c->alive() && c->componentClass().findMethod(method)) found->components.emplace_back(c.get());
  return found->components;
}

void Animator::fire(const EventList& events) {
  Ref<Animator> self(this);
  // The controller the events came from: a receiver may unbind it meanwhile, and
  // update() keeps it alive through the events.
  const AnimatorController* from = ctl_.get();
  std::vector<Ref<Component>> receivers;
  for (size_t i = 0; i < events.size(); ++i) {
    const AnimEvent* e = events[i];
    if (!self) return;
    // A copy: a receiver may add or take out components, which redoes the list.
    receivers = receiversOf(e->method);
    if (std::none_of(receivers.begin(), receivers.end(), [](const Ref<Component>& r) { return r.get(); })) {
      warnOnce("event:" + e->method, "no component has method \"" + e->method + "\" for an event of " +
                                         (from ? from->path : controller.path));
      continue;
    }
    for (auto& r : receivers)
      if (Component* c = r.get()) c->callMethod(e->method, e->arg);
  }
}

void Animator::update() {
  if (restedAt_ >= 0) [[unlikely]]
    resume();
  if (!ensure() || layers_.empty()) return;
  const float dt = Time::deltaTime() * speed;
  if (dt < 0) return;
  EventList events;
  bool moved = false;
  for (size_t i = 0; i < layers_.size(); ++i) moved |= advance(i, dt, events);
  if (events.empty()) {
    if (!moved) restIfQuiet();
    return;
  }
  // The controller stays alive through the events even if one rebinds it. Only
  // a receiver can do that, so the count is taken only when there are events.
  std::shared_ptr<const AnimatorController> keep = ctl_;
  fire(events);
}

}  // namespace hv
