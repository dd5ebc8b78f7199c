#pragma once
// What a component class's per-frame hooks read, declared once beside its fields
// (ClassBuilder::hotReads): members of its own, members inside a member, handles
// it follows and what it reads behind them, its object's transform. The hook
// lists ask for those cache lines a few components ahead of each one's turn.
// They are hints only: nothing a hook does depends on them.
//
//   c.hotReads(Hook::FixedUpdate, hv::ownTransform, hv::through(&Person::agent_),
//              hv::through(&Person::bubble_, &Bubble::shown_),
//              hv::except(&Person::record, &Record::inventory), &Person::timer);
//
// Offsets count from the component's start, which is the class's own start for
// a class whose first base is Component (as every component class here).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace hv {

class ComponentClass;
template <typename T>
class Ref;

// Bytes [from, to) of an object.
struct ByteRange {
  uint32_t from = 0, to = 0;
  bool operator==(const ByteRange&) const = default;
};

// Stretches of an object, sorted and apart. A stretch added less than a cache
// line away from another joins it: no whole line lies between them, so asking
// for the joined stretch asks for no line that neither of them touches.
class ByteRanges {
 public:
  static constexpr uint32_t kLine = 64;
  void add(ByteRange r);
  void add(const ByteRanges& other);
  const std::vector<ByteRange>& all() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  bool operator==(const ByteRanges&) const = default;

 private:
  std::vector<ByteRange> ranges_;
};

// What one hook of a class reads.
struct HotReads {
  // The component's own bytes.
  ByteRanges own;
  // The handles among them: their table entries are asked for after the own
  // bytes, then what `target` names of the objects behind them.
  struct Handle {
    uint32_t at = 0;  // where the handle lies in the component
    ByteRanges target;
    // While set, `target` is what this class reads of itself (ComponentClass::
    // hotBytes), looked up the first time the hook lists use these reads.
    const ComponentClass& (*targetClass)() = nullptr;
  };
  std::vector<Handle> handles;
  bool transform = false;  // its object's transform: parent link and local pose
  bool empty() const { return own.empty() && handles.empty() && !transform; }
};

namespace detail {
// Under the C++ ABI of every target (Itanium: x86-64, ARM, AArch64) a pointer to a
// data member holds the member's byte offset in its class.
template <typename C, typename F>
uint32_t offsetOf(F C::*member) {
  static_assert(sizeof(member) == sizeof(std::ptrdiff_t));
  return static_cast<uint32_t>(std::bit_cast<std::ptrdiff_t>(member));
}
// The bytes of a member of C, or of one of C's bases, inside a C.
template <typename C, typename F, typename B>
ByteRange rangeIn(F B::*member) {
  static_assert(std::is_base_of_v<B, C>);
  const uint32_t at = offsetOf(static_cast<F C::*>(member));
  return {at, static_cast<uint32_t>(at + sizeof(F))};
}
}  // namespace detail

// The transform of the component's object: where it stands.
struct OwnTransform {};
inline constexpr OwnTransform ownTransform{};

// Members of a member (a record's fields): the hook reads these, not the rest.
template <typename R, typename C>
struct InsideReads {
  R C::*record;
  ByteRanges inner;  // from the record's start
};
template <typename R, typename C, typename... F, typename... B>
InsideReads<R, C> inside(R C::*record, F B::*... members) {
  InsideReads<R, C> reads{record, {}};
  (reads.inner.add(detail::rangeIn<R>(members)), ...);
  return reads;
}
// A member but for one of its own members, which the hook seldom reads.
template <typename R, typename C, typename F, typename B>
InsideReads<R, C> except(R C::*record, F B::*skipped) {
  const ByteRange skip = detail::rangeIn<R>(skipped);
  InsideReads<R, C> reads{record, {}};
  if (skip.from > 0) reads.inner.add({0, skip.from});
  if (skip.to < sizeof(R)) reads.inner.add({skip.to, static_cast<uint32_t>(sizeof(R))});
  return reads;
}

// A handle the hook follows. With no members named, it reads what the target's
// class reads of itself (its own declared bytes, or all of it when it declares
// none); else the members named.
template <typename E, typename C>
struct ThroughReads {
  Ref<E> C::*handle;
  ByteRanges target;
  bool named = false;
};
template <typename E, typename C, typename... F, typename... B>
ThroughReads<E, C> through(Ref<E> C::*handle, F B::*... targetMembers) {
  ThroughReads<E, C> reads{handle, {}, sizeof...(targetMembers) > 0};
  (reads.target.add(detail::rangeIn<E>(targetMembers)), ...);
  return reads;
}

}  // namespace hv
