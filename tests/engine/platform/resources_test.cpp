/*
 * Checks how a resource path without an extension becomes a file below the resources root, and how
 * text and images are loaded through it. The fixture fills a temporary folder, makes it the root
 * before each test and takes it away again afterwards. The lookup itself is tested first, then the
 * loaders on top of it, with the log captured to show that a hit is silent and a miss costs one
 * warning.
 */
#include "engine/platform/resources.h"

#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using hv::Resources;
using hvtest::writeRaw;

namespace {

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeRaw(dir / "Localization/Descriptions/OBX/OBX-173.txt", "Описание");
    writeRaw(dir / "Localization/Descriptions/OBX/OBX-173.json", "{}");
    writeRaw(dir / "Data/table.csv", "a;b");
    writeRaw(dir / "Data/table.json", "{}");
    writeRaw(dir / "Data/exact.json", "exact");
    writeRaw(dir / "Data/v1.2.txt", "dotted");
    writeRaw(dir / "Folder.txt", "not the folder");
    fs::create_directories(dir / "Folder");
    // This file really exists beside the root, so a lookup that followed ".." would find it and
    // the test would notice.
    writeRaw(dir.path().parent_path() / (dir.path().filename().string() + "-outside.txt"), "");
    Resources::setRootForTests(dir.path());
  }
  void TearDown() override {
    // The root is global state, so it is reset before the temporary folder goes. The file beside
    // that folder is not removed with it and has to be deleted by hand.
    Resources::setRootForTests({});
    fs::remove(dir.path().parent_path() / (dir.path().filename().string() + "-outside.txt"));
  }
  hvtest::TempDir dir;
};

TEST_F(ResourcesTest, ResolvesExtensionsInTheOrderGiven) {
  struct Case {
    const char* path;
    std::initializer_list<std::string_view> exts;
    const char* expected;  // relative to the root; "" = not found
  };
  // A path that already names a file wins without an extension being added, and the ".2" in "v1.2"
  // does not count as an extension.
  const Case cases[] = {
      {"Localization/Descriptions/OBX/OBX-173",
       {".txt", ".json"},
       "Localization/Descriptions/OBX/OBX-173.txt"},
      {"Localization/Descriptions/OBX/OBX-173",
       {".json", ".txt"},
       "Localization/Descriptions/OBX/OBX-173.json"},
      {"Data/table", {".txt", ".csv", ".json"}, "Data/table.csv"},
      {"Data/exact.json", {".txt"}, "Data/exact.json"},
      {"Data/v1.2", {".txt"}, "Data/v1.2.txt"},
      {"Folder", {".txt"}, "Folder.txt"},  // a folder is not a resource
      {"Data/table", {".png"}, ""},
      {"Data", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path found = Resources::resolve(c.path, c.exts);
    // The first character of an empty string is the terminating zero, so "" selects the empty
    // path.
    EXPECT_EQ(found, *c.expected ? dir / c.expected : fs::path());
  }
}

TEST_F(ResourcesTest, PathsLeavingTheFolderAreRejected) {
  const std::string outside = "../" + dir.path().filename().string() + "-outside";
  // "Data/../Data/table" and the absolute path both lead to a file inside the root, and ".csv"
  // would match it. They are refused for their form, not for where they end up.
  for (std::string path : {outside, outside + ".txt", std::string("Data/../Data/table"),
                           (dir / "Data/table").string(), std::string("/etc/hostname"), std::string("")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Resources::resolve(path, {".txt", ".csv"}), fs::path());
    hv::LogCapture log;
    EXPECT_FALSE(Resources::loadText(path));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.warnings().size(), 1u);
  }
}

TEST_F(ResourcesTest, LoadsTextAndImages) {
  fs::create_directories(dir / "Sprites");
  ASSERT_TRUE(hv::savePng(dir / "Sprites/dot.png", hv::Image{1, 1, {1, 2, 3, 4}}));
  hv::LogCapture log;
  EXPECT_EQ(Resources::loadText("Localization/Descriptions/OBX/OBX-173"), "Описание");
  auto img = Resources::loadImage("Sprites/dot");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(log.lines().empty());
}

// "Data/table" exists as .csv and .json, yet loading it as an image is a miss, because neither is
// an extension that images are looked up with.
TEST_F(ResourcesTest, AMissIsOneWarningNamingThePath) {
  struct Case {
    const char* path;
    bool image;
  };
  for (const Case& c :
       {Case{"Localization/X", false}, Case{"Sprites/none", true}, Case{"Data/table", true}}) {
    SCOPED_TRACE(c.path);
    hv::LogCapture log;
    const bool found =
        c.image ? Resources::loadImage(c.path).has_value() : Resources::loadText(c.path).has_value();
    EXPECT_FALSE(found);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{std::string("Resource not found: ") + c.path});
  }
}

}  // namespace
