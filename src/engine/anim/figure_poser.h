#pragma once
// Poses a figure built of primitives from its Animator's states, so that walking,
// punches, shots, hurt, stun, fear and death read at a glance. The parts are
// child objects named Body, Head, ArmL, ArmR, LegL and LegR (direct children are
// preferred; missing ones are skipped); limbs turn about their own origin, so put
// a limb's origin at its shoulder or hip and its mesh in a child below it.
// Layers blend in order, each by its weight over the ones below; a state whose
// pose is None leaves the layers below alone (layer 0 then stands idle). Death
// tips the whole figure over about the root's origin.
#include <array>

#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/core/component.h"

namespace hv {

class FigurePoser : public Component {
  HV_CLASS(FigurePoser, Component)
 public:
  static constexpr int kParts = 6;
  static constexpr const char* kPartNames[kParts] = {"Body", "Head", "ArmL", "ArmR", "LegL", "LegR"};

  float amplitude = 1;  // scales every swing and offset

  // Offsets from the rest pose: Euler degrees and a move in the parent's space.
  struct PartOffset {
    Vec3 euler{0, 0, 0};
    Vec3 move{0, 0, 0};
  };
  struct Offsets {
    std::array<PartOffset, kParts> parts{};
    PartOffset whole;  // the figure as a whole, about the root's origin
  };
  // The offsets of one pose at a normalized time (looping poses use its fraction).
  static Offsets evaluate(FigurePose pose, float normalizedTime, bool loop);
  static Offsets blend(const Offsets& a, const Offsets& b, float t);

  // The offsets applied by the last lateUpdate (for tests and tools).
  const Offsets& current() const { return current_; }

  void onCreate() override;
  void lateUpdate() override;

  static void reflect(ClassBuilder<FigurePoser>& c) { c.field("amplitude", &FigurePoser::amplitude); }

 private:
  struct Part {
    Ref<SceneObject> object;
    Vec3 restPosition{0, 0, 0};
    Quat restRotation{1, 0, 0, 0};
  };
  void findParts();
  std::array<Part, kParts> parts_{};
  bool found_ = false;
  Ref<Animator> animator_;
  Offsets current_;
};

}  // namespace hv
