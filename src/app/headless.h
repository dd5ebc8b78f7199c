#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace halvane_app {

struct SpawnRequest {
  std::string name;
  bool atPoint = false;
  float x = 0, y = 0, z = 0;
  int count = 1;
};

struct HeadlessOptions {
  std::string scene;
  std::string map;
  std::vector<SpawnRequest> spawns;
  uint64_t steps = 100;
  uint64_t seed = 1;
  int fps = 60;
  bool json = false;
  std::FILE* out = stdout;
};

// "NAME", "NAME@x,y,z" or "NAME*N"; false when it cannot be read.
bool parseSpawn(const std::string& text, SpawnRequest& out);
// Runs the world without window, GL or audio and prints its events to stdout.
int runHeadless(const HeadlessOptions& options);

}  // namespace halvane_app
