// The random source and the device log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/core/random.h"
#include "support/temp_dir.h"

namespace {

// The generator is static and shared, so reseeding inside the lambda is what makes two calls with
// one seed comparable; without it the second call would go on from where the first stopped.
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
    // The float check accepts the upper bound itself, while the integer check above excludes it.
    float f = hv::Random::range(-2.5f, 7.f);
    ASSERT_GE(f, -2.5f);
    ASSERT_LE(f, 7.f);
  }
  // With 2000 draws over ten values a missing one is next to impossible, and the fixed seed makes
  // the outcome the same on each run.
  EXPECT_EQ(seen.size(), 10u) << "every value of a small range comes up";
  EXPECT_EQ(hv::Random::range(5, 5), 5) << "an empty range gives its minimum";
  // A maximum below the minimum counts as an empty range too and gives the first argument.
  EXPECT_EQ(hv::Random::range(7, 3), 7);
  EXPECT_EQ(hv::Random::range(-32768, -32767), -32768);
  // The span here is 4294967295, which does not fit in an int, so a width worked out as a plain
  // int difference would overflow.
  int wide = hv::Random::range(INT32_MIN, INT32_MAX);
  EXPECT_LT(wide, INT32_MAX);
}

// Sends one warning, one error and one info line through three outputs and compares the bytes. The
// non-ASCII texts must come through as they are, and "{0}" must not be treated as a placeholder.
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
  // An empty path closes the file. This has to come before the read, because info lines may still
  // be held in memory.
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
  // The ring is shared by the whole process and may hold lines of earlier tests, so positions are
  // counted from its end.
  EXPECT_EQ(ring[ring.size() - 3].text, russian);
}

TEST(DeviceLog, HeldInfoLinesKeepTheirOrderAndReachTheFileAtFlush) {
  hvtest::TempDir dir;
  auto file = dir / "halvane.log";
  hv::Log::setFile(file);
  // Opens the file anew on each call, so it sees just what has reached the file so far and not
  // what the log still holds.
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
  // The 2000 lines come to 26890 bytes, so more than 16000 of them must have been written before
  // anything asked for a flush.
  EXPECT_GT(read().size(), 16000u) << "a full buffer is written without waiting for the frame";
  hv::Log::setFile({});
  EXPECT_EQ(read(), "[I] first\n[I] second\n[W] third\n[I] fourth\n" + many);
}

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keeps the test's own output quiet; the file gets the same text stderr would.
struct QuietStderr {
  // The initialiser runs before the constructor's body, so the old setting is saved before it is
  // switched off, and nested uses restore the right value.
  bool was = hv::Log::stderrEnabled();
  QuietStderr() { hv::Log::setStderr(false); }
  ~QuietStderr() { hv::Log::setStderr(was); }
};

TEST(DeviceLog, RepeatedLinesAreCountedInTheFileButReachRingSinksAndCountsEachTime) {
  hvtest::TempDir dir;
  auto file = dir / "halvane.log";
  QuietStderr quiet;
  hv::Log::setFile(file);
  hv::LogCapture capture;
  // Counts run on from earlier tests, so the difference is what gets compared.
  const uint64_t infosBefore = hv::Log::count(hv::LogLevel::Info);
  for (int i = 0; i < 5000; ++i) hv::Log::info("Crowd step");
  hv::Log::flush();
  EXPECT_EQ(readAll(file), "[I] Crowd step\n") << "the count waits for a different line, not the frame";
  hv::Log::warning("Crowd step");  // another level is another line
  hv::Log::warning("Crowd step");
  hv::Log::info("other");
  for (int i = 0; i < 3; ++i) hv::Log::error("again");
  hv::Log::setFile({});  // closing tells the count still owed

  // Stops early with a short message if repeats were written out: 5000 lines of 15 bytes would
  // make the comparison below print 75000 bytes.
  ASSERT_LT(readAll(file).size(), 1000u) << "every repeat was written";
  EXPECT_EQ(readAll(file),
            "[I] Crowd step\n[I] (last line repeated 4999 more times)\n"
            "[W] Crowd step\n[W] (last line repeated 1 more time)\n"
            "[I] other\n[E] again\n[E] (last line repeated 2 more times)\n");
  // 5000 infos, 2 warnings, 1 more info and 3 errors make 5006 lines; the infos alone make 5001.
  EXPECT_EQ(capture.lines().size(), 5006u);
  EXPECT_EQ(hv::Log::count(hv::LogLevel::Info) - infosBefore, 5001u);
  EXPECT_EQ(capture.errors().size(), 3u);
  auto ring = hv::Log::recent();
  ASSERT_GE(ring.size(), 3u);
  EXPECT_EQ(ring[ring.size() - 3].text, "again");
  // Each repeat takes its own sequence number, so the first and third "again" lie two apart.
  EXPECT_EQ(ring[ring.size() - 3].seq + 2, ring.back().seq);
}

