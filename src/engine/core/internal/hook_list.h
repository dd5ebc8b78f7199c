#pragma once
// One per-frame hook's list (update, lateUpdate or fixedUpdate): the components
// that override the hook, in the order they were enabled, with the flags kept
// beside them, the wakes of hooks resting for a number of passes or until a
// game time, and the pass that walks them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/component.h"

namespace hv {

class Profiler;

class HookList {
 public:
  explicit HookList(Component::Hook hook) : hook_(hook) {}
  HookList(const HookList&) = delete;
  HookList& operator=(const HookList&) = delete;

  // At the end of the list; components added during a pass wait for the next one.
  void add(Component& c);
  void remove(Component& c);

  // A resting entry is passed by on its flag alone, without touching the component.
  void setResting(Component& c, bool resting);
  // Wakes the entry by itself at the pass `passes` from now, or at the first
  // pass that begins at or after a game time.
  void wakeAfter(Component& c, uint32_t passes);
  void wakeAt(Component& c, int64_t gameNs);
  bool holds(const Component& c) const { return c.listIndex_[static_cast<int>(hook_)] >= 0; }

  // Passes begun so far.
  uint64_t passes() const { return passes_; }
  // The passes that have reached c: during a pass, the current one counts once
  // the walk has gone past c.
  uint64_t passesReached(const Component& c) const;

  // One pass: wakes what is due at gameNs, then runs every awake entry's hook.
  // With a profiler each call is timed on its own.
  void run(int64_t gameNs, Profiler* profiler);
  // Closes the gaps left by removed entries, unless a pass is walking the list.
  void compact();

 private:
  void wakeDue(int64_t gameNs);

  const Component::Hook hook_;
  std::vector<Component*> entries_;  // null where an entry was removed
  // Beside entries_, per entry: kResting = skip this hook until woken; kHotReads =
  // the class declares what the hook reads (ComponentClass::hotReads).
  static constexpr uint8_t kResting = 1, kHotReads = 2;
  std::vector<uint8_t> flags_;
  // Beside them too: those reads, so the loop asks for them without reading the
  // component (whose first line is still on its way then); null where none.
  std::vector<const HotReads*> reads_;
  struct TimedWake {
    uint64_t at;  // a pass, or a game time for clock wakes
    Component* component;
    ObjectId id;
  };
  static bool later(const TimedWake& a, const TimedWake& b) { return a.at > b.at; }
  // Hooks resting for a number of passes: a min-heap by the pass they run again in.
  std::vector<TimedWake> passWakes_;
  // Hooks resting until a game time: a min-heap by that time.
  std::vector<TimedWake> clockWakes_;
  uint64_t passes_ = 0;
  size_t cursor_ = 0;  // the entry the current pass is at
  bool dirty_ = false;
  int walking_ = 0;
};

}  // namespace hv
