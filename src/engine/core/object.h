#pragma once
// Every scene object and component is an Object with an id of slot index plus
// generation. Handles (Ref<T>) keep only the id and look the object up on every
// use, so a destroyed object reads as empty at once while its memory is freed
// later, at the end of the current phase of the loop.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace hv {

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object
  bool operator==(const ObjectId&) const = default;
  bool valid() const { return generation != 0; }
};

class Object;

// Memory by size, in blocks kept for each size (see object.cpp): what objects
// are made of, and what else a crowd keeps one of per person and reads every
// step. Main thread only. `size` on freeing is the size asked for.
void* sizedAllocate(std::size_t size);
void sizedFree(void* p, std::size_t size) noexcept;

// The slot table behind all handles. Main thread only.
class ObjectTable {
 public:
  static ObjectId add(Object* object);
  // Handles read empty from now on; the slot stays reserved until release().
  static void kill(ObjectId id);
  static void release(ObjectId id);
  static Object* get(ObjectId id) {
    auto& s = slots();
    if (id.index >= s.size()) return nullptr;
    const Slot& slot = s[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
  }
  // Asks for the table entry of `id` (a hint ahead of a get()).
  static void prefetch(ObjectId id) {
    const auto& s = slots();
    if (id.index < s.size()) __builtin_prefetch(&s[id.index]);
  }
  static size_t liveCount();
  // How many objects have been destroyed so far: a registry that found no
  // destroyed entry need not look again until this number changes.
  static uint64_t killCount() { return kills(); }
  // True while the object behind this (possibly killed) id has not been freed.
  static bool notFreed(ObjectId id, const Object* object) {
    auto& s = slots();
    return id.index < s.size() && s[id.index].object == object;
  }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  static std::vector<Slot>& slots() {
    static std::vector<Slot>* s = new std::vector<Slot>();
    return *s;
  }
  static std::vector<uint32_t>& freeList();
  static uint64_t& kills() {
    static uint64_t n = 0;
    return n;
  }
  static size_t& live();
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }
  // False from the moment the object is destroyed.
  bool alive() const { return !killed_; }
  // A running number in creation order; seeded runs give the same numbers.
  // Objects built as templates count in a sequence of their own, from
  // kTemplateNumbers up, so the moment a template loads never moves the number
  // of a live object.
  uint64_t instanceId() const { return instanceId_; }
  static constexpr uint64_t kTemplateNumbers = uint64_t{1} << 62;
  static void resetInstanceCounter();
  // While one of these lives, new objects are numbered in the templates' sequence.
  class TemplateNumbering {
   public:
    TemplateNumbering();
    ~TemplateNumbering();
    TemplateNumbering(const TemplateNumbering&) = delete;
    TemplateNumbering& operator=(const TemplateNumbering&) = delete;

   private:
    bool was_;
  };

  // Objects come from blocks kept for their size (see object.cpp). Main thread
  // only, like the table.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
  static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
    ::operator delete(p, size, align);
  }
  // While one of these lives, new objects go to blocks apart from the rest: the
  // top object of what is instantiated (a person, a gun) and its components,
  // which every step reads, away from its many parts, which it seldom does.
  class TopLevelScope {
   public:
    TopLevelScope();
    ~TopLevelScope();
    TopLevelScope(const TopLevelScope&) = delete;
    TopLevelScope& operator=(const TopLevelScope&) = delete;

   private:
    bool was_;
  };

 private:
  friend class ObjectTable;
  ObjectId id_;
  uint64_t instanceId_;
  // Set when the table kills the id: the test every hook call makes reads the
  // object itself, which the call is about to touch anyway.
  bool killed_ = false;
};

// Asks for the cache line holding `p` (a hint: nothing is read).
inline void prefetch(const void* p) { __builtin_prefetch(p); }

}  // namespace hv
