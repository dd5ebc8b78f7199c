// Registration and the CPU side of the render components.
#include <algorithm>
#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/lighting.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/quality_settings.h"
#include "engine/render/renderer.h"

namespace hv {

HV_REGISTER_COMPONENT(Camera);
HV_REGISTER_COMPONENT(MeshFilter);
HV_REGISTER_COMPONENT(MeshRenderer);
HV_REGISTER_COMPONENT(SkinnedMeshRenderer);
HV_REGISTER_COMPONENT(Light);
HV_REGISTER_COMPONENT(RenderSettings);
HV_REGISTER_COMPONENT(ParticleSystem);
HV_REGISTER_COMPONENT(BlobShadow);
HV_REGISTER_COMPONENT(PostProcessVolume);
HV_REGISTER_COMPONENT(TemporalAntialiasing);

namespace {
// The renderer of the component's World; the current World's for the class-wide
// calls (the main camera, quality).
Renderer& renderer(const Component& c) { return c.sceneObject().world().service<Renderer>(); }
// For calls that must also work in a World without a Renderer: the onDisable methods then skip the
// removal, and pixelRect falls back to a fixed size.
Renderer* rendererIfAny(const Component& c) { return c.sceneObject().world().findService<Renderer>(); }
Renderer& currentRenderer() { return World::current().service<Renderer>(); }
}  // namespace

// Camera ---------------------------------------------------------------------

Camera* Camera::main() {
  for (Camera* c : currentRenderer().camerasInOrder())
    if (c->sceneObject().compareTag("MainCamera")) return c;
  return nullptr;
}

void Camera::onEnable() { renderer(*this).addCamera(this); }
void Camera::onDisable() {
  if (auto* r = rendererIfAny(*this)) r->removeCamera(this);
}

// A rect of (0.5, 0, 0.5, 1) on a 1920 by 1080 screen gives (960, 0, 960, 1080), the right half.
// Without a Renderer the screen counts as 1920 by 1080, so the camera maths still gives usable
// numbers.
Vec4 Camera::pixelRect() const {
  Vec2 s = rendererIfAny(*this) ? rendererIfAny(*this)->screenSize() : Vec2(1920, 1080);
  return {rect.x * s.x, rect.y * s.y, rect.z * s.x, rect.w * s.y};
}

float Camera::aspect() const {
  Vec4 r = pixelRect();
  return r.w > 0 ? r.z / r.w : 1.f;
}

// Builds the camera's world matrix from position and rotation alone and inverts it. Scale is left
// out on purpose: a scaled object would otherwise stretch the view and change the distances that
// worldToScreenPoint returns.
Mat4 Camera::viewMatrix() const {
  const Transform& t = transform();
  Mat4 world = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
  return glm::inverse(world);
}

// Left-handed, so +z is forward, with depth from -1 to 1 after the divide; screenPointToRay relies
// on that range. The clamps keep the matrix invertible when fields hold odd values: an angle of 0
// or 180 degrees, or a far plane at or before the near one, would make it degenerate.
Mat4 Camera::projectionMatrix() const {
  return glm::perspectiveLH_NO(glm::radians(std::clamp(fieldOfView, 1.f, 179.f)), aspect(),
                               std::max(1e-4f, nearClipPlane), std::max(nearClipPlane + 1e-3f, farClipPlane));
}

// Maps the pixel to -1..1 inside the viewport (pixel 960 of a 1920 wide one gives 0), then
// unprojects it at depth -1 and 1. The ray runs between those two points, so its origin lies on
// the near plane and not at the camera's position. The minimum of one pixel avoids dividing by
// zero for an empty viewport.
Ray Camera::screenPointToRay(Vec2 pixels) const {
  Vec4 r = pixelRect();
  Vec2 ndc((pixels.x - r.x) / std::max(1.f, r.z) * 2 - 1, (pixels.y - r.y) / std::max(1.f, r.w) * 2 - 1);
  Mat4 inv = glm::inverse(projectionMatrix() * viewMatrix());
  Vec4 a = inv * Vec4(ndc, -1, 1), b = inv * Vec4(ndc, 1, 1);
  Vec3 pa = Vec3(a) / a.w, pb = Vec3(b) / b.w;
  return {pa, glm::normalize(pb - pa)};
}

// The returned z is negative for a point behind the camera. Its x and y are then mirrored by the
// divide through a negative w, so callers must check z before using them.
Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
  Vec4 r = pixelRect();
  Vec4 clip = projectionMatrix() * viewMatrix() * Vec4(world, 1);
  Vec3 local = Vec3(viewMatrix() * Vec4(world, 1));
  // A point level with the camera, neither in front nor behind, has no screen position; dividing
  // by its w would give huge or infinite values.
  if (std::abs(clip.w) < 1e-8f) return {0, 0, local.z};
  Vec2 ndc = Vec2(clip) / clip.w;
  return {r.x + (ndc.x + 1) * 0.5f * r.z, r.y + (ndc.y + 1) * 0.5f * r.w, local.z};
}

