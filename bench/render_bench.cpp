// Frame time of the renderer, off-screen at 1280x720, for N simple figures of
// eight primitives each (body, head, arms, legs, hat, blob shadow), lit, fogged,
// with bloom on.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/lighting.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"

namespace {

// Hangs one mesh under the parent. The mesh name does double duty, as the object's name and, after
// the prefix, as the mesh path: "Cube" becomes "builtin:Cube". Position and scale are local, so
// they are relative to the figure.
void addPart(hv::World& w, hv::SceneObject* parent, const char* mesh, hv::Vec3 pos, hv::Vec3 scale,
             const std::shared_ptr<hv::Material>& mat) {
  hv::SceneObject* o = w.createObject(mesh);
  o->transform().setParent(&parent->transform(), false);
  o->transform().setLocalPosition(pos);
  o->transform().setLocalScale(scale);
  o->addComponent<hv::MeshFilter>()->mesh.path = std::string("builtin:") + mesh;
  o->addComponent<hv::MeshRenderer>()->setSharedMaterial(mat);
}

void BM_RenderFigures(benchmark::State& state) {
  // Set before the window is created because SDL reads the driver name when its video starts. The
  // final 0 keeps a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  hv::WindowOptions wo;
  // With vsync on, the loop could measure the display's refresh interval instead of the work.
  wo.vsync = false;
  auto window = hv::Window::create(wo);
  if (!window) {
    state.SkipWithError("no GL context");
    return;
  }
  {
    hv::World world;
    world.useVirtualClock(60);
    auto& renderer = world.service<hv::Renderer>();
    hv::SceneObject* cam = world.createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<hv::Camera>();
    cam->addComponent<hv::PostProcessVolume>();
    hv::SceneObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({50, -30, 0});
    sun->addComponent<hv::Light>();
    auto& env = renderer.environment();
    env.fog = true;
    auto orange = hv::Material::create(hv::ShaderKind::Lit, hv::Color(0.95f, 0.5f, 0.15f));
    auto skin = hv::Material::create(hv::ShaderKind::Lit, hv::Color(0.9f, 0.75f, 0.6f));
    auto dark = hv::Material::create(hv::ShaderKind::Lit, hv::Color(0.2f, 0.2f, 0.25f));
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
      hv::SceneObject* f = world.createObject("Figure");
      // Rows of 25 figures, 4 apart in x; each row is 3 further in z, and the heights repeat every
      // four rows. Figure 130 is column 5 of row 5: x = -30, y = -8 + 1 * 2 = -6, z = 55.
      f->transform().setPosition(
          {float(i % 25) * 4 - 50, -8 + float(i / 25 % 4) * 2, 40 + float(i / 25) * 3});
      addPart(world, f, "Capsule", {0, 4, 0}, {2, 2, 1.5f}, orange);
      addPart(world, f, "Sphere", {0, 7.5f, 0}, {1.6f, 1.6f, 1.6f}, skin);
      addPart(world, f, "Cylinder", {-1.3f, 4, 0}, {0.5f, 1.5f, 0.5f}, orange);
      addPart(world, f, "Cylinder", {1.3f, 4, 0}, {0.5f, 1.5f, 0.5f}, orange);
      addPart(world, f, "Cube", {-0.5f, 1, 0}, {0.7f, 2, 0.7f}, dark);
      addPart(world, f, "Cube", {0.5f, 1, 0}, {0.7f, 2, 0.7f}, dark);
      addPart(world, f, "Cone", {0, 8.8f, 0}, {1.4f, 1, 1.4f}, dark);
      f->addComponent<hv::BlobShadow>()->radius = 1.5f;
    }
    // Untimed frames, so that work done only on first use stays out of the measurement.
    for (int i = 0; i < 3; ++i) world.frame();
    for (auto _ : state) world.frame();
    state.counters["drawCalls"] = renderer.stats().drawCalls;
  }
}
// Wall time is reported, so time the thread spends waiting counts too.
BENCHMARK(BM_RenderFigures)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
