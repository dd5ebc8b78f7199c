// Halvane: the windowed game and the headless runner.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "app/flags.h"
#include "app/headless.h"
#include "app/pictures.h"
#include "app/soak.h"
#include "app/windowed.h"
#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/platform/display.h"
#include "engine/platform/large_pages.h"

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a bad argument, so
// error text stays out of output that a script reads. The text goes through fputs, so a percent
// sign in it would print as it stands.
void usage(std::FILE* out) {
  std::fputs(
      "usage: halvane [--headless] [options]\n"
      "  --headless            run without window, GL or audio; print events\n"
      "  --soak                play the gameplay scene headless as a seeded random player,\n"
      "                        checking the world as it goes (--map, default Lab; --steps,\n"
      "                        default 100000; --seed); one line on a fault or at the end\n"
      "  --keep-going          soak: after a failed check, print it and play on\n"
      "  --scene NAME          scene to load (assets/scenes/NAME.scene.json)\n"
      "  --screenshot FILE     windowed: save a PNG after --frames frames, then exit\n"
      "  --frames N            windowed: frames to render (default: until the window closes)\n"
      "  --width W, --height H windowed: window size (default 1280 x 720)\n"
      "  --fullscreen          windowed: fill the screen\n"
      "  --dpi D               windowed: lay the interface out for a screen of D dots per inch\n"
      "                        (also HALVANE_DPI; default: what the display reports, at least 160)\n"
      "  --safe-insets L,T,R,B windowed: pixels kept clear along each edge (also HALVANE_SAFE_INSETS)\n"
      "  --tap X,Y             windowed: a finger's tap at window pixels from the top left\n"
      "  --drag X0,Y0,X1,Y1    windowed: a finger's drag between two such points\n"
      "  --press NAME          windowed: press the visible interface button named NAME\n"
      "                        (taps, drags and presses run in order, one every 15 frames)\n"
      "  --map NAME            map to load\n"
      "  --spawn WHAT          NAME@x,y,z | NAME (at a spawn marker) | NAME*N; repeatable\n"
      "                        (windowed too: spawned once the scene is loaded)\n"
      "  --steps N             physics steps to run (default 100)\n"
      "  --seed S              random seed (default 1)\n"
      "  --fps F               frame rate of the headless clock (default 60)\n"
      "  --time-scale X        game speed, above 0 and at most 4 (default 1)\n"
      "  --frame-log FILE      windowed: each frame's time in ms, one line a frame, written at exit\n"
      "  --json                one JSON object per line\n"
      "  --profile             headless: time every hook and system, a table on stderr\n"
      "  --data-dir DIR        persistent data folder\n"
      "  --config-dir DIR      settings folder\n"
      "  --assets-dir DIR      content folder\n"
      "  --catalogue-pictures  render every catalogue template of --scene (default Gameplay)\n"
      "                        into a picture, then exit\n"
      "  --templates P,P       catalogue pictures: these template paths instead of the scene's\n"
      "  --out DIR             catalogue pictures: folder (default assets/resources/SpawnListPictures)\n"
      "  --size N              catalogue pictures: N x N pixels (default 256)\n"
      "  --version             print the version\n",
      out);
}

// Reads a numeric flag's value; on a bad one prints the line naming the flag
// and the value, then the usage, and says false.
template <typename T>
bool number(const char* flag, const char* text, T& out, T lo = std::numeric_limits<T>::min(),
            T hi = std::numeric_limits<T>::max()) {
  // An empty string from readWholeNumber means the value was read. The default bounds suit integer
  // types, where numeric_limits min is the lowest value; for a floating type it would be the
  // smallest positive one.
  std::string error = halvane_app::readWholeNumber(flag, text, out, lo, hi);
  if (error.empty()) return true;
  std::fprintf(stderr, "halvane: %s\n", error.c_str());
  usage(stderr);
  return false;
}

}  // namespace

