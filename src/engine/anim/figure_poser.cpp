#include "engine/anim/figure_poser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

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
    case FigurePose::None: break;
    case FigurePose::Idle:
      p[kBody].move.y = 0.05f * s;
      p[kHead].euler.x = 2 * s;
      p[kArmL].euler.z = -3 * s;
      p[kArmR].euler.z = 3 * s;
      break;
    // The idle variants: a stance held with a slow breath over it. Arms hang from
    // the shoulder: x swings them forward (negative) or back, z out or across
    // (negative z takes the left arm out and the right arm across, for an arm
    // hanging down; raised overhead the sense of z turns round).
    case FigurePose::IdleArmsCrossed:
      p[kBody].move.y = 0.04f * s;
      p[kArmL].euler = {-40, 0, 28};
      p[kArmR].euler = {-46, 0, -28};
      p[kHead].euler.x = 2 * s;
      break;
    case FigurePose::IdleHandsBehind:
      p[kBody].move.y = 0.04f * s;
      p[kBody].euler.x = -3;
      p[kArmL].euler = {28, 0, 12};
      p[kArmR].euler = {28, 0, -12};
      p[kHead].euler.x = -4 + 2 * s;
      break;
    case FigurePose::IdleHandsOnHips:
      p[kBody].move.y = 0.04f * s;
      p[kArmL].euler = {8, 0, -38 - 2 * s};
      p[kArmR].euler = {8, 0, 38 + 2 * s};
      p[kHead].euler.x = 2 * s;
      break;
    case FigurePose::IdleLookAround: {
      // Head turns one way, pauses, turns the other.
      const float look = std::sin(kTau * t);
      p[kHead].euler = {-3, 45 * look * std::abs(look), 0};
      p[kBody].euler.y = 6 * look;
      p[kArmL].euler.z = -3 * s;
      p[kArmR].euler.z = 3 * s;
      break;
    }
    case FigurePose::IdleShiftWeight:
      // Weight on the right leg, the hip out, swaying a little over it.
      p[kBody].euler.z = 7 + 3 * s;
      p[kBody].move.x = 0.3f;
      p[kLegL].euler.z = -6 - 3 * s;
      p[kLegR].euler.z = 4;
      p[kHead].euler.z = -6 - 2 * s;
      p[kArmL].euler.z = -10;
      p[kArmR].euler.z = 2;
      break;
    case FigurePose::IdleScratchHead: {
      const float scratch = 6 * std::sin(kTau * t * 6);
      p[kArmR].euler = {-150 + scratch, 0, 24};
      p[kHead].euler = {6, 0, 10};
      p[kArmL].euler.z = -3 * s;
      p[kBody].move.y = 0.04f * s;
      break;
    }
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
      if (t < 0.25f)
        a = 30 * (t / 0.25f);
      else if (t < 0.45f)
        a = 30 - 125 * ((t - 0.25f) / 0.2f);
      else
        a = -95 * (1 - smooth((t - 0.45f) / 0.55f));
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

void FigurePoser::onEnable() { sceneObject().world().service<FigurePosing>().add(*this); }

void FigurePoser::onDisable() {
  if (FigurePosing* p = sceneObject().world().findService<FigurePosing>()) p->remove(*this);
}

void FigurePoser::poseFigureOf(Transform& t) {
  for (Transform* at = &t; at; at = at->parent())
    if (FigurePoser* f = at->sceneObject().getComponent<FigurePoser>()) {
      if (f->isActiveAndEnabled()) f->poseNow();
      return;
    }
}

void FigurePoser::poseNow() {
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

// --- FigurePosing ------------------------------------------------------------

FigurePosing::FigurePosing(World& world) : world_(world) {}

void FigurePosing::add(FigurePoser& f) {
  if (f.slot_ < figures_.size() && figures_[f.slot_] == &f) return;
  f.slot_ = figures_.size();
  figures_.push_back(&f);
  ++live_;
}

void FigurePosing::remove(FigurePoser& f) {
  if (f.slot_ >= figures_.size() || figures_[f.slot_] != &f) return;
  figures_[f.slot_] = nullptr;
  f.slot_ = SIZE_MAX;
  --live_;
}

std::vector<PoseView> FigurePosing::views() const {
  if (source_) return source_();
  std::vector<PoseView> out;
  Renderer* r = world_.findService<Renderer>();
  if (!r || !r->hasContext()) return out;
  for (Camera* c : r->camerasInOrder())
    out.push_back({c->projectionMatrix() * c->viewMatrix(), c->cullingMask});
  return out;
}

bool FigurePosing::sees(const PoseView& view, const Vec3& centre, float radius, int layer) {
  if (layer >= 0 && layer < 32 && !(view.cullingMask & (int32_t(1) << layer))) return false;
  // The six clip planes from the rows of the matrix: row 3 plus or minus rows 0..2.
  const Mat4& m = view.viewProjection;
  auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  const Vec4 w = row(3);
  for (int i = 0; i < 3; ++i)
    for (float sign : {1.f, -1.f}) {
      const Vec4 plane = w + sign * row(i);
      const float len = glm::length(Vec3(plane));
      if (len <= 0) continue;
      if (glm::dot(Vec3(plane), centre) + plane.w < -radius * len) return false;
    }
  return true;
}

void FigurePosing::render() {
  posed_ = 0;
  if (live_ == 0) return;
  // Drop the holes left by figures that went.
  if (figures_.size() > live_ * 2 + 16) {
    std::erase(figures_, nullptr);
    for (size_t i = 0; i < figures_.size(); ++i) figures_[i]->slot_ = i;
  }
  const std::vector<PoseView> seen = views();
  if (seen.empty()) return;
  for (size_t i = 0; i < figures_.size(); ++i) {
    FigurePoser* f = figures_[i];
    if (!f || !f->alive()) continue;
    const Transform& t = f->transform();
    const Vec3 scale = t.lossyScale();
    const float radius = f->viewRadius * std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
    const Vec3 centre = t.position();
    const int layer = f->sceneObject().layer();
    for (const PoseView& v : seen)
      if (sees(v, centre, radius, layer)) {
        f->poseNow();
        ++posed_;
        break;
      }
  }
}

}  // namespace hv
