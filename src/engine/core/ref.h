#pragma once
// Generation-checked handles. A Ref never dangles: once its object is destroyed
// it reads as empty. Keep Refs, never raw pointers, across frames and awaits.
#include <cstddef>
#include <functional>
#include <type_traits>

#include "engine/core/object.h"

namespace hv {

template <typename T>
class Ref {
  static_assert(!std::is_const_v<T>);

 public:
  using element_type = T;

  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : id_(object ? static_cast<const Object*>(object)->id() : ObjectId{}) {}
  Ref(T& object) : id_(static_cast<const Object&>(object).id()) {}
  template <typename U>
  requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) Ref(const Ref<U>& other) : id_(other.id()) {}

  static Ref fromId(ObjectId id) {
    Ref r;
    r.id_ = id;
    return r;
  }

  T* get() const { return static_cast<T*>(ObjectTable::get(id_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool empty() const { return get() == nullptr; }

  // Asks for the handle's table entry, so that a get() soon after finds it cached.
  void prefetch() const { ObjectTable::prefetch(id_); }
  ObjectId id() const { return id_; }
  void reset() { id_ = {}; }

  // Same object (both empty counts as equal, like comparing two nulls).
  template <typename U>
  bool operator==(const Ref<U>& other) const {
    Object* a = ObjectTable::get(id_);
    Object* b = ObjectTable::get(other.id());
    return a == b;
  }
  bool operator==(const T* other) const { return get() == other; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  ObjectId id_;
};

static_assert(sizeof(Ref<Object>) == sizeof(ObjectId) && std::is_standard_layout_v<Ref<Object>>,
              "field loading and remapping treat a Ref as its ObjectId");

// Checked downcast: empty if the object is not a U.
template <typename U, typename T>
Ref<U> refCast(const Ref<T>& r) {
  return Ref<U>(dynamic_cast<U*>(r.get()));
}

}  // namespace hv

template <typename T>
struct std::hash<hv::Ref<T>> {
  size_t operator()(const hv::Ref<T>& r) const noexcept {
    return (static_cast<size_t>(r.id().index) << 32) ^ r.id().generation;
  }
};
