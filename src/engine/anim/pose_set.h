#pragma once
// Figure poses from data: assets/resources/PATH.poses.json, named by a
// controller's "poses" and shared by every figure whose animator runs it.
//   {"format": 1,
//    "note": "...",                    for whoever edits the file (poses have one too)
//    "parts": ["Body", "ArmL", ...],   the figure's parts: child objects by name
//    "rest": "idle"?,                  layer 0's pose while its state has none, and
//                                      (at time 0) the pose the layers blend over
//    "guess": [{"words": ["walk", "run"], "pose": "walk"}],
//    "poses": [{"name": "walk",
//      "curves": {"stride": {"sine": 1, "phase": 0}
//                         | {"keys": [[0, 0], [0.25, 30], [1, 0, "smooth"]]}},
//      "parts": {"ArmL": {"euler": [X, Y, Z], "move": [X, Y, Z]}},
//      "whole": {"euler": [X, Y, Z], "move": [X, Y, Z]}}]}
// A pose gives offsets from each part's rest pose: Euler degrees (applied z, x,
// then y) and a move in the part's parent's space; "whole" turns and moves the
// figure as a whole about its root's origin. Each coordinate is a number or
//   {"curve": NAME, "from": [A, B], "shape": "abs" | "signedSquare",
//    "scale": 1, "offset": 0}
// (all but the curve optional): the curve's value at the state's normalized
// time (looping states take its fraction, others hold at 0 and 1), mapped from
// A..B onto 0..1 and clamped there, shaped (|v|, or v |v|), then
// offset + scale * value. Curves: "sine" is sin(2 pi t * cycles + phase), phase
// in radians; "keys" are [time, value, ease], times rising from 0 to 1, the ease
// ("linear" or "smooth") taking the value from the key before into this one; the
// value holds before the first key and after the last.
// A state without a "pose" takes the pose of the first "guess" entry one of
// whose words appears in its name or tag (any case), or none.
// Bad values give one error line each (file and JSON path) and are left out;
// the rest of the file still loads.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace hv {

inline constexpr int kMaxPoseParts = 12;
inline constexpr int kMaxPoseCurves = 8;  // per pose

// Offsets from the rest pose: Euler degrees and a move in the parent's space.
struct PartOffset {
  Vec3 euler{0, 0, 0};
  Vec3 move{0, 0, 0};
};
struct PoseOffsets {
  std::array<PartOffset, kMaxPoseParts> parts{};  // in the order of the set's parts
  PartOffset whole;                               // the figure as a whole, about the root's origin
};

// One curve over normalized time.
struct PoseCurve {
  enum class Kind : uint8_t { Sine, Keys };
  // From one key to the next: value = start + change * e, e = ease((t - from) / span);
  // between a key at 0 and another, change * e out of it and start * (1 - e)
  // back into it, one rounding fewer.
  struct Segment {
    float from = 0;
    float span = 1;  // the difference of the two keys' times as written
    float start = 0;
    float change = 0;  // the second key's value less the first's, as written
    bool smooth = false;
    bool fromZero = false;
    bool toZero = false;
  };
  Kind kind = Kind::Sine;
  float cycles = 1;
  float phase = 0;
  std::vector<Segment> segments;
  float firstTime = 0, firstValue = 0;  // held before the first key
  float lastTime = 0, lastValue = 0;    // and after the last
  float at(float t) const;
};

// One coordinate of a part that the pose moves.
struct PoseChannel {
  enum class Shape : uint8_t { Plain, Abs, SignedSquare };
  int8_t part = -1;   // -1: the whole figure
  uint8_t coord = 0;  // 0..2 euler x, y, z; 3..5 move x, y, z
  int8_t curve = -1;  // -1: the constant `offset`
  Shape shape = Shape::Plain;
  bool remap = false;  // from..from+fromSpan onto 0..1
  float from = 0;
  float fromSpan = 1;
  float scale = 1;
  float offset = 0;
};

struct FigurePose {
  std::string name;
  std::vector<PoseCurve> curves;
  std::vector<PoseChannel> channels;
  int partCount = 0;  // the set's
  // The offsets of the set's parts and the whole at a normalized time
  // (coordinates no channel moves are 0); parts past the set's are left alone.
  void evaluate(float normalizedTime, bool loop, PoseOffsets& out) const;
};

class FigurePoseSet {
 public:
  struct Guess {
    std::vector<std::string> words;  // lower case
    int pose = -1;
  };

  std::string path;  // as loaded
  std::vector<std::string> parts;
  std::vector<FigurePose> poses;
  int rest = -1;            // index into poses
  PoseOffsets restAtStart;  // the rest pose at normalized time 0
  std::vector<Guess> guesses;

  const FigurePose* find(std::string_view name) const;
  const FigurePose* restPose() const { return rest >= 0 ? &poses[static_cast<size_t>(rest)] : nullptr; }
  int partIndex(std::string_view name) const;
  const FigurePose* guess(std::string_view stateName, std::string_view tag) const;
  std::string poseNames() const;  // "a, b, c", for error lines

  // Parses a pose file's text; errors go to the log under `label`.
  static std::shared_ptr<const FigurePoseSet> parse(std::string_view text, std::string label,
                                                    std::string path);
  // Loaded once per path (main thread). A missing file is one error line and an
  // empty set.
  static std::shared_ptr<const FigurePoseSet> load(std::string_view path);
  static bool exists(std::string_view path);
  // In-memory pose files ahead of the assets folder (tests and tools).
  static void registerSource(std::string path, std::string json);
  static void clearCache();
};

}  // namespace hv