// Reads the whole command line first and picks the mode afterwards, so mode flags may stand before
// or after the options they use. When several modes are given, soak wins over catalogue pictures,
// and pictures over headless; with none of them the windowed game runs. An argument that cannot be
// read ends the program with status 2, otherwise the status is the chosen mode's own.
int main(int argc, char** argv) {
  // Runs ahead of the option structs and strings below, so their allocations come after the heap
  // has been set up.
  hv::useLargePagesForHeap();
  halvane_app::HeadlessOptions opt;
  halvane_app::WindowedOptions win;
  hv::AppPaths paths;
  bool headless = false;
  bool soak = false;
  // Kept apart from opt.steps because the headless default of 100 looks the same as a typed 100,
  // and a soak has its own default.
  bool stepsGiven = false;
  bool keepGoing = false;
  bool pictures = false;
  halvane_app::PictureOptions pic;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it again as a flag.
    // Whatever follows is taken, even text starting with dashes: "--map --json" asks for a map
    // named "--json". The pointer is into argv and stays valid for the whole of main.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "halvane: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--headless") {
      headless = true;
    } else if (a == "--soak") {
      soak = true;
    } else if (a == "--keep-going") {
      keepGoing = true;
    } else if (a == "--scene") {
      opt.scene = value("--scene");
    } else if (a == "--screenshot") {
      win.screenshot = value("--screenshot");
    } else if (a == "--frames") {
      // Zero is accepted and counts as no number given: the screenshot default further down tests
      // for it.
      if (!number("--frames", value("--frames"), win.frames, 0)) return 2;
    } else if (a == "--width") {
      if (!number("--width", value("--width"), win.width, 16, 16384)) return 2;
    } else if (a == "--height") {
      if (!number("--height", value("--height"), win.height, 16, 16384)) return 2;
    } else if (a == "--dpi" || a == "--safe-insets") {
      const char* v = value(a.c_str());
      // Both take effect at once rather than through WindowedOptions, and both answer with an
      // empty string on success.
      const std::string error = a == "--dpi" ? hv::Display::forceDpi(v) : hv::Display::forceSafeInsets(v);
      if (!error.empty()) {
        std::fprintf(stderr, "halvane: %s\n", error.c_str());
        usage(stderr);
        return 2;
      }
    } else if (a == "--tap" || a == "--drag") {
      const char* v = value(a.c_str());
      halvane_app::WindowedAction act;
      const bool tap = a == "--tap";
      act.tap = tap;
      act.drag = !tap;
      // X,Y for a tap; X0,Y0,X1,Y1 for a drag.
      float xy[4] = {0, 0, 0, 0};
      const int want = tap ? 2 : 4;
      const char* at = v;
      bool ok = true;
      // Each number must end exactly at its separator: a comma between numbers, the end of the
      // text after the last. For the tap "640,360" the first round stops at the comma and the
      // second at the terminator; "640,360,5" fails because the second number ends at a comma.
      for (int k = 0; k < want && ok; ++k) {
        char* end = nullptr;
        xy[k] = std::strtof(at, &end);
        ok = end != at && std::isfinite(xy[k]) && xy[k] >= 0 && xy[k] <= 16384 &&
             (k + 1 < want ? *end == ',' : *end == '\0');
        // After the last number this points past the terminator, which is harmless because the
        // loop ends before reading it.
        at = end + 1;
      }
      if (!ok) {
        std::fprintf(stderr, "halvane: %s: not %s window pixels from 0 to 16384: \"%s\"\n", a.c_str(),
                     tap ? "X,Y" : "X0,Y0,X1,Y1", v);
        usage(stderr);
        return 2;
      }
      act.x = xy[0];
      act.y = xy[1];
      // A tap reads two numbers, so its end point keeps the zeros xy started with.
      act.toX = xy[2];
      act.toY = xy[3];
      // Taps, drags and presses share this one list, which keeps them in command line order.
      win.actions.push_back(act);
    } else if (a == "--press") {
      halvane_app::WindowedAction act;
      act.button = value("--press");
      win.actions.push_back(act);
    } else if (a == "--fullscreen") {
      win.fullscreen = true;
    } else if (a == "--map") {
      opt.map = value("--map");
    } else if (a == "--spawn") {
      halvane_app::SpawnRequest s;
      const char* v = value("--spawn");
      // An '@' is looked for before a '*', so a request has either a point or a count: "Crate*3"
      // gives the name Crate and count 3, while "Crate*3@0,1,0" gives the name "Crate*3" at one
      // point.
      if (!halvane_app::parseSpawn(v, s)) {
        std::fprintf(
            stderr,
            "halvane: cannot read --spawn %s (NAME, NAME@x,y,z with finite x,y,z within +-1e6, or NAME*N)\n",
            v);
        return 2;
      }
      opt.spawns.push_back(s);
    } else if (a == "--steps") {
      if (!number("--steps", value("--steps"), opt.steps)) return 2;
      stepsGiven = true;
    } else if (a == "--seed") {
      if (!number("--seed", value("--seed"), opt.seed)) return 2;
    } else if (a == "--fps") {
      if (!number("--fps", value("--fps"), opt.fps, 1, 10000)) return 2;
    } else if (a == "--time-scale") {
      const char* v = value("--time-scale");
      if (std::string e = halvane_app::readRealAbove("--time-scale", v, opt.timeScale, 0, 4); !e.empty()) {
        std::fprintf(stderr, "halvane: %s\n", e.c_str());
        usage(stderr);
        return 2;
      }
    } else if (a == "--frame-log") {
      win.frameLog = value("--frame-log");
    } else if (a == "--json") {
      opt.json = true;
    } else if (a == "--profile") {
      opt.profile = true;
    } else if (a == "--data-dir") {
      paths.dataDir = value("--data-dir");
    } else if (a == "--config-dir") {
      paths.configDir = value("--config-dir");
    } else if (a == "--assets-dir") {
      paths.assetsDir = value("--assets-dir");
    } else if (a == "--catalogue-pictures") {
      pictures = true;
    } else if (a == "--templates") {
      std::string list = value("--templates");
      // Splits at commas and skips empty pieces. "a,,b" pushes a, finds nothing between positions
      // 2 and 2, pushes b, then start becomes 5, past the size of 4, and the loop ends. If no path
      // is left, the scene's catalogue is used.
      for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) pic.templates.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (a == "--out") {
      pic.outDir = value("--out");
    } else if (a == "--size") {
      if (!number("--size", value("--size"), pic.size, halvane_app::kMinPictureSize,
                  halvane_app::kMaxPictureSize))
        return 2;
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
  // Must come before dataPath is asked for below, so that the folders given on the command line
  // count.
  hv::Application::configure(paths);
  // A soak writes no log file: in a million steps the info lines alone would
  // fill one by the hundred megabytes.
  if (soak) {
    halvane_app::SoakOptions so;
    // Map and steps are copied when given, so that the defaults of SoakOptions stand otherwise.
    if (!opt.map.empty()) so.map = opt.map;
    if (stepsGiven) so.steps = opt.steps;
    so.seed = opt.seed;
    so.fps = opt.fps;
    so.keepGoing = keepGoing;
    // Depends on the final step count, so it follows the lines above: 200000 steps or more give
    // 50000, fewer give 0.
    so.progressEvery = so.steps >= 200000 ? 50000 : 0;
    return halvane_app::runSoak(so);
  }
  hv::Log::setFile(hv::Application::dataPath() / "halvane.log");
  if (pictures) {
    // Left alone when no scene was named, which keeps the default scene of PictureOptions.
    if (!opt.scene.empty()) pic.scene = opt.scene;
    return halvane_app::runCataloguePictures(pic);
  }
  if (!headless) {
    if (!opt.scene.empty()) win.scene = opt.scene;
    win.seed = opt.seed;
    win.spawns = opt.spawns;
    win.timeScale = opt.timeScale;
    // A screenshot is taken after a number of frames, so without one a single frame is rendered.
    if (!win.screenshot.empty() && win.frames == 0) win.frames = 1;
    return halvane_app::runWindowed(win);
  }
  // The process ends as soon as runHeadless returns, so nothing needs the world's memory
  // afterwards. A caller that carries on should keep the default, which destroys the world on
  // return.
  opt.leaveWorldAtExit = true;
  // Gives 1 when the scene does not load or a spawn name has no usable template, and 0 after a
  // finished run.
  return halvane_app::runHeadless(opt);
}
