#pragma once
// System timers: a real worker thread per running timer calls the handler every
// interval. Handlers run on that thread, so they must only step std::atomic
// counters that frame code reads. Under the virtual clock (headless runs, tests)
// the worker waits for virtual time instead, and the main loop waits until every
// timer has caught up with the frame, so seeded runs repeat exactly.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace hv {

class SystemTimer {
 public:
  SystemTimer() = default;
  explicit SystemTimer(int intervalMs) : intervalMs_(intervalMs) {}
  ~SystemTimer();
  SystemTimer(const SystemTimer&) = delete;
  SystemTimer& operator=(const SystemTimer&) = delete;

  void setInterval(int ms) { intervalMs_ = ms > 0 ? ms : 1; }
  int interval() const { return intervalMs_; }
  void setRepeat(bool repeat) { repeat_ = repeat; }
  bool repeat() const { return repeat_; }
  void setHandler(std::function<void()> handler);
  void start();
  void stop();
  bool running() const { return running_.load(); }
  uint64_t ticks() const { return ticks_.load(); }

  // The virtual clock: unscaled nanoseconds since start, published by the loop.
  static void useVirtualClock(bool on);
  static bool virtualClock();
  static void advanceVirtualTime(int64_t nowNs);
  static void resetVirtualTime();  // a new World starts its clock at 0
  static void stopAll();

 private:
  void run(uint64_t generation);

  int intervalMs_ = 1000;
  bool repeat_ = true;
  std::function<void()> handler_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> ticks_{0};
  uint64_t generation_ = 0;
  int64_t nextDueNs_ = 0;  // virtual mode
  bool caughtUp_ = true;   // virtual mode: no tick due at the published time
};

}  // namespace hv
