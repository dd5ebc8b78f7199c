#pragma once
// The frame-time read-out: frames per second and the slowest frame of the last
// second, in a corner of the gameplay screen, and the game time the loop let go
// in that second when fast-forward asks more steps than a frame may run. Shown while the settings key
// "FrameTime" is 1 (default 0, read every frame, so the view settings switch it
// live); F3 on desktop flips that key.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Text;
}

namespace Halvane {

// The frames that ended within the last second of real time.
class FrameTimeWindow {
 public:
  static constexpr int64_t kWindowNs = 1'000'000'000;
  // A frame of `frameNs` that ended at `endNs` (both real time; ends never go
  // back), in which the loop let `droppedNs` of game time go (its step cap).
  void add(int64_t endNs, int64_t frameNs, int64_t droppedNs = 0);
  size_t frames() const { return frames_.size(); }
  // The frames' count over their total time: the rate over the last second, and
  // over what there is of it in the first second. 0 before any frame.
  float fps() const;
  // The longest of those frames, in milliseconds; 0 before any frame.
  float slowestMs() const;
  // Game time let go over those frames, in milliseconds: fast-forward on frames
  // too slow for it.
  float droppedMs() const { return static_cast<float>(static_cast<double>(droppedNs_) * 1e-6); }

 private:
  struct Frame {
    int64_t endNs, lengthNs, droppedNs;
  };
  std::deque<Frame> frames_;
  int64_t totalNs_ = 0;
  int64_t droppedNs_ = 0;
};

class FrameTimeReadout : public hv::Component {
  HV_CLASS(FrameTimeReadout, hv::Component)
 public:
  static constexpr const char* kSettingKey = "FrameTime";
  static constexpr float kFontDp = 16;
  static constexpr float kPaddingDp = 6;

  // The read-out's panel, shown and hidden by the key; the label inside it.
  hv::Ref<hv::SceneObject> panel;
  hv::Ref<hv::ui::Text> label;

  const FrameTimeWindow& window() const { return window_; }
  // What the label shows for a window.
  static std::string Describe(const FrameTimeWindow& w);

  void start() override;
  void update() override;
  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<FrameTimeReadout>& c);

 private:
  FrameTimeWindow window_;
  int64_t droppedSeen_ = 0;
};

}  // namespace Halvane
