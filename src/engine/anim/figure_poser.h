#pragma once
// Poses a figure built of primitives from its Animator's states, so that what a
// figure does reads at a glance. The controller's pose set (anim/pose_set.h)
// names the parts, child objects found by name (direct children are preferred;
// missing ones are skipped), and says for each state how they move; limbs turn
// about their own origin, so put a limb's origin at its shoulder or hip and its
// mesh in a child below it. Layers blend in order, each by its weight over the
// ones below; a state without a pose leaves the layers below alone (layer 0 then
// takes the set's rest pose).
//
// A pose is worked out from the animator's state alone, so a figure only needs
// posing when someone looks at it: the FigurePosing service poses, once a frame
// just before drawing, the figures inside some camera's view. Headless, with no
// picture drawn, nothing is posed at all, while the animators still run (states,
// events, parameters). Code that reads a part's world pose for the game itself (a
// gun firing from the hand) calls poseNow() first.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/anim/pose_set.h"
#include "engine/core/component.h"
#include "engine/core/engine_system.h"

namespace hv {

class World;

class FigurePoser : public Component {
  HV_CLASS(FigurePoser, Component)
 public:
  float amplitude = 1;  // scales every swing and offset
  // Reach of the figure about its root's origin (times the root's largest scale),
  // limbs and moves of the whole figure (a fall) included: a figure whose sphere
  // lies outside every camera's view is not posed.
  float viewRadius = 8;

  using Offsets = PoseOffsets;
  // The offsets of one pose at a normalized time (looping poses use its
  // fraction); no pose gives all 0.
  static Offsets evaluate(const FigurePose* pose, float normalizedTime, bool loop);
  static Offsets blend(const Offsets& a, const Offsets& b, float t);

  // The offsets applied by the last posing, and the pose set whose parts they
  // move (null until the figure found one).
  const Offsets& current() const { return current_; }
  const FigurePoseSet* poseSet() const { return set_.get(); }

  // Poses the parts from the animator's state now, seen or not.
  void poseNow();
  // poseNow() on the nearest figure at or above `t` (if any): before the game
  // reads where a hand or a held thing is.
  static void poseFigureOf(Transform& t);

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

  static void reflect(ClassBuilder<FigurePoser>& c) {
    c.field("amplitude", &FigurePoser::amplitude).field("viewRadius", &FigurePoser::viewRadius);
  }

 private:
  friend class FigurePosing;
  struct Part {
    Ref<SceneObject> object;
    Vec3 restPosition{0, 0, 0};
    Quat restRotation{1, 0, 0, 0};
  };
  // Finds the parts of the animator's pose set; parts found before keep the rest
  // pose they had then.
  void findParts(std::shared_ptr<const FigurePoseSet> set);
  Animator* animator();
  std::array<Part, kMaxPoseParts> parts_{};
  std::shared_ptr<const FigurePoseSet> set_;
  bool found_ = false;
  Ref<Animator> animator_;
  Offsets current_;
  size_t slot_ = SIZE_MAX;  // in FigurePosing's list while enabled
};

// What a camera sees, for posing: its view-projection matrix (OpenGL clip space,
// z from -w to w) and the layers it draws.
struct PoseView {
  Mat4 viewProjection{1};
  int32_t cullingMask = -1;
};

// The World service (world.service<FigurePosing>(), order 90: its render() runs
// before the renderer draws) that poses the enabled figures a camera can see.
// The views come from the renderer's enabled cameras while it has a GL context,
// and from nowhere otherwise; a view source set from code replaces that.
class FigurePosing : public EngineSystem {
 public:
  explicit FigurePosing(World& world);
  int order() const override { return 90; }
  void render() override;

  using ViewSource = std::function<std::vector<PoseView>()>;
  // Null: back to the renderer's cameras.
  void setViewSource(ViewSource source) { source_ = std::move(source); }
  // Figures posed by the last render() (for tests and benchmarks).
  size_t posedLastFrame() const { return posed_; }
  size_t figureCount() const { return live_; }
  // The sphere (centre, radius) lies at least partly inside the view.
  static bool sees(const PoseView& view, const Vec3& centre, float radius, int layer);

  void add(FigurePoser& f);
  void remove(FigurePoser& f);

 private:
  std::vector<PoseView> views() const;
  World& world_;
  ViewSource source_;
  std::vector<FigurePoser*> figures_;  // enable order; null where one left
  size_t live_ = 0;
  size_t posed_ = 0;
};

}  // namespace hv
