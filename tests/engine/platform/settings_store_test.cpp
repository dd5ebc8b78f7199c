#include "engine/platform/settings_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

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
  fs::path file() const { return dir / "config" / "settings.json"; }
  hvtest::TempDir dir;
};

TEST_F(Settings, RoundTripKeepsKeysValuesAndKinds) {
  const std::pair<std::string, std::string> strings[] = {
      {"Язык", "Русский"}, {"اللغة", "العربية"}, {"a;b=c", "x;y"}, {"quote\"key", "line1\nline2\t\"q\"\\"},
      {"", "empty key"},   {"empty value", ""},
  };
  {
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
  EXPECT_TRUE(std::signbit(s.getFloat("negZero", 1)));
  EXPECT_EQ(s.getString("kind"), "now a string");
  EXPECT_EQ(s.getInt("kind", 7), 7);
}

TEST_F(Settings, AKeyOfAnotherKindOrAbsentReadsTheDefault) {
  SettingsStore s(file());
  s.setFloat("f", 2.5f);
  s.setInt("i", 3);
  EXPECT_EQ(s.getInt("f"), 0);
  EXPECT_EQ(s.getString("f"), "");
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
    hv::LogCapture log;
    s.setFloat("nan", NAN);
    s.setFloat("inf", INFINITY);
    EXPECT_EQ(log.errors().size(), 2u);
    EXPECT_FALSE(s.hasKey("nan"));
    EXPECT_TRUE(s.save());
  }
  hv::LogCapture log;
  SettingsStore s(file());
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(s.getString("fine"), "ok");
  EXPECT_FALSE(s.hasKey("inf"));
}

TEST_F(Settings, BadEntriesAreSkippedOneLineEach) {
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
  EXPECT_FALSE(fs::exists(file().string() + ".corrupt"));
}

TEST_F(Settings, UnusableFileIsKeptAsideAndReplacedByDefaults) {
  struct Case {
    const char* name;
    std::string bytes;
  };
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
    writeRaw(aside, "an older bad file");

    {
      hv::LogCapture log;
      SettingsStore s(path);
      ASSERT_EQ(log.errors().size(), 1u);
      EXPECT_NE(log.errors()[0].find(path.string()), std::string::npos);
      EXPECT_TRUE(readRaw(aside) == c.bytes) << "the copy aside differs";
      EXPECT_FALSE(s.hasKey("a"));
      EXPECT_EQ(s.getInt("a"), 0);
      EXPECT_TRUE(s.save());  // nothing set, but the bad file is replaced
    }
    hv::LogCapture log;
    SettingsStore reloaded(path);
    EXPECT_TRUE(log.errors().empty());
  }
}

TEST_F(Settings, ResetInstanceSavesThePreviousStore) {
  const fs::path first = dir / "first.json", second = dir / "second.json";
  SettingsStore::resetInstance(first);
  SettingsStore::instance().setInt("x", 11);
  SettingsStore::resetInstance(second);
  EXPECT_EQ(SettingsStore(first).getInt("x"), 11);

  EXPECT_EQ(SettingsStore::instance().file(), second);
  EXPECT_FALSE(SettingsStore::instance().hasKey("x"));
  SettingsStore::resetInstance({});
}

}  // namespace
