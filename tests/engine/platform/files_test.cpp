#include "engine/platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "engine/base/log.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using hvtest::namesIn;
using hvtest::readRaw;
using hvtest::writeRaw;

namespace {

const std::string kBinary("a\0b\xff\xfe\r\nend", 10);

TEST(AtomicWrite, ReplacesContentAndLeavesOnlyTheTarget) {
  hvtest::TempDir dir;
  const fs::path target = dir / "out.bin";
  hv::LogCapture log;

  ASSERT_TRUE(hv::files::writeTextAtomic(target, kBinary));
  EXPECT_EQ(readRaw(target), kBinary);

  // Shorter content must not keep the old tail.
  const std::vector<uint8_t> shorter = {1, 2, 3};
  ASSERT_TRUE(hv::files::writeBytesAtomic(target, shorter));
  EXPECT_EQ(readRaw(target), std::string("\x01\x02\x03"));

  ASSERT_TRUE(hv::files::writeTextAtomic(target, ""));
  EXPECT_EQ(readRaw(target), "");

  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.bin"});
  EXPECT_TRUE(log.errors().empty());
}

TEST(AtomicWrite, FailureLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    fs::path (*setup)(const fs::path& dir);  // returns the target
  };
  const Case cases[] = {
      {"target is a folder",
       [](const fs::path& d) {
         writeRaw(d / "settings.json" / "inside", "keep");
         return d / "settings.json";
       }},
      {"parent is a file",
       [](const fs::path& d) {
         writeRaw(d / "plain", "keep");
         return d / "plain" / "x.json";
       }},
      {"parent missing", [](const fs::path& d) { return d / "missing" / "x.json"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hvtest::TempDir dir;
    const fs::path target = c.setup(dir.path());
    const auto before = namesIn(dir.path());
    hv::LogCapture log;

    EXPECT_FALSE(hv::files::writeTextAtomic(target, "new"));

    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(target.string()), std::string::npos);
    EXPECT_EQ(namesIn(dir.path()), before);
    if (fs::is_directory(target)) {
      EXPECT_EQ(readRaw(target / "inside"), "keep");
    }
    if (fs::exists(dir / "plain")) {
      EXPECT_EQ(readRaw(dir / "plain"), "keep");
    }
  }
}

// A write that fails halfway (here: the file size limit, as a full disk would).
TEST(AtomicWrite, FailedWriteKeepsOldContentAndRemovesTheTemporaryFile) {
  hvtest::TempDir dir;
  const fs::path target = dir / "settings.json";
  writeRaw(target, "old");

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  hv::LogCapture log;
  const bool ok = hv::files::writeTextAtomic(target, std::string(8192, 'x'));

  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(readRaw(target), "old");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"settings.json"});
}

TEST(ReadText, ReturnsExactBytesWithinTheLimit) {
  hvtest::TempDir dir;
  writeRaw(dir / "f", kBinary);
  hv::LogCapture log;

  EXPECT_EQ(hv::files::readText(dir / "f"), kBinary);
  EXPECT_EQ(hv::files::readText(dir / "f", kBinary.size()), kBinary);  // exactly at the limit
  auto bytes = hv::files::readBytes(dir / "f");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), kBinary);
  EXPECT_TRUE(log.errors().empty());
}

TEST(ReadText, FailuresLogOnceExceptForAMissingFile) {
  hvtest::TempDir dir;
  writeRaw(dir / "f", kBinary);
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    fs::path path;
    size_t maxBytes;
    size_t errors;
  };
  const Case cases[] = {
      {"one byte over the limit", dir / "f", kBinary.size() - 1, 1},
      {"longer than its stated size", "/proc/self/maps", 16, 1},  // /proc says 0 bytes
      {"a folder", dir / "folder", hv::files::kDefaultMaxRead, 1},
      {"missing", dir / "nothing", hv::files::kDefaultMaxRead, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::LogCapture log;
    EXPECT_EQ(hv::files::readText(c.path, c.maxBytes), std::nullopt);
    EXPECT_EQ(log.errors().size(), c.errors);
  }
}

TEST(CreateDirectory, CreatesParentsAndReportsABlockedPath) {
  hvtest::TempDir dir;
  writeRaw(dir / "file", "x");
  hv::LogCapture log;

  EXPECT_TRUE(hv::files::createDirectory(dir / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  EXPECT_TRUE(hv::files::createDirectory(dir / "a"));  // already there
  EXPECT_TRUE(log.errors().empty());

  EXPECT_FALSE(hv::files::createDirectory(dir / "file" / "sub"));
  EXPECT_EQ(log.errors().size(), 1u);
}

class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* rel :
         {"b.png", "B.png", "a.png", "a0.png", "a-b.png", "a/b.png", "a/deep/c.png", "\xc3\xa4.png",
          "Hat1.json", "Hat10.json", "hat2.json", ".hidden.png", "notes.txt"})
      writeRaw(dir / rel, "x");
    fs::create_directory(dir / "folder.png");  // a folder is never listed
  }
  std::vector<std::string> relative(const std::vector<fs::path>& paths) const {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(dir.path()).generic_string());
    return out;
  }
  hvtest::TempDir dir;
};

TEST_F(ListFiles, SortsByTheBytesOfTheRelativePath) {
  // '/' (0x2F) sorts between '-' and '0'; upper case before lower; UTF-8 last.
  EXPECT_EQ(relative(hv::files::list(dir.path(), "*.png", true)),
            (std::vector<std::string>{"B.png", "a-b.png", "a.png", "a/b.png", "a/deep/c.png", "a0.png",
                                      "b.png", "\xc3\xa4.png"}));
  EXPECT_EQ(relative(hv::files::list(dir.path(), "*.png", false)),
            (std::vector<std::string>{"B.png", "a-b.png", "a.png", "a0.png", "b.png", "\xc3\xa4.png"}));
}

TEST_F(ListFiles, MatchesTheGlobOnTheFileNameOnly) {
  struct Case {
    const char* pattern;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Hat?.json", {"Hat1.json"}}, {"[Hh]at*.json", {"Hat1.json", "Hat10.json", "hat2.json"}},
      {"c.png", {"a/deep/c.png"}},  {".*", {".hidden.png"}},
      {"*.txt", {"notes.txt"}},     {"*.gif", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(relative(hv::files::list(dir.path(), c.pattern, true)), c.expected);
  }
  EXPECT_EQ(hv::files::list(dir.path(), "*", true).size(), 12u);  // not the hidden file
}

TEST_F(ListFiles, MissingFolderGivesNothing) {
  EXPECT_TRUE(hv::files::list(dir / "nope", "*", true).empty());
  EXPECT_TRUE(hv::files::list(dir / "notes.txt", "*", true).empty());
}

TEST_F(ListFiles, DoesNotFollowFolderLinks) {
  fs::create_directory_symlink(dir / "a", dir / "alias");
  fs::create_symlink(dir / "notes.txt", dir / "link.txt");
  EXPECT_EQ(relative(hv::files::list(dir.path(), "*.txt", true)),
            (std::vector<std::string>{"link.txt", "notes.txt"}));
  // Stop here if links are followed: the loop below would then never finish.
  ASSERT_EQ(relative(hv::files::list(dir.path(), "c.png", true)), std::vector<std::string>{"a/deep/c.png"});

  fs::create_directory_symlink(dir.path(), dir / "a" / "loop");
  EXPECT_EQ(relative(hv::files::list(dir.path(), "c.png", true)), std::vector<std::string>{"a/deep/c.png"});
}

}  // namespace