// The given z is measured along the view direction, but the ray may be slanted, so the step along
// it is longer: at 60 degrees off forward, along is 0.5 and a z of 10 needs 20 units.
Vec3 Camera::screenToWorldPoint(const Vec3& screen) const {
  Ray ray = screenPointToRay(Vec2(screen));
  Vec3 fwd = transform().forward();
  float along = glm::dot(ray.direction, fwd);
  Vec3 camPos = transform().position();
  // From the camera position so z is the distance in front of it.
  Ray fromEye{camPos, ray.direction};
  return fromEye.point(along > 1e-6f ? screen.z / along : screen.z);
}

// Mesh holders ---------------------------------------------------------------

std::shared_ptr<Mesh> MeshFilter::sharedMesh() const { return mesh.isSet() ? Mesh::get(mesh.path) : nullptr; }

// Slots store only a MaterialRef, so held_ is what makes this renderer a co-owner of its
// "builtin:Material/" materials. Other paths are ignored. Old entries are dropped only when a new
// one is added, so callers write the slots first.
void MeshRenderer::hold(const std::shared_ptr<Material>& m) const {
  if (!m || !m->path().starts_with("builtin:Material/")) return;
  for (auto& h : held_)
    if (h == m) return;
  held_.push_back(m);
  // Forget copies no slot names any more.
  std::erase_if(held_, [&](const std::shared_ptr<Material>& h) {
    return std::none_of(materials.begin(), materials.end(),
                        [&](const MaterialRef& r) { return r.path == h->path(); }) &&
           h != m;
  });
}

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
  return materials.empty() ? nullptr : Material::get(materials[0]);
}

void MeshRenderer::setSharedMaterial(const std::shared_ptr<Material>& m) {
  if (materials.empty()) materials.resize(1);
  materials[0] = m ? m->ref() : MaterialRef{};
  hold(m);
}

// Gives this renderer its own copy of slot 0, so changing it leaves other users of the shared
// material alone. The first call copies and stores it in the slot; later calls find it in held_
// and return the same one. An empty slot starts from the default material.
std::shared_ptr<Material> MeshRenderer::material() {
  auto shared = sharedMaterial();
  if (!shared) shared = Material::load("builtin:Default");
  for (auto& h : held_)
    if (h == shared) return shared;  // already our own copy
  auto inst = Material::instantiate(*shared);
  setSharedMaterial(inst);
  return inst;
}

std::vector<std::shared_ptr<Material>> MeshRenderer::sharedMaterials() const {
  std::vector<std::shared_ptr<Material>> out;
  for (auto& r : materials) out.push_back(Material::get(r));
  return out;
}

void MeshRenderer::setSharedMaterials(const std::vector<std::shared_ptr<Material>>& ms) {
  materials.clear();
  for (auto& m : ms) materials.push_back(m ? m->ref() : MaterialRef{});
  for (auto& m : ms) hold(m);
}

// The same for each slot. A material shared by two slots becomes two separate copies, and null
// slots stay null so the indices still match.
std::vector<std::shared_ptr<Material>> MeshRenderer::instanceMaterials() {
  auto ms = sharedMaterials();
  for (auto& m : ms) {
    bool own = std::any_of(held_.begin(), held_.end(), [&](auto& h) { return h == m; });
    if (m && !own) m = Material::instantiate(*m);
  }
  setSharedMaterials(ms);
  return ms;
}

std::shared_ptr<Mesh> MeshRenderer::drawnMesh() const {
  auto* f = sceneObject().getComponent<MeshFilter>();
  return f ? f->sharedMesh() : nullptr;
}

void MeshRenderer::onEnable() { renderer(*this).addRenderer(this); }
void MeshRenderer::onDisable() {
  if (auto* r = rendererIfAny(*this)) r->removeRenderer(this);
}

std::shared_ptr<Mesh> SkinnedMeshRenderer::drawnMesh() const {
  return sharedMesh.isSet() ? Mesh::get(sharedMesh.path) : nullptr;
}

// Lighting -------------------------------------------------------------------

void Light::onEnable() { renderer(*this).addLight(this); }
void Light::onDisable() {
  if (auto* r = rendererIfAny(*this)) r->removeLight(this);
}

// Copies the fields into the World's render environment. Changing a field afterwards has no effect
// there until this runs again.
void RenderSettings::apply() const {
  RenderEnvironment& e = sceneObject().world().service<Renderer>().environment();
  e.fog = fog;
  e.fogColor = fogColor;
  e.fogMode = fogMode;
  e.fogDensity = fogDensity;
  e.fogStartDistance = fogStartDistance;
  e.fogEndDistance = fogEndDistance;
  e.ambientLight = ambientLight;
  e.skybox = skybox.isSet() ? Material::get(skybox) : nullptr;
}

