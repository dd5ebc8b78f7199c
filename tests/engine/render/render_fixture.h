/*
 * Gives each rendering test a fresh 160 by 120 window, a world, and helpers to build a scene, draw
 * it and read its colours back. A test adds a camera and shapes, calls frame() to advance the
 * world once and copy the picture, then samples it with pixel() and judges it with distance() or
 * difference(). The renderer belongs to the world and draws into the window, so the window is made
 * first and released last.
 */
#pragma once
// A small off-screen window and a World whose renderer draws into it.
#include <gtest/gtest.h>

#include <memory>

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

namespace rtest {

struct Rgb {
  int r, g, b;
};

inline Rgb pixel(const hv::Image& img, int x, int y) {  // y from the top
  // Four bytes per pixel: in a 160-wide image (3, 2) starts at byte (2 * 160 + 3) * 4 = 1292. x
  // and y must lie inside the image.
  const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

inline int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Sum of absolute channel differences over the whole picture.
inline long difference(const hv::Image& a, const hv::Image& b) {
  long d = 0;
  // Alpha counts too, and pictures of unequal size are compared only over their shared leading
  // bytes.
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
    d += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return d;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hv::WindowOptions o;
    o.width = 160;
    o.height = 120;
    o.vsync = false;
    window = hv::Window::create(o);
    ASSERT_NE(window, nullptr) << "needs SDL_VIDEODRIVER=offscreen (set by ctest)";
    world = std::make_unique<hv::World>();
    world->useVirtualClock(60);
    renderer = &world->service<hv::Renderer>();
  }
  void TearDown() override {
    world.reset();
    window.reset();
  }

  hv::Camera* camera(hv::Vec3 pos = {0, 0, 0}, const char* name = "Camera") {
    hv::SceneObject* o = world->createObject(name);
    o->setTag("MainCamera");
    o->transform().setPosition(pos);
    auto* c = o->addComponent<hv::Camera>();
    // Solid black makes every pixel that nothing drew on read {0, 0, 0}, which the tests rely on.
    c->clearFlags = hv::CameraClearFlags::SolidColor;
    c->backgroundColor = hv::Color(0, 0, 0);
    return c;
  }

  hv::SceneObject* shape(const char* mesh, hv::Vec3 pos, hv::Color color,
                         hv::ShaderKind kind = hv::ShaderKind::Unlit, float scale = 1) {
    hv::SceneObject* o = world->createObject(mesh);
    o->transform().setPosition(pos);
    o->transform().setLocalScale(hv::Vec3(scale));
    o->addComponent<hv::MeshFilter>()->mesh.path = std::string("builtin:") + mesh;
    o->addComponent<hv::MeshRenderer>()->setSharedMaterial(hv::Material::create(kind, color));
    return o;
  }

  hv::Image frame() {
    world->frame();
    auto img = renderer->readPixels();
    // A failed read marks the test as failed but lets it go on with an empty image.
    EXPECT_TRUE(img.has_value());
    return img ? *img : hv::Image{};
  }

  std::unique_ptr<hv::Window> window;
  std::unique_ptr<hv::World> world;
  hv::Renderer* renderer = nullptr;
};

}  // namespace rtest
