#pragma once
// Where the game keeps its files, its version, and the request to quit.
#include <filesystem>
#include <string>

namespace hv {

// Folders given on the command line; an empty path means "not given".
struct AppPaths {
  std::filesystem::path dataDir, configDir, assetsDir;
};

// Configure once at start-up on the main thread, before other threads ask for
// paths; the path getters may then be called from any thread.
class Application {
 public:
  // Resolves the folders, first found wins:
  //   data:   command line, $HALVANE_DATA_DIR, $XDG_DATA_HOME/halvane,
  //           ~/.local/share/halvane
  //   config: command line, $HALVANE_CONFIG_DIR, $XDG_CONFIG_HOME/halvane,
  //           ~/.config/halvane
  //   assets: command line, $HALVANE_ASSETS_DIR, "assets" beside the executable,
  //           "../assets" from it, the source tree's assets folder.
  // Empty variables count as unset, and so do relative XDG variables (the XDG
  // rule). The data and config folders are created when first asked for; a
  // failure is one error line and the path is still returned. The assets folder
  // is content and is never created. Without configure() the first getter
  // resolves from the environment alone.
  static void configure(const AppPaths& fromCommandLine);

  static const std::filesystem::path& dataPath();
  static const std::filesystem::path& configPath();
  static const std::filesystem::path& assetsPath();
  static const std::filesystem::path& resourcesPath();  // assetsPath()/"resources"

  static std::string version();

  static void quit();
  static bool quitRequested();
  static void resetQuit();  // for tests
};

namespace detail {
// The assets step that depends on where the executable is: "assets" beside it,
// else "../assets", else fallback.
std::filesystem::path findAssetsNear(const std::filesystem::path& exeDir,
                                     const std::filesystem::path& fallback);
}  // namespace detail

}  // namespace hv
