/*
 * Checks how Application chooses the data, config, assets and resources folders from command-line
 * values, environment variables and built-in defaults. The choice lives in static state:
 * configure() takes the command-line paths and the path getters answer from them, so each fixture
 * test that reads a path sets its variables first, then calls configure(), then asks. Data and
 * config folders appear on disk when asked for, while content folders are left uncreated. The last
 * test calls the assets search directly with a folder standing in for the executable's.
 */
#include "engine/platform/application.h"

#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using hv::Application;
using hv::AppPaths;
using hvtest::ScopedEnv;

namespace {

// Settings made through the static configure() would outlive a test, so the destructor resets
// them. root is a member and is destroyed after the destructor body, so the temporary folder still
// exists during that reset.
class AppFolders : public ::testing::Test {
 protected:
  // Runs after the tests' ScopedEnv guards have restored the environment.
  ~AppFolders() override { Application::configure({}); }
  hvtest::TempDir root;
};

TEST_F(AppFolders, CommandLineBeatsEnvironmentBeatsXdgBeatsHome) {
  enum class Want { Flag, Own, Xdg, Home };
  struct Case {
    const char* name;
    bool flag;
    std::optional<std::string> own, xdg;
    Want want;
  };
  const std::string env = "env", xdg = (root / "xdg").string();
  const Case cases[] = {
      {"everything given", true, env, xdg, Want::Flag},
      {"no flag", false, env, xdg, Want::Own},
      {"own variable empty", false, "", xdg, Want::Xdg},
      {"only XDG", false, std::nullopt, xdg, Want::Xdg},
      {"relative XDG is ignored", false, std::nullopt, "relative/xdg", Want::Home},
      {"nothing", false, std::nullopt, std::nullopt, Want::Home},
  };
  ScopedEnv home("HOME", (root / "home").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per row keeps the flag and own-variable paths distinct, so an earlier row cannot
    // have created them.
    const fs::path base = root / c.name;
    // An absent value stays absent and an empty one stays empty; "env" with "-data" becomes
    // base/"env-data", an absolute path.
    auto own = [&](const char* kind) {
      return c.own && !c.own->empty() ? std::optional((base / (*c.own + kind)).string()) : c.own;
    };
    ScopedEnv ownData("HALVANE_DATA_DIR", own("-data"));
    ScopedEnv ownConfig("HALVANE_CONFIG_DIR", own("-config"));
    ScopedEnv xdgData("XDG_DATA_HOME", c.xdg ? std::optional(*c.xdg + "/data") : std::nullopt);
    ScopedEnv xdgConfig("XDG_CONFIG_HOME", c.xdg ? std::optional(*c.xdg + "/config") : std::nullopt);
    AppPaths flags;
    if (c.flag) flags = {base / "flag-data", base / "flag-config", {}};

    fs::path data, config;
    switch (c.want) {
      case Want::Flag:
        data = flags.dataDir;
        config = flags.configDir;
        break;
      case Want::Own:
        // Dereferencing is valid because the row that wants Own has a non-empty own value.
        data = *own("-data");
        config = *own("-config");
        break;
      case Want::Xdg:
        data = fs::path(*c.xdg) / "data" / "halvane";
        config = fs::path(*c.xdg) / "config" / "halvane";
        break;
      case Want::Home:
        data = root / "home" / ".local" / "share" / "halvane";
        config = root / "home" / ".config" / "halvane";
        break;
    }
    // Several rows share the XDG and home folders. Without this, "only XDG" would find the data
    // folder that "own variable empty" had created, and the check below would fail.
    fs::remove_all(root / "xdg");
    fs::remove_all(root / "home");

    Application::configure(flags);
    // Must come before dataPath(), which creates the folder.
    EXPECT_FALSE(fs::exists(data)) << "created before it was asked for";
    EXPECT_EQ(Application::dataPath(), data);
    EXPECT_EQ(Application::configPath(), config);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(fs::is_directory(config));
  }
}

TEST_F(AppFolders, AFolderThatCannotBeCreatedIsOneErrorLine) {
  hvtest::writeRaw(root / "file", "x");
  // A folder cannot be made beneath the regular file "file", so creation fails. The path is still
  // returned both times, and the second call adds no further error line.
  Application::configure({root / "file" / "data", root / "config", {}});
  hv::LogCapture log;
  EXPECT_EQ(Application::dataPath(), root / "file" / "data");
  EXPECT_EQ(Application::dataPath(), root / "file" / "data");
  EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(AppFolders, AssetsFromCommandLineThenEnvironmentThenBuiltIn) {
  const fs::path flag = root / "flag-assets", env = root / "env-assets";
  {
    // Still set while the flag is tested, so the flag has to win over it; the second configure()
    // then lets it through.
    ScopedEnv e("HALVANE_ASSETS_DIR", env.string());
    Application::configure({{}, {}, flag});
    EXPECT_EQ(Application::assetsPath(), flag);
    EXPECT_EQ(Application::resourcesPath(), flag / "resources");
    EXPECT_FALSE(fs::exists(flag)) << "content folders are never created";

    Application::configure({});
    EXPECT_EQ(Application::assetsPath(), env);
  }
  // Removes any value inherited from the shell, which would otherwise hide the built-in choice.
  ScopedEnv e("HALVANE_ASSETS_DIR", std::nullopt);
  Application::configure({});
  // Nothing named assets sits beside the test program, so the source tree's is used.
  EXPECT_EQ(Application::assetsPath(), fs::path(HALVANE_TEST_ASSETS_DIR));
}

TEST_F(AppFolders, AssetsBesideTheExecutableBeforeTheParentFolder) {
  struct Case {
    const char* name;
    std::vector<const char*> folders, files;
    fs::path expected;  // relative to root; empty = the fallback
  };
  const Case cases[] = {
      {"both", {"bin/assets", "assets"}, {}, "bin/assets"},
      {"parent only", {"assets"}, {}, "assets"},
      {"a file is not a folder", {}, {"bin/assets", "assets"}, ""},
      {"none", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each row, or bin/assets from "both" would also be found in "parent only".
    hvtest::TempDir dir;
    fs::create_directories(dir / "bin");
    for (const char* f : c.folders) fs::create_directories(dir / f);
    for (const char* f : c.files) hvtest::writeRaw(dir / f, "x");
    const fs::path found = hv::detail::findAssetsNear(dir / "bin", "/fallback");
    EXPECT_EQ(found, c.expected.empty() ? fs::path("/fallback") : dir / c.expected);
  }
}

}  // namespace
