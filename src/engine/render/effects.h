#pragma once
// Particles, blob shadows and the post effects (bloom, chromatic aberration, and
// the temporal anti-aliasing the game offers as motion blur).
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv {

// Simulated on the CPU in update() (so headless runs count particles too), drawn
// as camera-facing soft round quads. Random values come from hv::Random.
class ParticleSystem : public Component {
  HV_CLASS(ParticleSystem, Component)
 public:
  Color startColor{1, 0.8f, 0.4f, 1};
  Color endColor{1, 0.3f, 0.1f, 0};  // colour at the end of a particle's life
  float startSize = 0.5f;
  float endSize = 0.1f;
  float startLifetime = 1.5f;
  float startSpeed = 3;
  float gravityModifier = 0;  // 1: falls at 9.81 units/s²
  float emissionRate = 10;    // per second while playing
  int32_t burstCount = 0;     // emitted at once when play starts
  int32_t maxParticles = 500;
  float coneAngle = 25;  // degrees around the object's up
  float shapeRadius = 0.2f;
  bool looping = true;  // false: emits for `duration` seconds, then stops
  float duration = 5;
  bool playOnAwake = true;
  bool additive = true;  // glowing (fire, sparks) rather than covering (smoke)

  void play();
  void stop(bool clear = false);  // no new particles; the living ones fade out
  void emit(int count);
  void clear();
  bool isPlaying() const { return playing_; }
  int particleCount() const { return int(particles_.size()); }

  struct Particle {
    Vec3 position, velocity;
    float age, lifetime;
  };
  const std::vector<Particle>& particles() const { return particles_; }

  void onEnable() override;
  void onDisable() override;
  void update() override;

  static void reflect(ClassBuilder<ParticleSystem>& c) {
    c.field("startColor", &ParticleSystem::startColor)
        .field("endColor", &ParticleSystem::endColor)
        .field("startSize", &ParticleSystem::startSize)
        .field("endSize", &ParticleSystem::endSize)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("gravityModifier", &ParticleSystem::gravityModifier)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("coneAngle", &ParticleSystem::coneAngle)
        .field("shapeRadius", &ParticleSystem::shapeRadius)
        .field("looping", &ParticleSystem::looping)
        .field("duration", &ParticleSystem::duration)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("additive", &ParticleSystem::additive);
  }

 private:
  std::vector<Particle> particles_;
  bool playing_ = false;
  bool started_ = false;
  float emitCarry_ = 0;
  float playTime_ = 0;
};

// A soft dark disc lying flat at the object's position (place the object just
// above the ground under what casts it).
class BlobShadow : public Component {
  HV_CLASS(BlobShadow, Component)
 public:
  float radius = 1;  // times the object's lossy scale x
  float opacity = 0.55f;
  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<BlobShadow>& c) {
    c.field("radius", &BlobShadow::radius).field("opacity", &BlobShadow::opacity);
  }
};

// Post effects for the whole frame while enabled (the first enabled one counts).
class PostProcessVolume : public Component {
  HV_CLASS(PostProcessVolume, Component)
 public:
  bool bloom = true;
  float bloomIntensity = 1;
  float bloomThreshold = 0.8f;  // brightness above which pixels glow
  bool chromaticAberration = false;
  float chromaticAberrationIntensity = 0.5f;  // 0..1
  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<PostProcessVolume>& c) {
    c.field("bloom", &PostProcessVolume::bloom)
        .field("bloomIntensity", &PostProcessVolume::bloomIntensity)
        .field("bloomThreshold", &PostProcessVolume::bloomThreshold)
        .field("chromaticAberration", &PostProcessVolume::chromaticAberration)
        .field("chromaticAberrationIntensity", &PostProcessVolume::chromaticAberrationIntensity);
  }
};

// On a camera: sub-pixel jitter of the projection each frame and a blend with the
// previous frames. Moving things trail, which the game's settings call motion blur.
class TemporalAntialiasing : public Component {
  HV_CLASS(TemporalAntialiasing, Component)
 public:
  float jitterSpread = 0.75f;  // pixels
  float feedback = 0.88f;      // weight of the history, 0..0.98
  static void reflect(ClassBuilder<TemporalAntialiasing>& c) {
    c.field("jitterSpread", &TemporalAntialiasing::jitterSpread)
        .field("feedback", &TemporalAntialiasing::feedback);
  }
};

}  // namespace hv
