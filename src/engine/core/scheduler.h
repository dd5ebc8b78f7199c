#pragma once
// Where suspended routines and delayed calls wait for their phase of the loop.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/ref.h"

namespace hv {

class World;
class Component;

class Scheduler {
 public:
  explicit Scheduler(World& world) : world_(world) {}
  ~Scheduler();

  void add(WaitKind kind, int64_t amountNs, std::coroutine_handle<> h, std::shared_ptr<RoutineState> state);
  // owner may be empty: the call then always runs.
  void addInvoke(Ref<Component> owner, bool bound, double delaySeconds, std::function<void()> fn);
  void cancelInvokes(ObjectId owner);

  void resumeFrame();
  void resumePhysics();
  void resumeEndOfFrame();
  // Ends every routine without resuming it (the World is going away).
  void clear();
  size_t waitingRoutines() const;
  size_t waitingInvokes() const { return invokes_.size(); }

  static void destroyRoutine(RoutineState& state);
  static void resume(std::coroutine_handle<> h, const std::shared_ptr<RoutineState>& state);

 private:
  struct Entry {
    std::coroutine_handle<> handle;
    std::shared_ptr<RoutineState> state;
    WaitKind kind;
    int64_t deadlineNs;
    uint64_t stamp;  // frame or physics step when it was registered
  };
  struct Invoke {
    Ref<Component> owner;
    bool bound;
    int64_t dueNs;
    uint64_t stamp;
    uint64_t seq;
    std::function<void()> fn;
  };
  void runQueue(std::vector<Entry>& queue, bool (Scheduler::*due)(const Entry&) const);
  bool frameDue(const Entry& e) const;
  bool physicsDue(const Entry& e) const;
  bool endDue(const Entry& e) const;
  void runInvokes();
  static uint64_t ownerKey(ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; }

  World& world_;
  std::vector<Entry> frame_;
  std::vector<Entry> physics_;
  std::vector<Entry> end_;
  // Ordered by due time, then by when they were asked for.
  using InvokeKey = std::pair<int64_t, uint64_t>;
  std::map<InvokeKey, Invoke> invokes_;
  // Bound calls by owner, so destroying a component cancels only its own.
  std::unordered_multimap<uint64_t, InvokeKey> byOwner_;
  void forgetOwner(const Invoke& call, InvokeKey key);
  uint64_t invokeSeq_ = 0;
  bool inEndPhase_ = false;
};

}  // namespace hv
