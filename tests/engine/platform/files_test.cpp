/*
 * Exercises the hv::files functions on real temporary folders: atomic writes, bounded reads,
 * removal of stale temporaries, folder creation and sorted listing. Tests plant files with
 * writeRaw, call the function, then look at the disk with readRaw and namesIn, so the checks do
 * not lean on the code being tested. LogCapture counts error lines, because a failure has to be
 * reported once and a success not at all. One test lowers a limit of the whole process and must
 * restore it before going on.
 */
#include "engine/platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "engine/base/log.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using hvtest::namesIn;
using hvtest::readRaw;
using hvtest::writeRaw;

namespace {

// The length is given because the text holds a zero byte; built from the pointer alone, the string
// would end after "a". The ten bytes also include invalid UTF-8 and a CR LF pair, so any text
// conversion would show.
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

  // Comparing the whole set of names also catches a temporary file left beside the target.
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.bin"});
  EXPECT_TRUE(log.errors().empty());
}

// Each row makes the write impossible in a different way. "parent missing" also fixes that the
// writer does not create folders: the caller has to do so first.
TEST(AtomicWrite, FailureLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    fs::path (*setup)(const fs::path& dir);  // returns the target
  };
  const Case cases[] = {
      {"target is a folder",
       [](const fs::path& d) {
         // writeRaw makes the missing parent, which turns settings.json itself into a folder. The
         // file inside shows later that the folder was not replaced or emptied.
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
    // The message must name the path the caller asked for, not just a temporary one.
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
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error the code can handle.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowers just the soft limit; an unprivileged process could not raise the hard limit again
  // afterwards.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  hv::LogCapture log;
  // 8192 bytes against a limit of 1024, so the failure comes after some data may already be
  // written. The result is kept and checked after the limit is restored, since the limit would
  // also apply to a log file the test program writes.
  const bool ok = hv::files::writeTextAtomic(target, std::string(8192, 'x'));

  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(readRaw(target), "old");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"settings.json"});
}

TEST(AtomicWrite, WritesThroughLinksAndLeavesThemLinks) {
  struct Case {
    const char* name;
    // A relative name is resolved from the folder of the link, not from dir: "../b/real.txt" in a/
    // means b/real.txt.
    std::vector<std::pair<std::string, std::string>> links;  // link (in dir) -> what it names
    std::string lands;                                       // where the text must end up, in dir
  };
  const Case cases[] = {
      {"relative, into another folder", {{"a/out.txt", "../b/real.txt"}}, "b/real.txt"},
      {"a chain of links", {{"a/out.txt", "mid.txt"}, {"a/mid.txt", "../b/real.txt"}}, "b/real.txt"},
      {"absolute", {{"a/out.txt", "@/b/real.txt"}}, "b/real.txt"},
      {"dangling, its folder there", {{"a/out.txt", "../b/new.txt"}}, "b/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hvtest::TempDir dir;
    fs::create_directories(dir / "a");
    // Also creates folder b, which the dangling row needs: there the folder exists but new.txt
    // does not.
    writeRaw(dir / "b" / "real.txt", "old");
    // The pair is copied, so to can be rewritten without touching the const table.
    for (auto [link, to] : c.links) {
      // '@' stands for the temporary folder, whose path is known only at run time: "@/b/real.txt"
      // becomes that path followed by "/b/real.txt".
      if (to[0] == '@') to = dir.path().string() + to.substr(1);
      fs::create_symlink(to, dir / link);
    }
    hv::LogCapture log;
    ASSERT_TRUE(hv::files::writeTextAtomic(dir / "a" / "out.txt", "new"));
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(readRaw(dir / c.lands), "new");
    // Renaming a temporary file over the link itself would turn the link into a plain file and
    // leave the real one stale.
    for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(readRaw(dir / "a" / "out.txt"), "new");
    for (const char* folder : {"a", "b"})
      for (const auto& name : namesIn(dir / folder)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }

  // A link into a missing folder, and a loop: one line each, nothing written.
  hvtest::TempDir dir;
  fs::create_symlink("missing/real.txt", dir / "dangling.txt");
  fs::create_symlink("loop2.txt", dir / "loop1.txt");
  fs::create_symlink("loop1.txt", dir / "loop2.txt");
  for (const char* name : {"dangling.txt", "loop1.txt"}) {
    SCOPED_TRACE(name);
    hv::LogCapture log;
    EXPECT_FALSE(hv::files::writeTextAtomic(dir / name, "new"));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(name), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(dir / name));
  }
  // Also shows that the folder "missing" was not created on the way.
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"dangling.txt", "loop1.txt", "loop2.txt"}));
}

