#pragma once
// Engine quality values of the current World's renderer.
namespace hv {

struct QualityState {
  float resolutionScale = 1;  // render size over window size, 0.25..1
  int textureMipLimit = 0;    // top mip levels skipped: 0 full, 1 half, 2 quarter
};

class QualitySettings {
 public:
  static QualityState& state();
  static void setResolutionScale(float scale);  // clamped to 0.25..1
  static float resolutionScale() { return state().resolutionScale; }
  // The game's fixed-DPI factor 1, 2 or 3: a third, two thirds or the full
  // window resolution.
  static void setResolutionScalingFixedDpiFactor(float factor);
  static void setTextureMipLimit(int limit);  // clamped to 0..2
  static int textureMipLimit() { return state().textureMipLimit; }
};

}  // namespace hv
