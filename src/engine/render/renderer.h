#pragma once
// The renderer: a World service (world.service<Renderer>()) that draws every
// enabled camera each frame into an off-screen target at the render resolution,
// runs the post effects into the window, then the overlays (the interface), and
// at the end of the frame keeps a copy of the finished picture, writes any
// requested screenshot and swaps.
//
// Without a GL context (headless runs, most tests) components still register and
// can be copied, but nothing draws and nothing is logged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/platform/image.h"
#include "engine/render/lighting.h"
#include "engine/render/quality_settings.h"

namespace hv {

class World;
class Camera;
class Light;
class MeshRenderer;
class SkinnedMeshRenderer;
class ParticleSystem;
class BlobShadow;
class Window;
class PostProcessVolume;

struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;
  int particles = 0;
  int renderWidth = 0, renderHeight = 0;  // the off-screen target, after the resolution factor
};

class Renderer : public EngineSystem {
 public:
  explicit Renderer(World& world);
  ~Renderer() override;

  int order() const override { return 100; }
  void render() override;
  void endFrame() override;
  void shutdown() override;

  // A GL context exists (a Window was made) and the renderer's GL objects are ready.
  bool hasContext() const;

  // Overlays run after the post effects, lowest order first (equal: first added
  // first). When one is called: the default framebuffer is bound, the viewport is
  // the full window, depth test, face culling, blending and scissor are off,
  // program 0, vertex array 0 and texture unit 0 active. An overlay may leave any
  // state behind: the renderer sets what it needs at the start of every pass.
  int addOverlay(int order, std::function<void()> draw);
  void removeOverlay(int id);

  // Window size in pixels; 1920x1080 when there is no window.
  Vec2 screenSize() const;
  // Size of the off-screen scene target: screenSize() times the quality settings'
  // resolution factor.
  Vec2 renderSize() const;

  // Written at the end of this frame, after the overlays, as PNG (replaced
  // atomically). Without a GL context: one warning line and nothing is written.
  void captureScreenshot(std::filesystem::path file);
  // The last finished frame (rows top to bottom); nullopt before the first frame
  // or without a GL context.
  std::optional<Image> readPixels();

  const RenderStats& stats() const { return stats_; }
  RenderEnvironment& environment() { return environment_; }
  QualityState& quality() { return quality_; }

  // Registration, from the components' onEnable / onDisable.
  void addCamera(Camera* c);
  void removeCamera(Camera* c);
  void addLight(Light* l);
  void removeLight(Light* l);
  void addRenderer(MeshRenderer* r);
  void removeRenderer(MeshRenderer* r);
  void addParticles(ParticleSystem* p);
  void removeParticles(ParticleSystem* p);
  void addShadow(BlobShadow* s);
  void removeShadow(BlobShadow* s);
  void addVolume(PostProcessVolume* v);
  void removeVolume(PostProcessVolume* v);

  // Enabled cameras in draw order (depth, then registration order).
  std::vector<Camera*> camerasInOrder() const;

  struct Impl;

 private:
  World& world_;
  std::unique_ptr<Impl> impl_;
  RenderStats stats_;
  RenderEnvironment environment_;
  QualityState quality_;
};

}  // namespace hv
