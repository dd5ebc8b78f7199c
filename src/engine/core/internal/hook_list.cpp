#include "engine/core/internal/hook_list.h"

#include <algorithm>
#include <cstring>

#include "engine/core/internal/guarded.h"
#include "engine/core/profiler.h"
#include "engine/core/transform.h"

namespace hv {

void HookList::add(Component& c) {
  c.listIndex_[static_cast<int>(hook_)] = static_cast<int32_t>(entries_.size());
  entries_.push_back(&c);
  const HotReads* reads = c.class_->hotReads(hook_);
  // The offsets count from the component's start, which must be the object's.
  if (reads && dynamic_cast<const void*>(&c) != &c) reads = nullptr;
  flags_.push_back(reads ? kHotReads : 0);
  reads_.push_back(reads);
}

void HookList::remove(Component& c) {
  int32_t& at = c.listIndex_[static_cast<int>(hook_)];
  if (at < 0) return;
  entries_[static_cast<size_t>(at)] = nullptr;
  at = -1;
  dirty_ = true;
}

void HookList::setResting(Component& c, bool resting) {
  const int32_t at = c.listIndex_[static_cast<int>(hook_)];
  if (at < 0) return;
  uint8_t& flags = flags_[static_cast<size_t>(at)];
  flags = static_cast<uint8_t>((flags & kHotReads) | (resting ? kResting : 0));
}

void HookList::wakeAfter(Component& c, uint32_t passes) {
  // Called during a pass, the next pass is one later; between passes, the next is
  // one later too, as passes_ counts those begun.
  passWakes_.push_back({passes_ + passes, &c, c.id()});
  std::push_heap(passWakes_.begin(), passWakes_.end(), later);
}

void HookList::wakeAt(Component& c, int64_t gameNs) {
  clockWakes_.push_back({static_cast<uint64_t>(gameNs), &c, c.id()});
  std::push_heap(clockWakes_.begin(), clockWakes_.end(), later);
}

void HookList::wakeDue(int64_t gameNs) {
  auto drain = [&](std::vector<TimedWake>& heap, uint64_t now) {
    while (!heap.empty() && heap.front().at <= now) {
      const TimedWake due = heap.front();
      std::pop_heap(heap.begin(), heap.end(), later);
      heap.pop_back();
      // Gone, or its slot reused, since: nothing to wake.
      if (ObjectTable::get(due.id) == due.component) setResting(*due.component, false);
    }
  };
  drain(passWakes_, passes_);
  // Game time never goes back, so it compares as unsigned from 0 on.
  if (!clockWakes_.empty()) drain(clockWakes_, static_cast<uint64_t>(std::max<int64_t>(0, gameNs)));
}

uint64_t HookList::passesReached(const Component& c) const {
  if (!walking_) return passes_;
  const int32_t at = c.listIndex_[static_cast<int>(hook_)];
  return passes_ - (at >= 0 && static_cast<size_t>(at) < cursor_ ? 0 : 1);
}

void HookList::compact() {
  if (!dirty_ || walking_) return;
  const int list = static_cast<int>(hook_);
  size_t w = 0;
  for (size_t r = 0; r < entries_.size(); ++r) {
    if (!entries_[r]) continue;
    entries_[r]->listIndex_[list] = static_cast<int32_t>(w);
    flags_[w] = flags_[r];
    reads_[w] = reads_[r];
    entries_[w++] = entries_[r];
  }
  entries_.resize(w);
  flags_.resize(w);
  reads_.resize(w);
  dirty_ = false;
}

void HookList::run(int64_t gameNs, Profiler* profiler) {
  ++passes_;
  if (!passWakes_.empty() || !clockWakes_.empty()) wakeDue(gameNs);
  ++walking_;
  auto& v = entries_;
  const size_t n = v.size();  // components enabled during the pass wait for the next one
  // Profiling times each hook on its own; the loop is otherwise the same, look-
  // aheads included, so that the times it shows are those of a plain run.
  const int list = static_cast<int>(hook_);
  // Crowds keep thousands of components in a list, each in memory of its own: ask
  // for the one twenty-four places ahead while this one runs (fewer came too late:
  // a miss outlasts most short hooks, and the classes that declare their reads
  // have them asked for well before their turn).
  constexpr size_t kAhead = 24;
  // Resting hooks are skipped on their flag alone, without touching the component.
  const auto& rest = flags_;
  const auto hook = hook_;
  // For classes that declare what their hook reads, three asks ahead of their
  // turn: the rest of their own lines, then the table entries of the handles
  // read from those lines (and the transform), then the objects behind the
  // handles, whose look-ups are cheap by then.
  constexpr size_t kSelfAhead = 12, kEntriesAhead = 8, kObjectsAhead = 4;
  static_assert(kAhead >= kSelfAhead + 8, "a component's first lines are asked for before the rest");
  // The lines asked for kAhead places ahead hold at least the first 64 bytes.
  constexpr uint32_t kFirstBytes = 64;
  const auto& reads = reads_;
  auto lines = [](const void* object, uint32_t from, uint32_t to) __attribute__((always_inline)) {
    const char* base = static_cast<const char*>(object);
    for (uint32_t off = from; off < to; off += 64) __builtin_prefetch(base + off);
    if (to > from) __builtin_prefetch(base + to - 1);
  };
  auto handleAt = [](const Component* c, uint32_t at) __attribute__((always_inline)) {
    ObjectId id;
    std::memcpy(&id, reinterpret_cast<const char*>(c) + at, sizeof id);
    return id;
  };
  // Told by the flags beside the list (most classes declare nothing), and from
  // the list alone: the component's first line, asked for above, is seldom here
  // yet, and reading it would wait for it.
  auto askOwnLines = [&](size_t at) __attribute__((always_inline)) {
    if (at >= n || rest[at] != kHotReads || !v[at]) return;
    for (const ByteRange& r : reads[at]->own.all()) lines(v[at], std::max(r.from, kFirstBytes), r.to);
  };
  auto askEntries = [&](size_t at) __attribute__((always_inline)) {
    if (at >= n || rest[at] != kHotReads || !v[at]) return;
    const Component* c = v[at];
    const HotReads& r = *reads[at];
    for (const HotReads::Handle& h : r.handles) ObjectTable::prefetch(handleAt(c, h.at));
    if (r.transform) {
      // Positions are worked out through the parent link and the local pose.
      const Transform& t = c->sceneObject().transform();
      __builtin_prefetch(&t);
      __builtin_prefetch(&t.localPosition());
    }
  };
  auto askObjects = [&](size_t at) __attribute__((always_inline)) {
    if (at >= n || rest[at] != kHotReads || !v[at]) return;
    const Component* c = v[at];
    for (const HotReads::Handle& h : reads[at]->handles) {
      if (h.target.empty()) continue;
      if (const Object* o = ObjectTable::get(handleAt(c, h.at)))
        for (const ByteRange& r : h.target.all()) lines(o, r.from, r.to);
    }
  };
  for (size_t i = 0; i < n; ++i) {
    cursor_ = i;
    if (i + kAhead < n && !(rest[i + kAhead] & kResting) && v[i + kAhead]) {
      // The loop reads the component's first bytes and its start flags; on an
      // allocation 16 bytes aligned they straddle two cache lines more often than not.
      const char* ahead = reinterpret_cast<const char*>(v[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 56);
    }
    askOwnLines(i + kSelfAhead);
    askEntries(i + kEntriesAhead);
    askObjects(i + kObjectsAhead);
    if (rest[i] & kResting) continue;
    Component* c = v[i];
    if (!c || !c->started_ || !c->alive()) continue;
    const ComponentClass* cls = profiler ? &c->componentClass() : nullptr;  // c may be gone after its hook
    const int64_t t0 = profiler ? Profiler::nowNs() : 0;
    switch (hook) {
      case Component::Hook::Update: guarded(*c, "update", [&] { c->update(); }); break;
      case Component::Hook::LateUpdate: guarded(*c, "lateUpdate", [&] { c->lateUpdate(); }); break;
      case Component::Hook::FixedUpdate: guarded(*c, "fixedUpdate", [&] { c->fixedUpdate(); }); break;
    }
    if (profiler) profiler->hook(list, *cls).add(Profiler::nowNs() - t0);
  }
  cursor_ = n;
  --walking_;
}

}  // namespace hv
