#pragma once
// Asynchronous routines on C++20 coroutines. A routine always resumes on the
// main thread, at its phase of the loop:
//   co_await waitMs(150);        after the frame's updates, once 150 ms of
//                                unscaled (real or virtual) time have passed
//   co_await waitSeconds(0.5f);  the same on scaled game time
//   co_await nextFrame();        after the next frame's updates
//   co_await nextPhysicsStep();  after the next physics step's callbacks
//   co_await endOfFrame();       after the frame is drawn
//   co_await otherTask();        runs a child routine to its end
// A wait always yields: even waitMs(0) resumes in the next frame.
// Started through Component::startRoutine a routine is bound to its component
// and ends quietly, without resuming, once that component is destroyed. Started
// with startDetached it runs to its end; such routines must own what they touch.
// An exception that leaves a routine is written to the log as an error line and
// ends that routine only; a child's exception is rethrown in its parent.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/ref.h"

namespace hv {

class Component;

struct RoutineState {
  std::coroutine_handle<> root;
  Ref<Component> owner;
  bool bound = false;
  bool finished = false;
  bool running = false;  // inside resume() right now
  bool stopRequested = false;
  std::string name;
};

class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    std::shared_ptr<RoutineState> state;
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
  };

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }
  bool valid() const { return static_cast<bool>(h_); }

  // Awaiting a task runs it as a child of the awaiting routine.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept {
    h_.promise().continuation = parent;
    h_.promise().state = parent.promise().state;
    return h_;
  }
  void await_resume() {
    if (h_ && h_.promise().exception) std::rethrow_exception(h_.promise().exception);
  }

  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

// A started routine. Copies share it; stopping ends it without resuming it again.
class Routine {
 public:
  Routine() = default;
  explicit Routine(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool done() const { return !state_ || state_->finished; }
  void stop();
  const std::shared_ptr<RoutineState>& state() const { return state_; }

 private:
  std::shared_ptr<RoutineState> state_;
};

Routine startDetached(Task task, std::string name = {});
Routine startBound(Component& owner, Task task, std::string name = {});

enum class WaitKind : uint8_t { RealMs, GameSeconds, Frame, PhysicsStep, EndOfFrame };

struct WaitAwaiter {
  WaitKind kind;
  int64_t amount;  // nanoseconds for time waits
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h);
  void await_resume() const noexcept {}
};

inline WaitAwaiter waitMs(int64_t ms) { return {WaitKind::RealMs, ms * 1'000'000}; }
inline WaitAwaiter waitSeconds(double seconds) {
  return {WaitKind::GameSeconds, static_cast<int64_t>(seconds * 1e9)};
}
inline WaitAwaiter nextFrame() { return {WaitKind::Frame, 0}; }
inline WaitAwaiter nextPhysicsStep() { return {WaitKind::PhysicsStep, 0}; }
inline WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0}; }

}  // namespace hv
