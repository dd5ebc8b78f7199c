#include "app/windowed.h"

#include <chrono>
#include <cstdio>

#include "app/frame_log.h"
#include "engine/base/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/input/input_system.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui_system.h"

namespace halvane_app {

int runWindowed(const WindowedOptions& o) {
  hv::Random::seed(o.seed);
  hv::WindowOptions wo;
  wo.width = o.width;
  wo.height = o.height;
  wo.fullscreen = o.fullscreen;
  // A capture run should not wait on the display's refresh.
  wo.vsync = o.frames <= 0;
  auto window = hv::Window::create(wo);
  if (!window) return 1;  // Window::create said why, in one line
  hv::World world;
  // Fixed steps when capturing, so a screenshot of frame N is the same every run.
  if (o.frames > 0)
    world.useVirtualClock(60);
  else
    world.useRealClock();
  // Input pumps the window's events; the interface draws over the renderer's picture.
  world.service<hv::InputSystem>();
  auto& renderer = world.service<hv::Renderer>();
  world.service<hv::UiSystem>();
  if (!world.scenes().loadScene(o.scene)) {
    std::fprintf(stderr, "halvane: cannot load scene %s\n", o.scene.c_str());
    return 1;
  }
  world.time().timeScale = o.timeScale;
  FrameLog frameLog;
  if (!o.frameLog.empty()) frameLog.open(o.frameLog);  // a bad path is one line; the game goes on
  int status = 0;
  for (int frame = 0; o.frames <= 0 || frame < o.frames; ++frame) {
    if (window->shouldClose()) break;
    if (frame == o.frames - 1 && !o.screenshot.empty()) renderer.captureScreenshot(o.screenshot);
    // A frame's time as the player sees it: its updates, drawing and swap.
    const auto start = std::chrono::steady_clock::now();
    world.frame();
    frameLog.add(world.time().frameCount, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
  }
  frameLog.close();
  if (o.frames > 0 && !o.screenshot.empty() && !std::filesystem::exists(o.screenshot)) {
    std::fprintf(stderr, "halvane: screenshot not written: %s\n", o.screenshot.c_str());
    status = 1;
  }
  world.quit();
  return status;
}

}  // namespace halvane_app
