/*
 * Turns the current states of an Animator into local positions and rotations of named child
 * objects. FigurePosing lists the enabled figures, and its render() calls poseNow() on those whose
 * bounding sphere passes a view's clip planes. poseNow() blends the layers' offsets into current_
 * and writes them on top of the rest transforms that findParts() recorded. Those must be read
 * before the first posing, since posing overwrites the same local transforms.
 */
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

// Tests all direct children before going down, then searches depth first in child order, so a deep
// match under the first child wins over a grandchild under the second.
SceneObject* findDescendant(Transform& t, std::string_view name) {
  for (Transform* c : t.children())
    if (c->sceneObject().name() == name) return &c->sceneObject();
  for (Transform* c : t.children())
    if (SceneObject* o = findDescendant(*c, name)) return o;
  return nullptr;
}

// a += (b - a) * t for the first n parts and the whole.
void blendInto(PoseOffsets& a, const PoseOffsets& b, float t, int n) {
  auto mix = [t](PartOffset& x, const PartOffset& y) {
    // Angles mix axis by axis as plain numbers: 350 and 10 at t 0.5 give 180, not 0.
    x = PartOffset{x.euler + (y.euler - x.euler) * t, x.move + (y.move - x.move) * t};
  };
  for (int i = 0; i < n; ++i) mix(a.parts[static_cast<size_t>(i)], b.parts[static_cast<size_t>(i)]);
  mix(a.whole, b.whole);
}

// Sets the first n parts and the whole.
void evaluateInto(const FigurePose* pose, float nt, bool loop, PoseOffsets& out, int n) {
  if (pose) return pose->evaluate(nt, loop, out);
  for (int i = 0; i < n; ++i) out.parts[static_cast<size_t>(i)] = PartOffset{};
  out.whole = PartOffset{};
}

}  // namespace

FigurePoser::Offsets FigurePoser::evaluate(const FigurePose* pose, float nt, bool loop) {
  Offsets o;
  if (pose) pose->evaluate(nt, loop, o);
  return o;
}

FigurePoser::Offsets FigurePoser::blend(const Offsets& a, const Offsets& b, float t) {
  Offsets o = a;
  blendInto(o, b, t, kMaxPoseParts);
  return o;
}

Animator* FigurePoser::animator() {
  Animator* anim = animator_.get();
  if (!anim) {
    anim = getComponent<Animator>();
    animator_ = anim;
  }
  return anim;
}

void FigurePoser::findParts(std::shared_ptr<const FigurePoseSet> set) {
  // Set even for a null set, so poseNow() does not search again every frame for a figure without
  // one.
  found_ = true;
  const std::array<Part, kMaxPoseParts> before = parts_;
  parts_ = {};
  const size_t n = set ? set->parts.size() : 0;
  for (size_t i = 0; i < n; ++i) {
    SceneObject* obj = findDescendant(transform(), set->parts[i]);
    if (!obj) continue;
    Part& part = parts_[i];
    part.object = obj;
    part.restPosition = obj->transform().localPosition();
    part.restRotation = obj->transform().localRotation();
    // An object posed before carries its posed transform, so the rest values just read would be
    // wrong. The old ones are matched by object, since its index may differ in the new set.
    for (const Part& old : before)
      if (old.object.get() == obj) {
        part = old;
        break;
      }
  }
  set_ = std::move(set);
}

void FigurePoser::onCreate() {
  Animator* anim = animator();
  const AnimatorController* ctl = anim ? anim->controllerData() : nullptr;
  findParts(ctl ? ctl->poses : nullptr);
}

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
  Animator* anim = animator();
  if (!anim) return;
  const AnimatorController* ctl = anim->controllerData();
  const FigurePoseSet* set = ctl ? ctl->poses.get() : nullptr;
  // set_ shares ownership of the set it is compared with, so a new set cannot turn up at the same
  // address and pass for the old one.
  if (!found_ || set != set_.get()) findParts(ctl ? ctl->poses : nullptr);
  if (!set) return;
  const int n = static_cast<int>(set->parts.size());
  const FigurePose* rest = set->restPose();
  Offsets& pose = current_;
  // This shows when layer 0 has no current state; otherwise layer 0, blended at weight 1, replaces
  // it.
  for (int i = 0; i < n; ++i)
    pose.parts[static_cast<size_t>(i)] = set->restAtStart.parts[static_cast<size_t>(i)];
  pose.whole = set->restAtStart.whole;
  // Scratch for the layers, kept between calls (main thread only, as every hook).
  static Offsets buffers[2];
  Offsets* layerPose = &buffers[0];
  Offsets* fromPose = &buffers[1];
  const int layers = anim->layerCount();
  for (int li = 0; li < layers; ++li) {
    const AnimState* st = anim->currentState(li);
    if (!st) continue;
    const FigurePose* kind = st->pose;
    if (!kind) {
      if (li != 0) continue;
      kind = rest;
    }
    evaluateInto(kind, anim->currentNormalizedTime(li), st->loop, *layerPose, n);
    float fromTime = 0, progress = 1;
    if (const AnimState* from = anim->fadingFromState(li, &fromTime, &progress)) {
      evaluateInto(!from->pose && li == 0 ? rest : from->pose, fromTime, from->loop, *fromPose, n);
      // The state being left is the base and the new one is mixed in: an angle going from 20 to 60
      // at progress 0.25 becomes 30. The result lies in fromPose, so the swap makes it the layer's
      // pose.
      blendInto(*fromPose, *layerPose, progress, n);
      std::swap(layerPose, fromPose);
    }
    const float w = li == 0 ? 1.f : std::clamp(anim->getLayerWeight(li), 0.f, 1.f);
    blendInto(pose, *layerPose, w, n);
  }

  const Quat whole = math::euler(pose.whole.euler * amplitude);
  const Vec3 wholeMove = pose.whole.move * amplitude;
  for (int i = 0; i < n; ++i) {
    const Part& part = parts_[static_cast<size_t>(i)];
    SceneObject* obj = part.object.get();
    if (!obj) continue;
    const PartOffset& off = pose.parts[static_cast<size_t>(i)];
    Transform& t = obj->transform();
    // The whole figure's turn also acts on the part's position, so the part swings about its
    // parent's origin instead of turning in place. Its own turn comes last in the product, thus in
    // its rest axes.
    t.setLocalPosition(whole * (part.restPosition + off.move * amplitude) + wholeMove);
    t.setLocalRotation(whole * part.restRotation * math::euler(off.euler * amplitude));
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
  // A hole instead of an erase keeps the other figures' slot_ values right; render() closes the
  // holes later.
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
      // A plane without a normal, such as the far plane of an infinite projection, bounds nothing.
      if (len <= 0) continue;
      // The planes are not normalised, so the radius is scaled by the normal's length instead. A
      // sphere just outside a corner of the view can still pass all six tests.
      if (glm::dot(Vec3(plane), centre) + plane.w < -radius * len) return false;
    }
  return true;
}

void FigurePosing::render() {
  posed_ = 0;
  if (live_ == 0) return;
  // Drop the holes left by figures that went.
  if (figures_.size() > live_ * 2 + 16) {
    // With 10 live figures this runs once the list holds more than 36 entries. Erasing moves
    // figures forward, so each slot_ is written anew, or remove() would not find its figure.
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
