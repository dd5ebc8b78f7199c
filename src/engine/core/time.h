#pragma once
// Clocks of the main loop. Unscaled time comes from the real clock or, headless
// and in tests, from a virtual clock that advances a fixed amount per frame.
#include <cstdint>

namespace hv {

struct TimeState {
  static constexpr int64_t kFixedStepNs = 20'000'000;  // 0.02 s, 50 Hz

  int64_t unscaledNs = 0;  // unscaled time since start
  int64_t unscaledDeltaNs = 0;
  int64_t gameNs = 0;   // scaled time since start
  int64_t deltaNs = 0;  // scaled frame time
  int64_t fixedNs = 0;  // physics clock
  int64_t accumulatorNs = 0;
  int64_t maxDeltaNs = 333'333'333;  // a long stall is not replayed in full
  // At most this many steps a frame, so a frame whose steps cost more than the time
  // they stand for cannot make the next frame longer still. Fast-forward needs
  // timeScale * frame time / 0.02 s steps a frame: 4x keeps up down to 25 frames a
  // second; on slower frames the game runs slower than asked, never faster.
  int maxStepsPerFrame = 8;
  int64_t droppedNs = 0;  // scaled time let go, in all, because a frame hit the cap
  double timeScale = 1.0;
  uint64_t frameCount = 0;
  uint64_t physicsSteps = 0;
  uint64_t stepLimit = 0;  // 0: no limit (headless runs stop at exactly N steps)
  bool inPhysicsStep = false;
};

// Read-only view for game code, of the current World's clocks.
class Time {
 public:
  // Frame time in seconds (the physics step inside physics-step hooks).
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime() { return 0.02f; }
  static double time();          // scaled seconds since start
  static double fixedTime();     // physics clock
  static double unscaledTime();  // seconds since start, not scaled
  static int64_t unscaledMs();
  static double timeScale();
  static void setTimeScale(double scale);
  static uint64_t frameCount();
  static uint64_t physicsStepCount();
};

}  // namespace hv
