/*
 * Runs coroutines as routines and makes delayed calls. A launched task runs at once up to its
 * first wait, which parks its handle in the frame, physics or end-of-frame queue; the matching
 * resume method later continues the entries that are due. The shared RoutineState ties handle,
 * owner and queue entries together, and its finished flag is what keeps a frame from being
 * destroyed or resumed after its end. Delayed calls live apart in a time-ordered map with an index
 * by owner.
 */
#include "engine/core/coroutine.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/component.h"
#include "engine/core/scheduler.h"
#include "engine/core/world.h"

namespace hv {

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  // A nested task hands control straight back to the task awaiting it; its frame and any exception
  // stay in place.
  if (p.continuation) return p.continuation;
  // A routine's outermost task: the routine is over.
  std::shared_ptr<RoutineState> state = p.state;
  if (p.exception) {
    std::string what = "unknown exception";
    try {
      std::rethrow_exception(p.exception);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::string name = state && !state->name.empty() ? state->name : "routine";
    Log::error(name + " ended with an exception: " + what);
  }
  if (state) {
    state->finished = true;
    // The root is cleared before the frame goes, so no later stop can destroy it a second time.
    // The state was copied to a local because the promise dies with the frame.
    state->root = {};
  }
  h.destroy();
  // Nothing is left to continue, so control returns to whoever called resume.
  return std::noop_coroutine();
}

void Routine::stop() {
  if (!state_ || state_->finished) return;
  // Only a suspended coroutine may be destroyed, so a routine that stops itself is marked here and
  // Scheduler::resume ends it.
  if (state_->running) {
    state_->stopRequested = true;  // ended as soon as it suspends
    return;
  }
  Scheduler::destroyRoutine(*state_);
}

static Routine launch(Task task, Component* owner, std::string name) {
  auto state = std::make_shared<RoutineState>();
  state->name = std::move(name);
  // From here the task no longer owns the frame; it is freed at its final suspend or by
  // destroyRoutine.
  Task::Handle h = task.release();
  if (!h) {
    state->finished = true;
    return Routine(state);
  }
  h.promise().state = state;
  state->root = h;
  if (owner) {
    state->owner = Ref<Component>(owner);
    state->bound = true;
  }
  // State, root and owner must be in place before this: the first run may already wait, which
  // reads the promise's state, or finish, which marks it.
  Scheduler::resume(h, state);
  return Routine(state);
}

Routine startDetached(Task task, std::string name) {
  return launch(std::move(task), nullptr, std::move(name));
}

Routine startBound(Component& owner, Task task, std::string name) {
  if (!owner.alive()) return Routine();  // Task's destructor frees the frame
  Routine r = launch(std::move(task), &owner, std::move(name));
  return r;
}

void WaitAwaiter::await_suspend(Task::Handle h) {
  World::current().scheduler().add(kind, amount, h, h.promise().state);
}

// --- Scheduler -------------------------------------------------------------

Scheduler::~Scheduler() { clear(); }

void Scheduler::destroyRoutine(RoutineState& state) {
  if (state.finished) return;
  // Marked before the frame is destroyed, so a destructor inside it that calls stop on the same
  // routine returns at once.
  state.finished = true;
  if (auto root = state.root) {
    state.root = {};
    root.destroy();
  }
}

void Scheduler::resume(std::coroutine_handle<> h, const std::shared_ptr<RoutineState>& state) {
  std::shared_ptr<RoutineState> keep = state;  // the routine may drop the last copy
  keep->running = true;
  h.resume();
  keep->running = false;
  // A routine can ask to stop and still run to its end; its frame is then already gone, hence the
  // check of finished.
  if (keep->stopRequested && !keep->finished) destroyRoutine(*keep);
}

void Scheduler::add(WaitKind kind, int64_t amountNs, std::coroutine_handle<> h,
                    std::shared_ptr<RoutineState> state) {
  const TimeState& t = world_.time();
  Entry e{h, std::move(state), kind, 0, 0};
  switch (kind) {
    case WaitKind::RealMs:
      e.deadlineNs = t.unscaledNs + amountNs;
      e.stamp = t.frameCount;
      frame_.push_back(std::move(e));
      break;
    case WaitKind::GameSeconds:
      e.deadlineNs = t.gameNs + amountNs;
      e.stamp = t.frameCount;
      frame_.push_back(std::move(e));
      break;
    case WaitKind::Frame:
      e.stamp = t.frameCount;
      frame_.push_back(std::move(e));
      break;
    case WaitKind::PhysicsStep:
      e.stamp = t.physicsSteps;
      physics_.push_back(std::move(e));
      break;
    case WaitKind::EndOfFrame:
      // Registered during the end-of-frame phase itself: wait for the next one.
      e.stamp = inEndPhase_ ? t.frameCount + 1 : t.frameCount;
      end_.push_back(std::move(e));
      break;
  }
}

bool Scheduler::frameDue(const Entry& e) const {
  const TimeState& t = world_.time();
  // A wait of this queue never ends in the frame that registered it: a zero wait from frame 10 is
  // due in frame 11 at the earliest.
  if (t.frameCount <= e.stamp) return false;
  switch (e.kind) {
    case WaitKind::RealMs: return t.unscaledNs >= e.deadlineNs;
    case WaitKind::GameSeconds: return t.gameNs >= e.deadlineNs;
    default: return true;
  }
}

bool Scheduler::physicsDue(const Entry& e) const { return world_.time().physicsSteps > e.stamp; }

// At least, not greater: a wait registered during update in frame 10 is due at the end of frame
// 10, while one from the end phase itself carries stamp 11.
bool Scheduler::endDue(const Entry& e) const { return world_.time().frameCount >= e.stamp; }

void Scheduler::runQueue(std::vector<Entry>& queue, bool (Scheduler::*due)(const Entry&) const) {
  if (queue.empty()) return;
  std::vector<Entry> current;
  // The entries are taken out first because resumed routines add new waits to the queue, which
  // would upset a loop over it.
  current.swap(queue);
  std::vector<Entry> keep;
  keep.reserve(current.size());
  for (auto& e : current) {
    // This must come before any use of the handle: a stopped routine leaves its entry behind, and
    // the handle then points to a destroyed frame.
    if (e.state->finished) continue;
    if (!(this->*due)(e)) {
      keep.push_back(std::move(e));
      continue;
    }
    if (e.state->bound && !e.state->owner) {
      destroyRoutine(*e.state);  // owner gone: end quietly
      continue;
    }
    resume(e.handle, e.state);
  }
  // Older waits first, then those registered while resuming.
  for (auto& e : queue) keep.push_back(std::move(e));
  queue.swap(keep);
}

void Scheduler::resumeFrame() {
  // Delayed calls run before waiting routines, so a routine resumed in this frame sees their
  // effects.
  runInvokes();
  runQueue(frame_, &Scheduler::frameDue);
}

void Scheduler::resumePhysics() { runQueue(physics_, &Scheduler::physicsDue); }

void Scheduler::resumeEndOfFrame() {
  inEndPhase_ = true;
  runQueue(end_, &Scheduler::endDue);
  inEndPhase_ = false;
}

void Scheduler::addInvoke(Ref<Component> owner, bool bound, double delaySeconds, std::function<void()> fn) {
  const TimeState& t = world_.time();
  // Negative delays count as zero, and 0.5 s becomes 500000000 ns.
  int64_t delay = static_cast<int64_t>(std::max(0.0, delaySeconds) * 1e9);
  uint64_t seq = invokeSeq_++;
  // The sequence number makes keys unique and keeps calls with the same due time in the order they
  // were asked for.
  InvokeKey key{t.gameNs + delay, seq};
  if (bound) byOwner_.emplace(ownerKey(owner.id()), key);
  invokes_.emplace(key, Invoke{owner, bound, t.gameNs + delay, t.frameCount, seq, std::move(fn)});
}

void Scheduler::cancelInvokes(ObjectId owner) {
  auto [first, last] = byOwner_.equal_range(ownerKey(owner));
  // The index entries give the keys, so the owner's calls are erased without searching all pending
  // ones.
  for (auto it = first; it != last; ++it) invokes_.erase(it->second);
  byOwner_.erase(first, last);
}

void Scheduler::forgetOwner(const Invoke& call, InvokeKey key) {
  if (!call.bound) return;
  auto [first, last] = byOwner_.equal_range(ownerKey(call.owner.id()));
  // Just the one entry is removed, since the same owner may have other calls waiting.
  for (auto it = first; it != last; ++it)
    if (it->second == key) {
      byOwner_.erase(it);
      return;
    }
}

void Scheduler::runInvokes() {
  const TimeState& t = world_.time();
  // Keys are collected before anything runs, because a call may add or cancel others; each key is
  // therefore looked up again below.
  std::vector<std::pair<int64_t, uint64_t>> due;
  for (auto it = invokes_.begin(); it != invokes_.end() && it->first.first <= t.gameNs; ++it)
    if (it->second.stamp < t.frameCount) due.push_back(it->first);  // asked this frame: next one
  for (auto& key : due) {
    auto it = invokes_.find(key);
    if (it == invokes_.end()) continue;  // cancelled by an earlier call
    // The call is moved out and erased before it runs, so a function that cancels its owner's
    // calls does not destroy itself midway.
    Invoke call = std::move(it->second);
    invokes_.erase(it);
    forgetOwner(call, key);
    if (call.bound && !call.owner) continue;
    // Exceptions are caught per call, so one failure does not hold back the remaining due calls.
    try {
      call.fn();
    } catch (const std::exception& e) {
      Log::error(std::string("Delayed call failed: ") + e.what());
    } catch (...) {
      Log::error("Delayed call failed: unknown exception");
    }
  }
}

size_t Scheduler::waitingRoutines() const {
  size_t n = 0;
  for (auto* q : {&frame_, &physics_, &end_})
    for (auto& e : *q)
      if (!e.state->finished) ++n;
  return n;
}

void Scheduler::clear() {
  for (auto* q : {&frame_, &physics_, &end_}) {
    std::vector<Entry> all;
    // Destroying frames runs their destructors, so the loop walks a private copy that they cannot
    // change.
    all.swap(*q);
    for (auto& e : all) destroyRoutine(*e.state);
  }
  invokes_.clear();
  byOwner_.clear();
}

}  // namespace hv
