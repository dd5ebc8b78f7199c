#include "engine/nav/nav_agent.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/nav/internal/agent_state.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/rigidbody.h"

namespace hv {

HV_REGISTER_COMPONENT(NavAgent);

NavAgent::NavAgent() = default;
NavAgent::~NavAgent() = default;

void NavAgent::reflect(ClassBuilder<NavAgent>& c) {
  c.field("speed", &NavAgent::speed)
      .field("acceleration", &NavAgent::acceleration)
      .field("angularSpeed", &NavAgent::angularSpeed)
      .field("stoppingDistance", &NavAgent::stoppingDistance)
      .field("radius", &NavAgent::radius)
      .field("height", &NavAgent::height)
      .field("baseOffset", &NavAgent::baseOffset)
      .field("isStopped", &NavAgent::isStopped);
}

void NavAgent::onEnable() { sceneObject().world().service<NavWorld>().addAgent(*this); }

void NavAgent::wakeOnDisable(Component& c, Hook hook) {
  wakeOnDisable_.emplace_back(Ref<Component>(&c), hook);
}

void NavAgent::onDisable() {
  for (auto& [c, hook] : std::exchange(wakeOnDisable_, {}))
    if (Component* w = c.get()) w->wake(hook);
  if (nav_) nav_->removeAgent(*this);
  velocity_ = Vec3(0);
  // Let go: physics carries the object until the agent is enabled again.
  if (Rigidbody* rb = getComponent<Rigidbody>())
    if (rb->isKinematic) rb->setKinematic(false);
}

bool NavAgent::setDestination(const Vec3& target) {
  const bool same = target == destination_;
  destination_ = target;
  // Only a new destination costs anything. An unreachable one is not searched
  // again until it changes. Most repeats are answered from the component alone,
  // before even looking at the service: repeat_ says something only while the
  // agent is registered (the service sets it back to "look" when it lets go).
  const float reach = std::max(stoppingDistance, detail::kArriveDistance);
  if (same && repeat_ != detail::kRepeatLook &&
      (repeat_ == detail::kRepeatOnPath || reach >= detail::repeatReach(repeat_)))
    return true;
  if (!nav_ || !state_) return false;
  const detail::AgentState& s = *state_;
  if (same && (s.following || s.pending || (s.placed && s.partial))) {
    repeat_ = detail::kRepeatOnPath;
    return true;
  }
  if (same && s.placed && !s.wantTarget) {
    const float off = math::distance(s.pos, s.target);
    if (off <= reach) {  // already there
      repeat_ = detail::repeatNearCode(off);
      return true;
    }
  }
  return nav_->retarget(*this);
}

void NavAgent::setVelocity(const Vec3& v) { velocity_ = v; }

bool NavAgent::hasPath() const { return nav_ && state_ && (state_->following || state_->pending); }

bool NavAgent::pathPending() const { return nav_ && state_ && state_->pending; }

float NavAgent::remainingDistance() const {
  if (!nav_ || !state_ || !state_->placed) return 0;
  if (state_->pending && !state_->following) return math::distance(state_->pos, state_->target);
  return state_->remaining;
}

void NavAgent::resetPath() {
  if (nav_ && state_) nav_->stopAgent(*this);
}

bool NavAgent::warp(const Vec3& position) {
  if (!nav_ || !state_) return false;
  return nav_->place(*this, position);
}

}  // namespace hv
