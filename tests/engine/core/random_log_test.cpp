// The random source and the device log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/core/random.h"
#include "support/temp_dir.h"

namespace {

TEST(RandomSource, SeededDrawsRepeatAndRangesHoldTheirBounds) {
  auto draw = [](uint64_t seed) {
    hv::Random::seed(seed);
    std::vector<int> v;
    for (int i = 0; i < 200; ++i) v.push_back(hv::Random::range(256, 512));
    return v;
  };
  EXPECT_EQ(draw(42), draw(42));
  EXPECT_NE(draw(42), draw(43));

  hv::Random::seed(5);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = hv::Random::range(0, 10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10) << "the upper bound is excluded";
    seen.insert(v);
    float f = hv::Random::range(-2.5f, 7.f);
    ASSERT_GE(f, -2.5f);
    ASSERT_LE(f, 7.f);
  }
  EXPECT_EQ(seen.size(), 10u) << "every value of a small range comes up";
  EXPECT_EQ(hv::Random::range(5, 5), 5) << "an empty range gives its minimum";
  EXPECT_EQ(hv::Random::range(7, 3), 7);
  EXPECT_EQ(hv::Random::range(-32768, -32767), -32768);
  int wide = hv::Random::range(INT32_MIN, INT32_MAX);
  EXPECT_LT(wide, INT32_MAX);
}

TEST(DeviceLog, KeepsTextsExactlyInFileRingAndCapture) {
  hvtest::TempDir dir;
  auto file = dir / "logs" / "halvane.log";
  hv::Log::setFile(file);
  hv::LogCapture capture;
  const std::string russian = "DebaffsListContainer. AsyncUpdate запущен.";
  const std::string arabic = "مرحبا";
  hv::Log::warning(russian);
  hv::Log::error(arabic);
  hv::Log::info("{0} very near");
  hv::Log::setFile({});

  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "[W] " + russian + "\n[E] " + arabic + "\n[I] {0} very near\n");

  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, hv::LogLevel::Warning);
  EXPECT_EQ(lines[0].text, russian);
  EXPECT_EQ(capture.errors(), std::vector<std::string>{arabic});
  auto ring = hv::Log::recent();
  ASSERT_GE(ring.size(), 3u);
  EXPECT_EQ(ring.back().text, "{0} very near");
  EXPECT_EQ(ring[ring.size() - 3].text, russian);
}

TEST(DeviceLog, HeldInfoLinesKeepTheirOrderAndReachTheFileAtFlush) {
  hvtest::TempDir dir;
  auto file = dir / "halvane.log";
  hv::Log::setFile(file);
  auto read = [&] {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  hv::Log::info("first");
  hv::Log::info("second");
  hv::Log::warning("third");
  EXPECT_EQ(read(), "[I] first\n[I] second\n[W] third\n") << "a warning brings the held lines out before it";
  hv::Log::info("fourth");
  hv::Log::flush();
  EXPECT_EQ(read(), "[I] first\n[I] second\n[W] third\n[I] fourth\n");
  std::string many;
  for (int i = 0; i < 2000; ++i) {
    hv::Log::info("line " + std::to_string(i));
    many += "[I] line " + std::to_string(i) + "\n";
  }
  EXPECT_GT(read().size(), 16000u) << "a full buffer is written without waiting for the frame";
  hv::Log::setFile({});
  EXPECT_EQ(read(), "[I] first\n[I] second\n[W] third\n[I] fourth\n" + many);
}

TEST(DeviceLog, RingKeepsOnlyTheNewestLines) {
  hv::Log::setCapacity(5);
  for (int i = 0; i < 12; ++i) hv::Log::info("line " + std::to_string(i));
  auto ring = hv::Log::recent();
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring.front().text, "line 7");
  EXPECT_EQ(ring.back().text, "line 11");
  EXPECT_LT(ring.front().seq, ring.back().seq);
  hv::Log::setCapacity(1000);
}

TEST(Texts, IndexedFormatAndStableNumbers) {
  EXPECT_EQ(hv::format("{0}_{1}.png", "KeyCard", 3), "KeyCard_3.png");
  EXPECT_EQ(hv::format("{1} and {0}, {0}", "a", "b"), "b and a, a");
  EXPECT_EQ(hv::format("{2} {x} {", 1), "{2} {x} {") << "unknown placeholders stay as written";
  EXPECT_EQ(hv::fixed(-0.0001, 2), "0.00") << "no negative zero in reports";
  EXPECT_EQ(hv::fixed(1.005, 1), "1.0");
  EXPECT_EQ(hv::toText(0.1f), "0.1");
  EXPECT_EQ(hv::toText(true), "True");
}

}  // namespace
