#pragma once
// The windowed game: opens the window, loads a scene and runs on the real clock
// until the window closes; or renders a fixed number of frames, saves a
// screenshot and exits (for checks and catalogue pictures).
#include <cstdint>
#include <string>

namespace halvane_app {

struct WindowedOptions {
  std::string scene = "showcase";
  std::string screenshot;  // PNG written after `frames` frames; empty: none
  int frames = 0;          // 0: run until the window closes
  int width = 1280, height = 720;
  bool fullscreen = false;
  uint64_t seed = 1;
  double timeScale = 1;  // the speed the game starts at
  std::string frameLog;  // each frame's time written here at exit; empty: none
};

// 0 on success; 1 when there is no display (one line says so) or the scene or
// screenshot fails.
int runWindowed(const WindowedOptions& options);

}  // namespace halvane_app
