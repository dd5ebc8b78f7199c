#include "engine/anim/figure_poser.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"

namespace hv {

HV_REGISTER_COMPONENT(FigurePoser);

namespace {

enum Part { kBody, kHead, kArmL, kArmR, kLegL, kLegR };
constexpr float kTau = 6.2831853f;

float smooth(float x) {
  x = std::clamp(x, 0.f, 1.f);
  return x * x * (3 - 2 * x);
}

SceneObject* findDescendant(Transform& t, std::string_view name) {
  for (Transform* c : t.children())
    if (c->sceneObject().name() == name) return &c->sceneObject();
  for (Transform* c : t.children())
    if (SceneObject* o = findDescendant(*c, name)) return o;
  return nullptr;
}

}  // namespace

FigurePoser::Offsets FigurePoser::evaluate(FigurePose pose, float nt, bool loop) {
  Offsets o;
  const float t = loop ? nt - std::floor(nt) : std::clamp(nt, 0.f, 1.f);
  const float s = std::sin(kTau * t);
  auto& p = o.parts;
  switch (pose) {
    case FigurePose::None:
      break;
    case FigurePose::Idle:
      p[kBody].move.y = 0.05f * s;
      p[kHead].euler.x = 2 * s;
      p[kArmL].euler.z = -3 * s;
      p[kArmR].euler.z = 3 * s;
      break;
    case FigurePose::Walk:
      p[kLegL].euler.x = 30 * s;
      p[kLegR].euler.x = -30 * s;
      p[kArmL].euler.x = -25 * s;
      p[kArmR].euler.x = 25 * s;
      p[kBody].move.y = 0.15f * std::abs(s);
      p[kHead].move.y = 0.15f * std::abs(s);
      break;
    case FigurePose::Punch: {
      // Wind back, strike forward, come back.
      float a;
      if (t < 0.25f) a = 30 * (t / 0.25f);
      else if (t < 0.45f) a = 30 - 125 * ((t - 0.25f) / 0.2f);
      else a = -95 * (1 - smooth((t - 0.45f) / 0.55f));
      p[kArmR].euler.x = a;
      p[kArmR].move.z = 0.8f * std::max(0.f, -a / 95);
      p[kBody].euler.y = -0.2f * a;
      p[kArmL].euler.x = -30;
      break;
    }
    case FigurePose::Shoot: {
      const float kick = std::max(0.f, 1 - t / 0.15f);
      p[kArmR].euler.x = -90 + 20 * kick;
      p[kArmL].euler = {-85 + 15 * kick, 25, 0};
      p[kBody].euler.x = -4 * kick;
      p[kHead].euler.x = 5;
      break;
    }
    case FigurePose::Hurt: {
      const float d = 1 - smooth(t);
      p[kBody].euler.x = -20 * d;
      p[kHead].euler.x = -25 * d;
      p[kArmL].euler.z = -35 * d;
      p[kArmR].euler.z = 35 * d;
      break;
    }
    case FigurePose::Stun:
      p[kBody].euler.z = 8 * s;
      p[kHead].euler = {10, 0, 15 * std::sin(kTau * t + 1)};
      p[kArmL].euler.z = -20 - 5 * s;
      p[kArmR].euler.z = 20 + 5 * s;
      break;
    case FigurePose::Scared: {
      const float shake = 3 * std::sin(kTau * t * 8);
      p[kArmL].euler = {-150, 0, 15};
      p[kArmR].euler = {-150, 0, -15};
      p[kBody].euler = {12, 0, shake};
      p[kHead].euler.x = 15;
      break;
    }
    case FigurePose::Death: {
      const float f = smooth(t / 0.4f);
      o.whole.euler.x = -90 * f;
      o.whole.move.y = 0.8f * f;
      p[kArmL].euler.z = -60 * f;
      p[kArmR].euler.z = 60 * f;
      p[kHead].euler.x = -20 * f;
      break;
    }
  }
  return o;
}

FigurePoser::Offsets FigurePoser::blend(const Offsets& a, const Offsets& b, float t) {
  Offsets o;
  auto mix = [t](const PartOffset& x, const PartOffset& y) {
    return PartOffset{x.euler + (y.euler - x.euler) * t, x.move + (y.move - x.move) * t};
  };
  for (int i = 0; i < kParts; ++i) o.parts[i] = mix(a.parts[i], b.parts[i]);
  o.whole = mix(a.whole, b.whole);
  return o;
}

void FigurePoser::findParts() {
  found_ = true;
  for (int i = 0; i < kParts; ++i) {
    SceneObject* obj = findDescendant(transform(), kPartNames[i]);
    parts_[i].object = obj;
    if (obj) {
      parts_[i].restPosition = obj->transform().localPosition();
      parts_[i].restRotation = obj->transform().localRotation();
    }
  }
}

void FigurePoser::onCreate() { findParts(); }

void FigurePoser::lateUpdate() {
  if (!found_) findParts();
  Animator* anim = animator_.get();
  if (!anim) {
    anim = getComponent<Animator>();
    animator_ = anim;
    if (!anim) return;
  }
  Offsets pose = evaluate(FigurePose::Idle, 0, true);
  const int layers = anim->layerCount();
  for (int li = 0; li < layers; ++li) {
    const AnimState* st = anim->currentState(li);
    if (!st) continue;
    FigurePose kind = st->pose;
    if (kind == FigurePose::None) {
      if (li != 0) continue;
      kind = FigurePose::Idle;
    }
    Offsets layerPose = evaluate(kind, anim->currentNormalizedTime(li), st->loop);
    float fromTime = 0, progress = 1;
    if (const AnimState* from = anim->fadingFromState(li, &fromTime, &progress)) {
      FigurePose fk = from->pose == FigurePose::None && li == 0 ? FigurePose::Idle : from->pose;
      layerPose = blend(evaluate(fk, fromTime, from->loop), layerPose, progress);
    }
    const float w = li == 0 ? 1.f : std::clamp(anim->getLayerWeight(li), 0.f, 1.f);
    pose = blend(pose, layerPose, w);
  }
  current_ = pose;

  const Quat whole = math::euler(pose.whole.euler * amplitude);
  const Vec3 wholeMove = pose.whole.move * amplitude;
  for (int i = 0; i < kParts; ++i) {
    SceneObject* obj = parts_[i].object.get();
    if (!obj) continue;
    const PartOffset& off = pose.parts[i];
    Transform& t = obj->transform();
    t.setLocalPosition(whole * (parts_[i].restPosition + off.move * amplitude) + wholeMove);
    t.setLocalRotation(whole * parts_[i].restRotation * math::euler(off.euler * amplitude));
  }
}

}  // namespace hv
