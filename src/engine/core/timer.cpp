/*
 * Runs one worker thread per started timer, with all shared state under a single lock. start()
 * registers the timer and launches run(), which sleeps until a real deadline or, in virtual mode,
 * waits for advanceVirtualTime() to publish a new time. That call clears caughtUp_ on the
 * registered timers and blocks until their workers set it again, so ticks land in the frame that
 * makes them due.
 */
#include "engine/core/timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace hv {

namespace {
// One lock for all timers: they are few, and virtual-clock hand-offs need it.
struct Hub {
  std::mutex mutex;
  std::condition_variable wake;      // workers wait here
  std::condition_variable caughtUp;  // the main loop waits here
  std::vector<SystemTimer*> timers;
  bool virtualMode = true;
  int64_t virtualNow = 0;
};
Hub& hub() {
  // Never deleted, so a timer destroyed during static teardown can still lock it.
  static Hub* h = new Hub();
  return *h;
}
}  // namespace

SystemTimer::~SystemTimer() { stop(); }

void SystemTimer::setHandler(std::function<void()> handler) {
  std::lock_guard lock(hub().mutex);
  handler_ = std::move(handler);
}

void SystemTimer::start() {
  stop();
  Hub& h = hub();
  std::unique_lock lock(h.mutex);
  running_ = true;
  // A detached worker from an earlier run no longer matches and leaves its loop, although running_
  // is true again.
  ++generation_;
  nextDueNs_ = h.virtualNow + int64_t(intervalMs_) * 1'000'000;
  caughtUp_ = true;
  h.timers.push_back(this);
  uint64_t gen = generation_;
  thread_ = std::thread([this, gen] { run(gen); });
}

void SystemTimer::stop() {
  Hub& h = hub();
  std::thread t;
  {
    std::lock_guard lock(h.mutex);
    running_ = false;
    std::erase(h.timers, this);
    // The thread is taken out under the lock but joined after it is released: the worker needs the
    // lock to leave its loop.
    t = std::move(thread_);
  }
  h.wake.notify_all();
  h.caughtUp.notify_all();
  if (t.joinable()) {
    if (t.get_id() == std::this_thread::get_id())
      t.detach();  // stopped from its own handler
    else
      t.join();
  }
}

void SystemTimer::run(uint64_t generation) {
  Hub& h = hub();
  std::unique_lock lock(h.mutex);
  auto nextReal = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
  while (running_ && generation_ == generation) {
    if (h.virtualMode) {
      if (h.virtualNow < nextDueNs_) {
        caughtUp_ = true;
        h.caughtUp.notify_all();
        h.wake.wait(lock);
        continue;
      }
      // One interval at a time, so a jump fires each missed tick: at 10 ms, moving from 0 to 35 ms
      // fires for 10, 20 and 30, then waits for 40.
      nextDueNs_ += int64_t(intervalMs_) * 1'000'000;
    } else {
      if (h.wake.wait_until(lock, nextReal) != std::cv_status::timeout) continue;
      nextReal += std::chrono::milliseconds(intervalMs_);
    }
    // Copied, then called unlocked, so the handler may itself call stop() or setHandler().
    auto handler = handler_;
    lock.unlock();
    if (handler) handler();
    ticks_.fetch_add(1);
    lock.lock();
    if (!repeat_) {
      running_ = false;
      std::erase(h.timers, this);
    }
  }
  caughtUp_ = true;
  h.caughtUp.notify_all();
}

void SystemTimer::useVirtualClock(bool on) {
  std::lock_guard lock(hub().mutex);
  hub().virtualMode = on;
  hub().wake.notify_all();
}

bool SystemTimer::virtualClock() {
  std::lock_guard lock(hub().mutex);
  return hub().virtualMode;
}

void SystemTimer::advanceVirtualTime(int64_t nowNs) {
  Hub& h = hub();
  std::unique_lock lock(h.mutex);
  if (!h.virtualMode) return;
  h.virtualNow = nowNs;
  for (SystemTimer* t : h.timers) t->caughtUp_ = false;
  h.wake.notify_all();
  // Every running timer fires what is due before the frame goes on.
  h.caughtUp.wait(lock, [&] {
    for (SystemTimer* t : h.timers)
      if (t->running_ && !t->caughtUp_) return false;
    return true;
  });
}

void SystemTimer::resetVirtualTime() {
  std::lock_guard lock(hub().mutex);
  hub().virtualNow = 0;
  for (SystemTimer* t : hub().timers) t->nextDueNs_ = int64_t(t->intervalMs_) * 1'000'000;
}

void SystemTimer::stopAll() {
  std::vector<SystemTimer*> all;
  {
    std::lock_guard lock(hub().mutex);
    all = hub().timers;
  }
  for (SystemTimer* t : all) t->stop();
}

}  // namespace hv
