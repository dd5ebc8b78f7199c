#pragma once
// Which objects carry a component of one kind, kept up by the components
// themselves: added when created, dropped when destroyed. The searches ask it
// of every collider around a searcher (hundreds in a crowd), and a hash look-up
// there is far cheaper than walking each object's components with casts.
//
// find(o) answers exactly as o.getComponent<T>() does for every object whose
// components have been created (every object with a collider in the physics
// world): an object it does not know has no such component; one with a single
// live entry is answered from the entry; anything else (several of the kind, an
// entry destroyed but not yet dropped) falls back to getComponent.
#include <cstdint>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace Halvane {

template <typename T>
class KindIndex {
 public:
  void add(T& c) {
    Entry& e = slot(&c.sceneObject(), true);
    if (e.count++ == 0) e.first = hv::Ref<T>(&c);
  }
  void remove(T& c) {
    Entry& e = slot(&c.sceneObject(), false);
    if (!e.key) return;
    if (--e.count == 0)
      erase(e);
    else if (e.first.get() == &c)
      e.first.reset();
  }
  T* find(const hv::SceneObject& o) const {
    const Entry& e = const_cast<KindIndex*>(this)->slot(&o, false);
    if (!e.key) return nullptr;
    // A live component stays on the object it was made on, so a live first entry
    // is the answer without looking at the component itself.
    if (e.count == 1)
      if (T* t = e.first.get()) return t;
    return o.getComponent<T>();
  }
  bool has(const hv::SceneObject& o) const { return find(o) != nullptr; }
  size_t size() const { return used_; }

 private:
  // Open addressing with linear probing: a look-up reads one or two neighbouring
  // entries instead of chasing list nodes.
  struct Entry {
    const hv::SceneObject* key = nullptr;
    hv::Ref<T> first;
    uint32_t count = 0;
  };
  size_t home(const hv::SceneObject* key) const {
    const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (table_.size() - 1);
  }
  // The entry of `key`, or (not creating) the empty entry where it would go.
  Entry& slot(const hv::SceneObject* key, bool create) {
    if (create && (used_ + 1) * 2 > table_.size()) grow();
    if (table_.empty()) {
      none_ = Entry();
      return none_;
    }
    for (size_t i = home(key);; i = (i + 1) & (table_.size() - 1)) {
      Entry& e = table_[i];
      if (e.key == key) return e;
      if (!e.key) {
        if (create) {
          e.key = key;
          ++used_;
        }
        return e;
      }
    }
  }
  // Backward-shift deletion keeps every probe run unbroken without tombstones.
  void erase(Entry& gone) {
    const size_t mask = table_.size() - 1;
    size_t hole = static_cast<size_t>(&gone - table_.data());
    table_[hole] = Entry();
    --used_;
    for (size_t i = (hole + 1) & mask; table_[i].key; i = (i + 1) & mask) {
      const size_t want = home(table_[i].key);
      // Moves back when its home does not lie in (hole, i].
      if (((i - want) & mask) >= ((i - hole) & mask)) {
        table_[hole] = table_[i];
        table_[i] = Entry();
        hole = i;
      }
    }
  }
  void grow() {
    std::vector<Entry> old = std::move(table_);
    table_.assign(old.empty() ? 64 : old.size() * 2, Entry());
    used_ = 0;
    for (Entry& e : old)
      if (e.key) {
        Entry& n = slot(e.key, true);
        n.first = e.first;
        n.count = e.count;
      }
  }
  std::vector<Entry> table_;
  size_t used_ = 0;
  Entry none_;  // the answer of an empty table
};

}  // namespace Halvane