QualityState& QualitySettings::state() { return currentRenderer().quality(); }
// Not-a-number and infinities count as full scale, since clamp would let not-a-number through.
void QualitySettings::setResolutionScale(float scale) {
  state().resolutionScale = std::clamp(std::isfinite(scale) ? scale : 1.f, 0.25f, 1.f);
}
// A factor of 3 means full resolution: 1.5 gives 0.5, and 0.5 gives 0.167, which is raised to
// 0.25.
void QualitySettings::setResolutionScalingFixedDpiFactor(float factor) { setResolutionScale(factor / 3.f); }
void QualitySettings::setTextureMipLimit(int limit) { state().textureMipLimit = std::clamp(limit, 0, 2); }

// Particles ------------------------------------------------------------------

void ParticleSystem::onEnable() {
  renderer(*this).addParticles(this);
  // playOnAwake acts on the first enable only; enabling again resumes whatever state playing_ had.
  if (playOnAwake && !started_) play();
  started_ = true;
}

void ParticleSystem::onDisable() {
  if (auto* r = rendererIfAny(*this)) r->removeParticles(this);
}

// Restarts the clock and the emission remainder but keeps living particles. wake comes first
// because update() may have put itself to rest.
void ParticleSystem::play() {
  wake(Hook::Update);
  playing_ = true;
  playTime_ = 0;
  emitCarry_ = 0;
  if (burstCount > 0) emit(burstCount);
}

void ParticleSystem::stop(bool clearParticles) {
  playing_ = false;
  if (clearParticles) clear();
}

void ParticleSystem::clear() { particles_.clear(); }

// Also works while stopped, hence its own wake. Stops at maxParticles: with 498 of 500 alive,
// emit(10) adds 2. Positions and velocities are in world space, so particles do not follow the
// object once emitted.
void ParticleSystem::emit(int count) {
  wake(Hook::Update);
  const Transform& t = transform();
  const Vec3 origin = t.position();
  const Quat rot = t.rotation();
  const float cone = glm::radians(std::clamp(coneAngle, 0.f, 180.f));
  for (int i = 0; i < count && int(particles_.size()) < std::max(0, maxParticles); ++i) {
    // One angle serves both the start offset and the direction, so particles spread outward from
    // the disc. The tilt is measured from the object's up, so a coneAngle of 25 opens 50 degrees
    // in total.
    float a = Random::range(0.f, 6.2831853f);
    float tilt = Random::range(0.f, cone);
    float rr = Random::range(0.f, shapeRadius);
    Vec3 dir(std::sin(tilt) * std::cos(a), std::cos(tilt), std::sin(tilt) * std::sin(a));
    Vec3 off(std::cos(a) * rr, 0, std::sin(a) * rr);
    particles_.push_back({origin + rot * off, rot * dir * startSpeed * Random::range(0.7f, 1.f), 0,
                          startLifetime * Random::range(0.8f, 1.f)});
  }
}

void ParticleSystem::update() {
  const float dt = Time::deltaTime();
  const Vec3 g(0, -9.81f * gravityModifier, 0);
  for (auto& p : particles_) {
    // Velocity is updated before position, so gravity already counts in the same frame's move.
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    p.age += dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!playing_) {
    // Nothing to move and nothing to emit until play() or emit(): a gun's muzzle
    // flash waits like this between shots.
    if (particles_.empty()) rest(Hook::Update);
    return;
  }
  playTime_ += dt;
  // The frame that reaches the duration emits nothing more; particles still alive are moved by
  // later updates until they expire.
  if (!looping && playTime_ >= duration) {
    playing_ = false;
    return;
  }
  // Carries the fraction of a particle over to the next frame, so low rates work at high frame
  // rates. At 10 per second and a dt of 0.25, 2.5 emits 2 and keeps 0.5, and the next frame emits
  // 3.
  emitCarry_ += std::max(0.f, emissionRate) * dt;
  int n = int(emitCarry_);
  emitCarry_ -= float(n);
  if (n > 0) emit(n);
}

// Shadows and post effects ----------------------------------------------------

void BlobShadow::onEnable() { renderer(*this).addShadow(this); }
void BlobShadow::onDisable() {
  if (auto* r = rendererIfAny(*this)) r->removeShadow(this);
}
void PostProcessVolume::onEnable() { renderer(*this).addVolume(this); }
void PostProcessVolume::onDisable() {
  if (auto* r = rendererIfAny(*this)) r->removeVolume(this);
}

}  // namespace hv