TEST(DeviceLog, RepeatCountsFromManyThreadsAddUpToEveryLine) {
  hvtest::TempDir dir;
  auto file = dir / "halvane.log";
  QuietStderr quiet;
  hv::Log::setFile(file);
  // Each thread logs six texts, "run 0" to "run 5", 500 times each, so the four threads give 12000
  // lines in total.
  constexpr int kThreads = 4, kLines = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Runs of one text, so repeats come both from one thread and across threads.
      for (int i = 0; i < kLines; ++i)
        hv::Log::info("thread " + std::to_string(t) + " run " + std::to_string(i / 500));
    });
  for (auto& th : threads) th.join();
  hv::Log::setFile({});

  std::map<std::string, uint64_t> seen;
  std::istringstream in(readAll(file));
  std::string line, last;
  // A count line belongs to the text line just before it. The loop therefore adds the number to
  // the last text seen, and stoull stops at the space after the digits.
  const std::string mark = "[I] (last line repeated ";
  while (std::getline(in, line)) {
    if (line.rfind(mark, 0) == 0) {
      ASSERT_FALSE(last.empty());
      seen[last] += std::stoull(line.substr(mark.size()));
    } else {
      last = line;
      seen[last] += 1;
    }
  }
  uint64_t total = 0;
  for (const auto& [text, n] : seen) total += n;
  EXPECT_EQ(total, uint64_t{kThreads} * kLines);
  // However the threads interleave, this text comes from one thread and must add up to its 500
  // lines.
  EXPECT_EQ(seen["[I] thread 2 run 3"], 500u);
}

TEST(DeviceLog, FileIsMovedAsideWhileTheGameRunsOncePastItsLimit) {
  hvtest::TempDir dir;
  auto file = dir / "halvane.log";
  QuietStderr quiet;
  hv::Log::setFileLimit(4096);
  hv::Log::setFile(file);
  std::vector<std::string> written;
  for (int i = 0; i < 200; ++i) {
    written.push_back("[W] line " + std::to_string(i) + " " + std::string(60, 'x') + "\n");
    // Strips the four characters "[W] " and the newline, which the log adds itself, so each entry
    // of written equals its line in the file.
    hv::Log::warning(written.back().substr(4, written.back().size() - 5));
  }
  hv::Log::setFile({});
  // The limit is static, so it is put back for the tests that follow.
  hv::Log::setFileLimit(hv::Log::kDefaultFileLimit);

  const std::string older = readAll(dir / "halvane.log.1"), current = readAll(file);
  // A file may pass the limit by at most its last line, since the move comes once the limit is
  // passed. The 200 lines make about 14700 bytes, so the file is moved aside several times and
  // each move replaces the older one.
  EXPECT_LE(current.size(), 4096u + written.back().size());
  EXPECT_GT(older.size(), 4096u);
  EXPECT_LE(older.size(), 4096u + written.back().size());
  EXPECT_FALSE(std::filesystem::exists(dir / "halvane.log.1.1"));
  // The two files hold the newest lines, in order, without a gap.
  std::string tail;
  // Joins lines from the newest backwards until they are as long as both files together; a lost,
  // cut or reordered line then breaks the equality.
  for (auto it = written.rbegin(); it != written.rend() && tail.size() < older.size() + current.size(); ++it)
    tail.insert(0, *it);
  EXPECT_EQ(older + current, tail);
}

TEST(DeviceLog, AnythingButARegularFileIsRefusedWithoutWaiting) {
  hvtest::TempDir dir;
  const auto fifo = dir / "fifo.log", folder = dir / "folder.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::filesystem::create_directories(folder);
  // A FIFO with a reader opens at once; it must be refused all the same.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  for (const std::filesystem::path& path : {fifo, folder, std::filesystem::path("/dev/null")}) {
    for (bool withReader : {false, true}) {
      if (withReader && path != fifo) continue;
      SCOPED_TRACE(path.string() + (withReader ? " with a reader" : ""));
      if (!withReader && path == fifo) ::close(std::exchange(reader, -1));
      hv::LogCapture capture;
      QuietStderr quiet;
      // Opening a FIFO for writing normally waits for a reader, so the call runs on another
      // thread, where a hang shows up as a timeout instead of stopping the whole run.
      auto done = std::async(std::launch::async, [&] { hv::Log::setFile(path); });
      if (done.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        ADD_FAILURE() << "setFile blocked";
        ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // lets it go
      }
      // The task uses path by reference, so it must have ended before this round does.
      done.wait();
      ASSERT_EQ(capture.errors().size(), 1u);
      EXPECT_NE(capture.errors()[0].find(path.string()), std::string::npos);
      // A refused file leaves the other outputs working.
      hv::Log::warning("still logging");
      EXPECT_TRUE(capture.contains("still logging"));
      hv::Log::setFile({});
    }
  }
  if (reader >= 0) ::close(reader);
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
  // The one argument has index 0, so {2} has no value, {x} is not a number and the last brace is
  // never closed.
  EXPECT_EQ(hv::format("{2} {x} {", 1), "{2} {x} {") << "unknown placeholders stay as written";
  // Rounding -0.0001 to two places would print "-0.00" if the sign were kept.
  EXPECT_EQ(hv::fixed(-0.0001, 2), "0.00") << "no negative zero in reports";
  EXPECT_EQ(hv::fixed(1.005, 1), "1.0");
  // Widened to double, 0.1f is 0.10000000149, so the text must be made from the float's own
  // precision.
  EXPECT_EQ(hv::toText(0.1f), "0.1");
  EXPECT_EQ(hv::toText(true), "True");
}

}  // namespace
