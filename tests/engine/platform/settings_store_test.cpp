/*
 * Tests a store of typed values (int, float, string) kept in a JSON file: what it reads back, when
 * it writes, and how it copes with damaged files and failing saves. A store loads its file when it
 * is built and saves unsaved changes when it is destroyed, so many tests put one store in a block
 * and open a second one to see what reached the disk. Where log lines are counted, the place at
 * which the capture starts decides whether loading or saving is being measured. The retry tests
 * pass in their own time points instead of sleeping.
 */
#include "engine/platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/base/log.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using hv::SettingsStore;
using hvtest::readRaw;
using hvtest::writeRaw;

namespace {

class Settings : public ::testing::Test {
 protected:
  // The "config" folder does not exist at first, so a first save also has to create it.
  fs::path file() const { return dir / "config" / "settings.json"; }
  hvtest::TempDir dir;
};

TEST_F(Settings, RoundTripKeepsKeysValuesAndKinds) {
  const std::pair<std::string, std::string> strings[] = {
      {"Язык", "Русский"}, {"اللغة", "العربية"}, {"a;b=c", "x;y"}, {"quote\"key", "line1\nline2\t\"q\"\\"},
      {"", "empty key"},   {"empty value", ""},
  };
  {
    // Int limits, an empty key, escapes and right-to-left text all have to pass through the file.
    // 1e-38f is below the smallest normal float, so it also shows that tiny values are not flushed
    // to zero.
    SettingsStore s(file());
    for (const auto& [k, v] : strings) s.setString(k, v);
    s.setInt("max", INT_MAX);
    s.setInt("min", INT_MIN);
    s.setFloat("tenth", 0.1f);
    s.setFloat("tiny", 1e-38f);
    s.setFloat("negZero", -0.0f);
    s.setInt("kind", 5);
    s.setString("kind", "now a string");  // replaces the int
    // Saved by the destructor.
  }
  hv::LogCapture log;
  SettingsStore s(file());
  EXPECT_TRUE(log.errors().empty());
  EXPECT_FALSE(s.dirty());
  for (const auto& [k, v] : strings) EXPECT_EQ(s.getString(k, "absent"), v) << k;
  EXPECT_EQ(s.getInt("max"), INT_MAX);
  EXPECT_EQ(s.getInt("min"), INT_MIN);
  EXPECT_EQ(s.getFloat("tenth"), 0.1f);
  EXPECT_EQ(s.getFloat("tiny"), 1e-38f);
  // -0.0f compares equal to 0.0f, so only the sign bit tells them apart. The default of 1 is
  // positive, so a lost key fails here too.
  EXPECT_TRUE(std::signbit(s.getFloat("negZero", 1)));
  EXPECT_EQ(s.getString("kind"), "now a string");
  // A key holds one value of one kind: setting the string removed the int, and the read falls back
  // to 7.
  EXPECT_EQ(s.getInt("kind", 7), 7);
}

TEST_F(Settings, AKeyOfAnotherKindOrAbsentReadsTheDefault) {
  SettingsStore s(file());
  s.setFloat("f", 2.5f);
  s.setInt("i", 3);
  EXPECT_EQ(s.getInt("f"), 0);
  EXPECT_EQ(s.getString("f"), "");
  // Numbers are not converted between kinds: the int 3 read as a float gives the default -1, not
  // 3.
  EXPECT_EQ(s.getFloat("i", -1), -1);
  EXPECT_EQ(s.getInt("absent"), 0);
  EXPECT_EQ(s.getFloat("absent"), 0.0f);
  EXPECT_EQ(s.getString("absent"), "");
  EXPECT_FALSE(s.hasKey("absent"));

  s.setInt("f", 9);  // float replaced by int
  EXPECT_EQ(s.getFloat("f", -1), -1);
  EXPECT_EQ(s.getInt("f"), 9);
}

TEST_F(Settings, DeletesPersist) {
  {
    SettingsStore s(file());
    s.setInt("a", 1);
    s.setInt("b", 2);
    s.setString("c", "3");
  }
  {
    // This store starts from the file and only deletes, so the next block shows that a deletion
    // alone is enough to cause a save.
    SettingsStore s(file());
    s.deleteKey("a");
    EXPECT_FALSE(s.hasKey("a"));
  }
  {
    SettingsStore s(file());
    EXPECT_FALSE(s.hasKey("a"));
    EXPECT_EQ(s.getInt("b"), 2);
    s.deleteAll();
  }
  SettingsStore s(file());
  EXPECT_FALSE(s.hasKey("b"));
  EXPECT_FALSE(s.hasKey("c"));
}

TEST_F(Settings, SavesOnlyWhenSomethingChanged) {
  SettingsStore s(file());
  EXPECT_FALSE(s.dirty());
  s.setInt("volume", 3);
  EXPECT_TRUE(s.dirty());
  ASSERT_TRUE(s.save());
  EXPECT_FALSE(s.dirty());

  // If save() wrote again, this marker would be overwritten.
  writeRaw(file(), "marker");
  // Neither call changes the contents, so the store stays clean, and save() reports success
  // without touching the file.
  s.setInt("volume", 3);  // same value
  s.deleteKey("not there");
  EXPECT_FALSE(s.dirty());
  EXPECT_TRUE(s.save());
  EXPECT_EQ(readRaw(file()), "marker");

  s.setFloat("volume", 3.0f);  // same number, other kind: a change
  EXPECT_TRUE(s.dirty());
  ASSERT_TRUE(s.save());
  EXPECT_NE(readRaw(file()), "marker");
}

TEST_F(Settings, InvalidUtf8AndNonFiniteValuesNeverThrow) {
  {
    SettingsStore s(file());
    s.setString("bad\xff", "value\xc3");
    s.setString("fine", "ok");
    // The capture starts after the two strings with invalid UTF-8, so the two errors counted are
    // those of the non-finite floats, which are refused and not stored.
    hv::LogCapture log;
    s.setFloat("nan", NAN);
    s.setFloat("inf", INFINITY);
    EXPECT_EQ(log.errors().size(), 2u);
    EXPECT_FALSE(s.hasKey("nan"));
    EXPECT_TRUE(s.save());
  }
  // The file written with the invalid strings in the store must itself be valid: it loads without
  // an error and the entry beside them is intact.
  hv::LogCapture log;
  SettingsStore s(file());
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(s.getString("fine"), "ok");
  EXPECT_FALSE(s.hasKey("inf"));
}

TEST_F(Settings, BadEntriesAreSkippedOneLineEach) {
  // Five of the eight entries are bad. 3000000000 is above INT_MAX (2147483647) and 1e300 above
  // the largest float (about 3.4e38), while the whole number 2 is accepted as a float.
  writeRaw(file(), R"({"format": 1, "values": {
      "good": {"type": "int", "value": 4},
      "colour": {"type": "color", "value": "red"},
      "wrongValue": {"type": "int", "value": "four"},
      "tooBig": {"type": "int", "value": 3000000000},
      "bare": 5,
      "hugeFloat": {"type": "float", "value": 1e300},
      "name": {"type": "string", "value": "Ann"},
      "speed": {"type": "float", "value": 2}
  }})");
  hv::LogCapture log;
  SettingsStore s(file());
  EXPECT_EQ(s.getInt("good"), 4);
  EXPECT_EQ(s.getString("name"), "Ann");
  EXPECT_EQ(s.getFloat("speed"), 2.0f);
  auto errors = log.errors();
  ASSERT_EQ(errors.size(), 5u);
  for (const char* key : {"colour", "wrongValue", "tooBig", "bare", "hugeFloat"}) {
    EXPECT_TRUE(log.contains(std::string("\"") + key + "\"")) << key;
    EXPECT_FALSE(s.hasKey(key)) << key;
  }
  // Bad entries alone do not make the file unusable, so no copy is set aside.
  EXPECT_FALSE(fs::exists(file().string() + ".corrupt"));
}

