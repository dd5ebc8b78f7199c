#include "app/windowed.h"

#include <chrono>
#include <cstdio>

#include "app/frame_log.h"
#include "engine/base/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/input/input_system.h"
#include "engine/platform/display.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace halvane_app {

namespace {

void act(hv::World& world, const WindowedAction& a) {
  if (a.tap) {
    // Held for three frames, then lifted: a tap that does not move.
    const hv::Vec2 screen = world.service<hv::UiSystem>().screenSize();
    const hv::ScriptedFrame down{{{0, hv::Vec2(a.x, screen.y - a.y)}}, {}, {}, {}};
    world.service<hv::InputSystem>().script({down, down, down, hv::ScriptedFrame{}});
    return;
  }
  if (a.drag) {
    // Down, ten frames of even steps, a frame held at the end, lifted.
    const hv::Vec2 screen = world.service<hv::UiSystem>().screenSize();
    const hv::Vec2 from(a.x, screen.y - a.y), to(a.toX, screen.y - a.toY);
    std::vector<hv::ScriptedFrame> frames;
    for (int i = 0; i <= 10; ++i)
      frames.push_back({{{0, from + (to - from) * (static_cast<float>(i) / 10)}}, {}, {}, {}});
    frames.push_back(frames.back());
    frames.push_back(hv::ScriptedFrame{});
    world.service<hv::InputSystem>().script(frames);
    return;
  }
  for (hv::ui::Button* b : world.findObjectsOfType<hv::ui::Button>())
    if (b->sceneObject().name() == a.button && b->isActiveAndEnabled()) {
      b->onClick.invoke();
      return;
    }
  hv::Log::warning("--press: no visible button named \"" + a.button + "\"");
}

}  // namespace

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
  auto& ui = world.service<hv::UiSystem>();
  // Looked up once: a bad HALVANE_DPI is one warning line.
  const float reported = window->reportedDpi();
  const float dpi = hv::Display::dpi(reported);
  ui.setPixelsPerDp(dpi / hv::Display::kBaselineDpi);
  ui.setSafeInsets(hv::Display::safeInsets());
  hv::Log::info("Display: " + std::to_string(window->width()) + "x" + std::to_string(window->height()) +
                " pixels, " + std::to_string(static_cast<int>(dpi)) + " dpi (" +
                (reported > 0 ? std::to_string(static_cast<int>(reported)) + " reported" : "none reported") +
                ")");
  if (!world.scenes().loadScene(o.scene)) {
    std::fprintf(stderr, "halvane: cannot load scene %s\n", o.scene.c_str());
    return 1;
  }
  if (!halvane_app::spawnAll(world, o.spawns)) return 1;
  world.time().timeScale = o.timeScale;
  FrameLog frameLog;
  if (!o.frameLog.empty()) frameLog.open(o.frameLog);  // a bad path is one line; the game goes on
  int status = 0;
  size_t nextAction = 0;
  for (int frame = 0; o.frames <= 0 || frame < o.frames; ++frame) {
    if (window->shouldClose()) break;
    if (nextAction < o.actions.size() && frame >= WindowedOptions::kActionFrames &&
        frame % WindowedOptions::kActionFrames == 0)
      act(world, o.actions[nextAction++]);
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
