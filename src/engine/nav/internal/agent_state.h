#pragma once
// What the service keeps per agent, out of the public header.
#include <DetourPathCorridor.h>

#include <cmath>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace hv::detail {

// A walker this near its destination has arrived, whatever its stopping distance.
inline constexpr float kArriveDistance = 0.05f;

// NavAgent::repeat_: what a repeat of the same destination would do.
inline constexpr uint8_t kRepeatLook = 0;    // read the state to find out
inline constexpr uint8_t kRepeatOnPath = 1;  // nothing: it follows, waits for or cannot reach its path
inline constexpr uint8_t kRepeatNear = 2;    // 2 + n: nothing while the reach is at least n / 64 (2: 0.05)
inline float repeatReach(uint8_t code) {
  return code == kRepeatNear ? kArriveDistance : static_cast<float>(code - kRepeatNear) / 64.0f;
}
// The code for an agent standing `off` from its destination (look, when too far to say).
inline uint8_t repeatNearCode(float off) {
  if (off <= kArriveDistance) return kRepeatNear;
  const float n = std::ceil(off * 64.0f);  // exact: n / 64 >= off
  return n <= 255 - kRepeatNear ? static_cast<uint8_t>(kRepeatNear + n) : kRepeatLook;
}

// What the service reads of every agent every step, and what setDestination
// reads, come first (flags and positions, within the first 44 bytes), so an agent
// that stands still costs one cache line here, sometimes two; the corridor and the
// corner cache, which only walkers use, follow. 136 bytes in all; the sized
// blocks give it its own block size, apart from other allocations.
struct AgentState {
  // One per agent, read every step: kept with the others of its size rather than
  // among each person's other allocations.
  static void* operator new(std::size_t size) { return sizedAllocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { sizedFree(p, size); }

  bool placed = false;        // on the surface
  bool following = false;     // has a corridor to `target` and has not arrived
  bool pending = false;       // waits for a path search
  bool queued = false;        // has an entry in the search queue
  bool wantTarget = false;    // a destination came while off the surface
  bool partial = false;       // the destination cannot be reached; the path ends short
  Vec3 pos{0, 0, 0};          // on the surface
  Vec3 target{0, 0, 0};       // the destination snapped to the surface
  Vec3 lastWritten{0, 0, 0};  // the object position last set by the agent
  uint32_t targetRef = 0;
  float remaining = 0;
  size_t index = 0;  // in NavWorld::agents_
  dtPathCorridor corridor;
  int corridorSize = 0;
  // The next corner of the straight path, kept for a few steps: the string pulling
  // is the dearest part of following a path.
  Vec3 corner{0, 0, 0};
  float tail = 0;  // from the corner to the destination
  bool cornerIsEnd = false;
  bool noCorner = true;
  int cornerAge = 1 << 20;
};

}  // namespace hv::detail
