#pragma once
// The windowed game: opens the window, loads a scene and runs on the real clock
// until the window closes; or renders a fixed number of frames, saves a
// screenshot and exits (for checks and catalogue pictures).
#include <cstdint>
#include <string>
#include <vector>

#include "app/headless.h"

namespace halvane_app {

// A scripted step of a windowed run (screenshots of a given state): a finger's tap
// at window pixels from the top left, a drag from there to (toX, toY), or a press
// of the interface button whose object has that name.
struct WindowedAction {
  bool tap = false;
  bool drag = false;
  float x = 0, y = 0, toX = 0, toY = 0;
  std::string button;
};

struct WindowedOptions {
  std::string scene = "showcase";
  std::string screenshot;  // PNG written after `frames` frames; empty: none
  int frames = 0;          // 0: run until the window closes
  int width = 1280, height = 720;
  bool fullscreen = false;
  uint64_t seed = 1;
  std::vector<SpawnRequest> spawns;  // spawned once the scene is loaded
  // Taken in order, one every kActionFrames frames from frame kActionFrames on.
  std::vector<WindowedAction> actions;
  static constexpr int kActionFrames = 15;
  double timeScale = 1;  // the speed the game starts at
  std::string frameLog;  // each frame's time written here at exit; empty: none
};

// 0 on success; 1 when there is no display (one line says so) or the scene or
// screenshot fails.
int runWindowed(const WindowedOptions& options);

}  // namespace halvane_app