TEST(StaleTemporaries, OnlyOurOwnPatternOfWritersThatAreGoneOrLongSilent) {
  pid_t gone = ::fork();
  // The child ends at once and is then reaped, which gives the id of a process that has ended.
  // Unreaped, it would remain as a zombie and still count as existing.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
  hvtest::TempDir dir;
  struct Name {
    std::string name;
    // Expected state after each of two calls made in turn, the first for pic.png and the second
    // for any name. What the first removes stays gone, so a true in the first column needs a true
    // in the second.
    bool removedForPng, removedForAny;
  };
  const Name names[] = {
      {".pic.png.tmp-" + dead + "-0123456789ab", true, true},
      {".pic.png.tmp-" + alive + "-0123456789ab", false, false},  // may be mid-write
      {".pic.png.tmp-" + alive + "-00000000beef", true, true},    // alive but an hour old
      {".other.png.tmp-" + dead + "-0123456789ab", false, true},
      {".pic.png.tmp-" + dead + "-0123456789", false, false},  // salt too short
      {".pic.png.tmp-" + dead + "-0123456789ab.bak", false, false},
      {".pic.png.tmp--0123456789ab", false, false},
      {"pic.png.tmp-" + dead + "-0123456789ab", false, false},  // not hidden
      {"pic.png", false, false},
  };
  for (const Name& n : names) writeRaw(dir / n.name, "x");
  // Index 2 is the "00000000beef" row, so the order of the table matters. The other files keep
  // their fresh times.
  fs::last_write_time(dir / names[2].name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The name fits the pattern in full, with a dead writer and a twelve-digit salt, so nothing but
  // being a folder spares it.
  const fs::path folder = dir / (".pic.png.tmp-" + dead + "-aaaaaaaaaaaa");
  fs::create_directories(folder);  // a folder is never ours

  EXPECT_EQ(hv::files::removeStaleTemporaries(dir.path(), "pic.png"), 2u);
  for (const Name& n : names) EXPECT_EQ(fs::exists(dir / n.name), !n.removedForPng) << n.name;
  // Counts just the ".other.png" file, as the two for pic.png went in the first call.
  EXPECT_EQ(hv::files::removeStaleTemporaries(dir.path()), 1u);
  for (const Name& n : names) EXPECT_EQ(fs::exists(dir / n.name), !n.removedForAny) << n.name;
  EXPECT_TRUE(fs::is_directory(folder));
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
    // A missing file gives nullopt without an error line, so callers can treat it as an ordinary
    // case; the other failures log one each.
    size_t errors;
  };
  // The first row allows 9 bytes for a 10-byte file. The /proc row cannot be refused by its stated
  // size of 0, so the limit of 16 has to be enforced while reading.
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

  // "file" is a regular file, so it cannot serve as a parent folder.
  EXPECT_FALSE(hv::files::createDirectory(dir / "file" / "sub"));
  EXPECT_EQ(log.errors().size(), 1u);
}

// Plants one tree for the listing tests, with names chosen to differ in case, punctuation, depth
// and non-ASCII bytes.
class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* rel :
         {"b.png", "B.png", "a.png", "a0.png", "a-b.png", "a/b.png", "a/deep/c.png", "\xc3\xa4.png",
          "Hat1.json", "Hat10.json", "hat2.json", ".hidden.png", "notes.txt"})
      writeRaw(dir / rel, "x");
    fs::create_directory(dir / "folder.png");  // a folder is never listed
  }
  // Strips the temporary folder's path, which changes from run to run, and keeps the order given
  // so that sorting can be checked.
  std::vector<std::string> relative(const std::vector<fs::path>& paths) const {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(dir.path()).generic_string());
    return out;
  }
  hvtest::TempDir dir;
};

// After the shared "a" the next bytes decide: '-' (0x2D), '.' (0x2E), '/' (0x2F), '0' (0x30).
// Bytes must compare as unsigned, or the name starting with 0xC3 would come first. Without
// recursion the two files under a/ drop out and the rest keep their order.
TEST_F(ListFiles, SortsByTheBytesOfTheRelativePath) {
  // '/' (0x2F) sorts between '-' and '0'; upper case before lower; UTF-8 last.
  EXPECT_EQ(relative(hv::files::list(dir.path(), "*.png", true)),
            (std::vector<std::string>{"B.png", "a-b.png", "a.png", "a/b.png", "a/deep/c.png", "a0.png",
                                      "b.png", "\xc3\xa4.png"}));
  EXPECT_EQ(relative(hv::files::list(dir.path(), "*.png", false)),
            (std::vector<std::string>{"B.png", "a-b.png", "a.png", "a0.png", "b.png", "\xc3\xa4.png"}));
}

// "c.png" matches a/deep/c.png, so folders play no part in the match. '?' takes exactly one
// character, which leaves out Hat10.json, and the hidden file appears when the pattern itself
// begins with a dot.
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
  // The fixture plants 13 files; without .hidden.png that leaves 12, and folder.png does not
  // count.
  EXPECT_EQ(hv::files::list(dir.path(), "*", true).size(), 12u);  // not the hidden file
}

TEST_F(ListFiles, MissingFolderGivesNothing) {
  EXPECT_TRUE(hv::files::list(dir / "nope", "*", true).empty());
  // A regular file given as the folder is treated like a missing one.
  EXPECT_TRUE(hv::files::list(dir / "notes.txt", "*", true).empty());
}

TEST_F(ListFiles, DoesNotFollowFolderLinks) {
  // Following this link would list c.png a second time, as alias/deep/c.png. A link to a file,
  // made next, is listed under its own name.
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
