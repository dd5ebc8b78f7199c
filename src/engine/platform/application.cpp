/*
 * Works out the data, config, assets and resources folders from command-line values, environment
 * variables and defaults, and holds the quit flag. All of it sits in one process-wide AppState.
 * Resolution runs under the mutex, from configure() or else from the first getter, and later
 * getters return the cached paths. The quit flag is atomic and needs no lock.
 */
#include "engine/platform/application.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "engine/base/version.h"
#include "engine/platform/files.h"

namespace fs = std::filesystem;

namespace hv {
namespace {

// The getters hand out references to these paths, which outlive the lock. A later configure()
// rewrites the paths in place, so it must not run while another thread uses one.
struct AppState {
  std::mutex mutex;
  bool resolved = false;
  AppPaths flags;
  fs::path data, config, assets, resources;
  bool dataChecked = false, configChecked = false;
  std::atomic<bool> quit{false};
};

AppState& state() {
  static AppState* s = new AppState();  // never destroyed: used by destructors at exit
  return *s;
}

// Unset and empty variables both give an empty path, so callers have one case to test.
fs::path env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? fs::path(v) : fs::path();
}

fs::path home() {
  if (fs::path h = env("HOME"); !h.empty()) return h;
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  // A return of 0 with a null result means the user has no entry. pw_dir points into buf, so it is
  // copied into the returned path before buf goes away.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && pw.pw_dir) return pw.pw_dir;
  return ".";
}

fs::path userFolder(const fs::path& flag, const char* ownVar, const char* xdgVar, const char* homeRelative) {
  if (!flag.empty()) return flag;
  if (fs::path p = env(ownVar); !p.empty()) return p;
  // An empty path is not absolute, so this one test also covers an unset variable. Only the XDG
  // and home folders get "halvane" appended: /x becomes /x/halvane, while a flag or own variable
  // is used as given.
  if (fs::path x = env(xdgVar); x.is_absolute()) return x / "halvane";
  return home() / homeRelative / "halvane";
}

fs::path exeDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // An empty result makes findAssetsNear() go straight to its fallback.
  return ec ? fs::path() : exe.parent_path();
}

// Caller holds the lock.
void resolveLocked(AppState& s) {
  if (s.resolved) return;
  s.data = userFolder(s.flags.dataDir, "HALVANE_DATA_DIR", "XDG_DATA_HOME", ".local/share");
  s.config = userFolder(s.flags.configDir, "HALVANE_CONFIG_DIR", "XDG_CONFIG_HOME", ".config");
  if (!s.flags.assetsDir.empty()) {
    s.assets = s.flags.assetsDir;
  } else if (fs::path p = env("HALVANE_ASSETS_DIR"); !p.empty()) {
    s.assets = p;
  } else {
    s.assets = detail::findAssetsNear(exeDir(), HALVANE_DEFAULT_ASSETS_DIR);
  }
  s.resources = s.assets / "resources";
  // The paths may have changed, so the getters must try to create the folders again.
  s.dataChecked = s.configChecked = false;
  s.resolved = true;
}

const fs::path& userPath(fs::path AppState::*member, bool AppState::*checked) {
  AppState& s = state();
  std::lock_guard lock(s.mutex);
  resolveLocked(s);
  if (!(s.*checked)) {
    s.*checked = true;  // one attempt per configuration: one error line at most
    files::createDirectory(s.*member);
  }
  return s.*member;
}

}  // namespace

namespace detail {
fs::path findAssetsNear(const fs::path& exeDir, const fs::path& fallback) {
  if (!exeDir.empty()) {
    std::error_code ec;
    for (fs::path candidate : {exeDir / "assets", exeDir / ".." / "assets"}) {
      // The folder is tested first and tidied afterwards: /opt/game/bin/../assets is returned as
      // /opt/game/assets.
      if (fs::is_directory(candidate, ec)) return candidate.lexically_normal();
    }
  }
  return fallback;
}
}  // namespace detail

void Application::configure(const AppPaths& fromCommandLine) {
  AppState& s = state();
  std::lock_guard lock(s.mutex);
  s.flags = fromCommandLine;
  s.resolved = false;
  resolveLocked(s);
}

const fs::path& Application::dataPath() { return userPath(&AppState::data, &AppState::dataChecked); }

const fs::path& Application::configPath() { return userPath(&AppState::config, &AppState::configChecked); }

const fs::path& Application::assetsPath() {
  AppState& s = state();
  std::lock_guard lock(s.mutex);
  resolveLocked(s);
  return s.assets;
}

const fs::path& Application::resourcesPath() {
  AppState& s = state();
  std::lock_guard lock(s.mutex);
  resolveLocked(s);
  return s.resources;
}

std::string Application::version() { return HALVANE_VERSION_STRING; }

void Application::quit() { state().quit = true; }
bool Application::quitRequested() { return state().quit; }
void Application::resetQuit() { state().quit = false; }

}  // namespace hv