TEST_F(Settings, UnusableFileIsKeptAsideAndReplacedByDefaults) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The garbage starts with a zero byte, so its length of 13 is given. The deeply nested cases
  // would exhaust the stack of a parser that recurses without a limit. The last case is valid JSON
  // followed by spaces, so only its size makes it unusable.
  const Case cases[] = {
      {"garbage bytes", std::string("\x00\xff\xfe garbage \x01", 13)},
      {"empty", ""},
      {"truncated JSON", R"({"format": 1, "values": {"a": {"type": "int", "val)"},
      {"invalid UTF-8 in a string", "{\"format\": 1, \"values\": {\"\xff\": {}}}"},
      {"an array", "[1, 2, 3]"},
      {"values not an object", R"({"format": 1, "values": [1]})"},
      {"no format", R"({"values": {}})"},
      {"future format", R"({"format": 99, "values": {}})"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
      {"deep nesting inside values",
       R"({"format": 1, "values": {"a": )" + std::string(40, '[') + std::string(40, ']') + "}}"},
      {"over the size limit",
       R"({"format": 1, "values": {}})" + std::string(SettingsStore::kMaxFileBytes, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hvtest::TempDir dir;
    const fs::path path = dir / "settings.json";
    const fs::path aside = dir / "settings.json.corrupt";
    writeRaw(path, c.bytes);
    // A copy set aside earlier must not be overwritten: it moves on to ".corrupt.1" and the new
    // one takes its name.
    writeRaw(aside, "an older bad file");

    {
      hv::LogCapture log;
      SettingsStore s(path);
      ASSERT_EQ(log.errors().size(), 1u);
      EXPECT_NE(log.errors()[0].find(path.string()), std::string::npos);
      // Compared inside EXPECT_TRUE so that a failure does not print the contents, which run to
      // 200000 bytes for one case.
      EXPECT_TRUE(readRaw(aside) == c.bytes) << "the copy aside differs";
      EXPECT_EQ(readRaw(dir / "settings.json.corrupt.1"), "an older bad file");
      EXPECT_FALSE(s.hasKey("a"));
      EXPECT_EQ(s.getInt("a"), 0);
      EXPECT_TRUE(s.save());  // nothing set, but the bad file is replaced
    }
    hv::LogCapture log;
    SettingsStore reloaded(path);
    EXPECT_TRUE(log.errors().empty());
  }
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A save that cannot work: a folder where the file goes, or a file where its
// folder goes. clear() takes the obstacle away.
struct Obstacle {
  const char* name;
  void (*place)(const fs::path& file);
  void (*clear)(const fs::path& file);
};
// Writing "inside" creates its parent folders, which is how the settings path itself becomes a
// folder. In the second case the parent is a plain file, so no folder can be created there.
const Obstacle kObstacles[] = {
    {"a folder in the file's place",
     [](const fs::path& f) {
       fs::remove(f);
       writeRaw(f / "inside", "x");
     },
     [](const fs::path& f) { fs::remove_all(f); }},
    {"a file in the folder's place",
     [](const fs::path& f) {
       fs::remove_all(f.parent_path());
       writeRaw(f.parent_path(), "x");
     },
     [](const fs::path& f) { fs::remove(f.parent_path()); }},
};

TEST_F(Settings, AFailingSaveIsRetriedWithBackOffLoggedOnceAndKeepsTheValues) {
  for (const Obstacle& o : kObstacles) {
    SCOPED_TRACE(o.name);
    hvtest::TempDir dir;
    const fs::path file = dir / "config" / "settings.json";
    o.place(file);
    SettingsStore s(file);
    // Starts after the store has loaded, so that complaints about the obstacle while loading are
    // not counted as failed saves.
    hv::LogCapture log;
    const Clock::time_point t0 = Clock::now();
    s.setInt("a", 1);
    // 362 frames at 60 Hz: attempts at 0, 1, 3 and 7 s (to the next frame), one error line.
    for (int frame = 0; frame < 362; ++frame) {
      if (frame == 100) s.setInt("b", 2);  // set while saving fails
      EXPECT_FALSE(s.saveIfDue(t0 + milliseconds(16 * frame)));
    }
    EXPECT_EQ(log.errors().size(), 1u);
    ASSERT_FALSE(log.errors().empty());
    EXPECT_NE(log.errors()[0].find(file.string()), std::string::npos);

    o.clear(file);
    // With frames of 16 ms the attempts fall at 0, 1008 and 3008 ms, each wait twice the one
    // before. The next is due at 7008 ms, between the 6900 tried here and the 7200 tried below.
    EXPECT_FALSE(s.saveIfDue(t0 + milliseconds(6900))) << "tried again before the retry was due";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(s.saveIfDue(t0 + milliseconds(7200)));
    // A second store reads the file, so this sees what was written and not what the first store
    // holds in memory. "b" was set between two failed attempts and must not be lost.
    EXPECT_EQ(SettingsStore(file).getInt("b"), 2);
    EXPECT_TRUE(log.contains("saved again"));

    // A save that works starts the back-off again from one second.
    const Clock::time_point t1 = t0 + seconds(20);
    o.place(file);
    s.setInt("c", 3);
    EXPECT_FALSE(s.saveIfDue(t1));
    EXPECT_EQ(log.errors().size(), 2u) << "a new failure after a good save is told again";
    o.clear(file);
    EXPECT_FALSE(s.saveIfDue(t1 + milliseconds(900)));
    // The retry is due at exactly one second, not only after it.
    EXPECT_TRUE(s.saveIfDue(t1 + milliseconds(1000)));

    // However long it fails, a retry comes at least once a minute.
    const Clock::time_point t2 = t1 + seconds(10);
    o.place(file);
    s.setInt("d", 4);
    Clock::time_point t = t2;
    // Ten minutes of failure would push an unbounded doubling far beyond a minute. The loop after
    // it gives up after 120 s, so a wait that grew too long fails the test instead of hanging it.
    for (; t < t2 + seconds(600); t += milliseconds(100)) s.saveIfDue(t);
    o.clear(file);
    const Clock::time_point cleared = t;
    while (!s.saveIfDue(t) && t < cleared + seconds(120)) t += milliseconds(100);
    EXPECT_LE(t - cleared, seconds(60));
    EXPECT_EQ(SettingsStore(file).getInt("d"), 4);
    // One line for each of the three spells of failure, however many attempts each of them took.
    EXPECT_EQ(log.errors().size(), 3u);
  }
}

TEST_F(Settings, TheGameLoopsSaveBacksOffAndTheLastAttemptIsAtExit) {
  const fs::path blocked = dir / "blocked" / "settings.json";
  writeRaw(blocked / "inside", "x");
  SettingsStore::resetInstance(blocked);
  SettingsStore::instance();  // loading says once that a folder is no settings file
  // Capturing only from here leaves out the line logged while the shared store was loaded above.
  hv::LogCapture log;
  SettingsStore::instance().setInt("volume", 7);
  // No time is passed in, so these calls follow each other much faster than real frames. What
  // counts is that repeated failing calls log a single line.
  for (int frame = 0; frame < 362; ++frame) SettingsStore::saveInstanceIfDirty();
  EXPECT_EQ(log.errors().size(), 1u);
  fs::remove_all(blocked);
  // The obstacle is gone by now, so the save made while the old store is destroyed succeeds.
  SettingsStore::resetInstance({});  // the store's destructor tries once more
  EXPECT_EQ(SettingsStore(blocked).getInt("volume"), 7);

  // When the last attempt fails too, that is said.
  fs::remove(blocked);
  writeRaw(blocked / "inside", "x");
  {
    SettingsStore s(blocked);
    // Drops the line from loading, so the two errors below both come from the failed save in the
    // destructor.
    log.clear();
    s.setInt("volume", 8);
  }
  ASSERT_EQ(log.errors().size(), 2u);
  EXPECT_NE(log.errors()[1].find("at exit"), std::string::npos);
}

// Bytes of a file the store wrote, with damage done to them.
struct Damage {
  const char* name;
  std::string (*apply)(std::string text);
  std::vector<std::string> lost;  // the keys the damage costs
};

TEST_F(Settings, ADamagedFileKeepsEveryEntryThatStillReads) {
  // Gives the position where a key's entry starts. The damage functions rely on the same text, so
  // the ASSERT below fails clearly if the written layout no longer has it.
  auto lineOf = [](const std::string& text, const std::string& key) {
    return text.find("\"" + key + "\": {");
  };
  // Offsets count from the key's opening quote. In "k3": {"type" offset 10 is the p of "type", so
  // the damage stays within one entry. Cutting at offset 12 leaves "k6": {"type without its
  // closing quote, and that entry and the ones after it are lost: 11 - 5 = 6 are recovered.
  const Damage damages[] = {
      {"one bad byte in an entry",
       [](std::string t) {
         t[t.find("\"k3\": {") + 10] = '\xff';
         return t;
       },
       {"k3"}},
      {"a brace missing",
       [](std::string t) {
         t.erase(t.find('}', t.find("\"k5\": {")), 1);
         return t;
       },
       {"k5"}},
      {"cut off in the middle",
       [](std::string t) { return t.substr(0, t.find("\"k6\": {") + 12); },
       {"k6", "k7", "k8", "k9", "name"}},
      {"the header broken",
       [](std::string t) {
         t[t.find("format") + 2] = '\0';
         return t;
       },
       {}},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    hvtest::TempDir dir;
    const fs::path path = dir / "settings.json";
    {
      SettingsStore s(path);
      for (int i = 0; i < 10; ++i) s.setInt("k" + std::to_string(i), i * 10);
      // Braces, quotes and a newline inside the value must not be taken for the structure of the
      // file when entries are recovered one by one.
      s.setString("name", "line1\nline2 \"quoted\", {braced}");
    }
    const std::string good = readRaw(path);
    ASSERT_NE(lineOf(good, "k3"), std::string::npos);
    const std::string bad = d.apply(good);
    writeRaw(path, bad);
    {
      hv::LogCapture log;
      SettingsStore s(path);
      ASSERT_EQ(log.errors().size(), 1u);
      const std::string line = log.errors()[0];
      EXPECT_NE(line.find(path.string()), std::string::npos);
      EXPECT_NE(line.find("recovered " + std::to_string(11 - d.lost.size()) + " entries"), std::string::npos)
          << line;
      EXPECT_TRUE(readRaw(dir / "settings.json.corrupt") == bad);
      for (int i = 0; i < 10; ++i) {
        const std::string key = "k" + std::to_string(i);
        bool lost = std::find(d.lost.begin(), d.lost.end(), key) != d.lost.end();
        EXPECT_EQ(s.hasKey(key), !lost) << key;
        if (!lost) EXPECT_EQ(s.getInt(key), i * 10) << key;
      }
      // Recovered entries count as unsaved, so the destructor at the end of this block replaces
      // the damaged file even though nothing was set.
      EXPECT_TRUE(s.dirty()) << "the next save writes a good file";
    }
    hv::LogCapture log;
    SettingsStore reloaded(path);
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(reloaded.hasKey("k2"), true);
  }
}

TEST_F(Settings, FilesInTheOlderLayoutStillLoadAndAreRewrittenOneKeyALine) {
  nlohmann::json doc = {
      {"format", 1},
      {"values",
       {{"Lang", {{"type", "int"}, {"value", 2}}}, {"Nick", {{"type", "string"}, {"value", "Ann"}}}}}};
  // dump(2) indents every level, so each entry spreads over several lines, unlike the one line per
  // key the store writes.
  writeRaw(file(), doc.dump(2));
  {
    SettingsStore s(file());
    EXPECT_EQ(s.getInt("Lang"), 2);
    // Loading the older layout marks the store as changed, which makes the destructor rewrite it.
    // The second load below is clean, so this happens only once.
    EXPECT_TRUE(s.dirty());
  }
  std::string text = readRaw(file());
  EXPECT_NE(text.find("\"Lang\": {\"type\":\"int\",\"value\":2}"), std::string::npos) << text;
  SettingsStore s(file());
  EXPECT_FALSE(s.dirty());
  EXPECT_EQ(s.getString("Nick"), "Ann");
}

TEST_F(Settings, DamagedCopiesAreKeptThreeGenerationsDeep) {
  const fs::path path = dir / "settings.json";
  auto aside = [&](const char* suffix) { return readRaw(path.string() + ".corrupt" + suffix); };
  // After "bad 3" the copies are 3, 2, 1 from newest to oldest. "bad 4" shifts them to 4, 3, 2 and
  // drops the first. The second "bad 4" equals the newest copy and shifts nothing.
  for (const char* bytes : {"bad 1", "bad 2", "bad 3", "bad 4", "bad 4"}) {
    writeRaw(path, bytes);
    SettingsStore s(path);  // the destructor writes a good file
  }
  EXPECT_EQ(aside(""), "bad 4") << "the same damage seen twice is kept once";
  EXPECT_EQ(aside(".1"), "bad 3");
  EXPECT_EQ(aside(".2"), "bad 2");
  EXPECT_FALSE(fs::exists(path.string() + ".corrupt.3"));
}

TEST_F(Settings, LoadingRemovesTemporaryFilesThatKilledSavesLeft) {
  // The child ends at once and is waited for, which gives a process id that no longer belongs to a
  // running process. _exit keeps the child from running the test program's own exit handlers.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const fs::path folder = file().parent_path();
  // The names carry the process id of the writer. Only a file whose writer is gone and which
  // belongs to this settings file may be removed; the live one uses this test's own id.
  const std::string dead = ".settings.json.tmp-" + std::to_string(gone) + "-0123456789ab";
  const std::string live = ".settings.json.tmp-" + std::to_string(::getpid()) + "-0123456789ab";
  const std::string other = ".other.json.tmp-" + std::to_string(gone) + "-0123456789ab";
  writeRaw(folder / dead, "half");
  writeRaw(folder / live, "being written");
  writeRaw(folder / other, "not ours to judge");
  writeRaw(file(), R"({"format": 1, "values": {}})");
  SettingsStore s(file());
  EXPECT_EQ(hvtest::namesIn(folder), (std::set<std::string>{"settings.json", live, other}));
}

TEST_F(Settings, SavingThroughALinkKeepsTheLink) {
  const fs::path real = dir / "elsewhere" / "real.json";
  writeRaw(real, R"({"format": 1, "values": {}})");
  fs::create_directories(file().parent_path());
  // A relative target is resolved from the link's own folder, here "config", so the link leads to
  // "elsewhere" beside it.
  fs::create_symlink("../elsewhere/real.json", file());
  {
    SettingsStore s(file());
    s.setInt("a", 5);
    EXPECT_TRUE(s.save());
  }
  // Renaming a new file over the link would have replaced it with a plain file and left the real
  // one unchanged.
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(SettingsStore(real).getInt("a"), 5);
  EXPECT_EQ(hvtest::namesIn(real.parent_path()), std::set<std::string>{"real.json"});

  // A link to a folder that is not there: one line, and the link left alone.
  fs::remove(file());
  fs::create_symlink("../nowhere/real.json", file());
  hv::LogCapture log;
  {
    SettingsStore s(file());
    s.setInt("a", 6);
    EXPECT_FALSE(s.save());
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_TRUE(log.contains("nowhere"));
    // The failed save left the value pending. With the folder now in place, the destructor's
    // attempt goes through the link and creates the file.
    fs::create_directories(dir / "nowhere");
  }
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(SettingsStore(dir / "nowhere" / "real.json").getInt("a"), 6) << "a dangling link is written";
}

TEST_F(Settings, ResetInstanceSavesThePreviousStore) {
  const fs::path first = dir / "first.json", second = dir / "second.json";
  SettingsStore::resetInstance(first);
  SettingsStore::instance().setInt("x", 11);
  // Switching to another file destroys the old store, and its destructor writes "x" to the first
  // file.
  SettingsStore::resetInstance(second);
  EXPECT_EQ(SettingsStore(first).getInt("x"), 11);

  EXPECT_EQ(SettingsStore::instance().file(), second);
  EXPECT_FALSE(SettingsStore::instance().hasKey("x"));
  SettingsStore::resetInstance({});
}

}  // namespace
