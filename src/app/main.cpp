// Halvane: the windowed game and the headless runner.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/headless.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"

namespace {

void usage(std::FILE* out) {
  std::fputs(
      "usage: halvane [--headless] [options]\n"
      "  --headless            run without window, GL or audio; print events\n"
      "  --scene NAME          scene to load (assets/scenes/NAME.scene.json)\n"
      "  --map NAME            map to load\n"
      "  --spawn WHAT          NAME@x,y,z | NAME (at a spawn marker) | NAME*N; repeatable\n"
      "  --steps N             physics steps to run (default 100)\n"
      "  --seed S              random seed (default 1)\n"
      "  --fps F               frame rate of the headless clock (default 60)\n"
      "  --json                one JSON object per line\n"
      "  --data-dir DIR        persistent data folder\n"
      "  --config-dir DIR      settings folder\n"
      "  --assets-dir DIR      content folder\n"
      "  --version             print the version\n",
      out);
}

template <typename T>
bool number(const char* s, T& out) {
  auto r = std::from_chars(s, s + std::strlen(s), out);
  return r.ec == std::errc() && *r.ptr == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  halvane_app::HeadlessOptions opt;
  hv::AppPaths paths;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "halvane: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--headless") {
      headless = true;
    } else if (a == "--scene") {
      opt.scene = value("--scene");
    } else if (a == "--map") {
      opt.map = value("--map");
    } else if (a == "--spawn") {
      halvane_app::SpawnRequest s;
      const char* v = value("--spawn");
      if (!halvane_app::parseSpawn(v, s)) {
        std::fprintf(stderr, "halvane: cannot read --spawn %s (NAME, NAME@x,y,z or NAME*N)\n", v);
        return 2;
      }
      opt.spawns.push_back(s);
    } else if (a == "--steps") {
      if (!number(value("--steps"), opt.steps)) return usage(stderr), 2;
    } else if (a == "--seed") {
      if (!number(value("--seed"), opt.seed)) return usage(stderr), 2;
    } else if (a == "--fps") {
      if (!number(value("--fps"), opt.fps) || opt.fps < 1 || opt.fps > 10000) return usage(stderr), 2;
    } else if (a == "--json") {
      opt.json = true;
    } else if (a == "--data-dir") {
      paths.dataDir = value("--data-dir");
    } else if (a == "--config-dir") {
      paths.configDir = value("--config-dir");
    } else if (a == "--assets-dir") {
      paths.assetsDir = value("--assets-dir");
    } else if (a == "--version") {
      std::printf("Halvane %s\n", hv::Application::version().c_str());
      return 0;
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "halvane: unknown argument %s\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }
  hv::Application::configure(paths);
  hv::Log::setFile(hv::Application::dataPath() / "halvane.log");
  if (!headless) {
    hv::Log::info("The game window comes with the presentation layer; running the headless demo.");
    opt.steps = opt.steps == 100 ? 300 : opt.steps;
  }
  return halvane_app::runHeadless(opt);
}
