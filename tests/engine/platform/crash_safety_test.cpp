// A writer killed at any moment (kill -9, the phone's battery) must leave every file
// either as it was or as it was about to be, and the next start must clean up after
// it. A forked child writes the settings store and a picture in a loop and is killed
// at random moments, many times over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "engine/base/log.h"
#include "engine/platform/files.h"
#include "engine/platform/image.h"
#include "engine/platform/settings_store.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using hvtest::namesIn;
using hvtest::readRaw;

namespace {

constexpr int kKills = 200;

// Two versions of everything; the child writes them in turn.
void fill(hv::SettingsStore& s, int version) {
  for (int i = 0; i < 40; ++i) s.setInt("count" + std::to_string(i), version * 1000 + i);
  s.setFloat("volume", 0.25f + static_cast<float>(version));
  s.setString("name", std::string(3000 + 700 * version, static_cast<char>('a' + version)));
  if (version == 1)
    s.setString("only in one", "x");
  else
    s.deleteKey("only in one");
}

hv::Image picture(int version) {
  hv::Image img;
  img.width = 96;
  img.height = 64;
  img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
  for (size_t i = 0; i < img.rgba.size(); ++i)
    img.rgba[i] = static_cast<uint8_t>((i * (version ? 7 : 13)) ^ (i >> (version ? 5 : 3)));
  return img;
}

std::set<std::string> temporariesIn(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& name : namesIn(dir))
    if (name.find(".tmp-") != std::string::npos) found.insert(name);
  return found;
}

// Writes both files over and over; after each round one byte on the pipe. Never
// returns.
[[noreturn]] void writeForever(const fs::path& settings, const fs::path& png, int ready) {
  hv::Log::setStderr(false);
  hv::SettingsStore store(settings);
  const hv::Image images[2] = {picture(0), picture(1)};
  for (int version = 1;; version ^= 1) {
    fill(store, version);
    if (!store.save()) ::_exit(3);
    if (!hv::savePng(png, images[version])) ::_exit(4);
    char byte = 1;
    if (::write(ready, &byte, 1) != 1) ::_exit(5);
  }
}

// Runs the game once on the folder; its exit code, with everything it printed.
int runGame(const std::string& program, const fs::path& dir, std::string& output) {
  const fs::path out = dir / "game-output.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execl(program.c_str(), program.c_str(), "--headless", "--steps", "1", "--data-dir", dir.c_str(),
            "--config-dir", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  output = readRaw(out);
  fs::remove(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CrashSafety, AKilledWriterLeavesTheOldOrTheNewFileAndTheNextStartCleansUp) {
  hvtest::TempDir dir;
  const fs::path settings = dir / "settings.json";
  const fs::path pictures = dir / "pictures", png = pictures / "card.png";
  fs::create_directories(pictures);

  // What each version looks like on disk, written the normal way.
  std::string settingsText[2], pngBytes[2];
  for (int v = 0; v < 2; ++v) {
    const fs::path ref = dir / ("reference" + std::to_string(v));
    fs::create_directories(ref);
    {
      hv::SettingsStore s(ref / "settings.json");
      fill(s, v);
    }
    ASSERT_TRUE(hv::savePng(ref / "card.png", picture(v)));
    settingsText[v] = readRaw(ref / "settings.json");
    pngBytes[v] = readRaw(ref / "card.png");
    fs::remove_all(ref);
  }
  ASSERT_NE(settingsText[0], settingsText[1]);
  {
    hv::SettingsStore s(settings);
    fill(s, 0);
  }
  ASSERT_TRUE(hv::savePng(png, picture(0)));

  // One round without a kill says how long a round takes; the kills fall anywhere
  // in the first two rounds of each child.
  int pipes[2];
  ASSERT_EQ(::pipe(pipes), 0);
  auto spawn = [&] {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipes[0]);
      writeForever(settings, png, pipes[1]);
    }
    return pid;
  };
  auto waitRound = [&] {
    char byte;
    return ::read(pipes[0], &byte, 1) == 1;
  };
  auto stop = [&](pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Rounds the child finished but nobody read.
    int flags = ::fcntl(pipes[0], F_GETFL);
    ::fcntl(pipes[0], F_SETFL, flags | O_NONBLOCK);
    while (waitRound()) {
    }
    ::fcntl(pipes[0], F_SETFL, flags);
    return status;
  };
  auto t0 = std::chrono::steady_clock::now();
  pid_t first = spawn();
  ASSERT_GT(first, 0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(waitRound()) << "the writer failed";
  const auto round = (std::chrono::steady_clock::now() - t0) / 4;
  stop(first);

  std::mt19937 random(20270103);
  std::uniform_int_distribution<int64_t> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(round).count() * 2);
  int seen[2][2] = {{0, 0}, {0, 0}};  // [file][version]
  int leftBehind = 0;                 // kills that left a temporary file
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    pid_t pid = spawn();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    const int status = stop(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself: " << status;

    const std::string text = readRaw(settings), bytes = readRaw(png);
    const int settingsVersion = text == settingsText[0] ? 0 : text == settingsText[1] ? 1 : -1;
    const int pngVersion = bytes == pngBytes[0] ? 0 : bytes == pngBytes[1] ? 1 : -1;
    ASSERT_NE(settingsVersion, -1) << "the settings file is neither version:\n" << text.substr(0, 300);
    ASSERT_NE(pngVersion, -1) << "the picture is neither version (" << bytes.size() << " bytes)";
    seen[0][settingsVersion]++;
    seen[1][pngVersion]++;
    if (!temporariesIn(dir.path()).empty() || !temporariesIn(pictures).empty()) ++leftBehind;

    // The next start: a clean load, and nothing left lying about.
    std::optional<hv::Image> decoded = hv::loadImageFile(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba, picture(pngVersion).rgba);
    hv::LogCapture log;
    {
      hv::SettingsStore fresh(settings);
      EXPECT_EQ(fresh.getInt("count7"), settingsVersion * 1000 + 7);
      EXPECT_EQ(fresh.hasKey("only in one"), settingsVersion == 1);
      EXPECT_FALSE(fresh.dirty());
    }
    hv::files::removeStaleTemporaries(pictures);
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
    ASSERT_EQ(temporariesIn(dir.path()), std::set<std::string>{});
    ASSERT_EQ(temporariesIn(pictures), std::set<std::string>{});
  }
  // The kills landed all over the rounds: both versions of each file survived some,
  // and some caught a write half-way.
  for (int file = 0; file < 2; ++file)
    for (int version = 0; version < 2; ++version) EXPECT_GT(seen[file][version], 0) << file << " " << version;
  EXPECT_GT(leftBehind, 0);
  std::cout << "round " << std::chrono::duration_cast<std::chrono::microseconds>(round).count()
            << " us; settings old/new " << seen[0][0] << "/" << seen[0][1] << ", picture " << seen[1][0]
            << "/" << seen[1][1] << ", kills mid-write " << leftBehind << " of " << kKills << "\n";
  ::close(pipes[0]);
  ::close(pipes[1]);

#ifdef HALVANE_PROGRAM
  if (std::getenv("HALVANE_TEST_EMULATED")) GTEST_SKIP() << "the game is not run under an emulator here";
  // Last, the game itself starts on what the last kill left.
  pid_t pid = spawn();
  std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
  stop(pid);
  std::string output;
  EXPECT_EQ(runGame(HALVANE_PROGRAM, dir.path(), output), 0) << output;
  EXPECT_EQ(output.find("[E]"), std::string::npos) << output;
  EXPECT_EQ(readRaw(dir / "halvane.log").find("[E]"), std::string::npos);
  hv::LogCapture log;
  hv::SettingsStore fresh(settings);
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(temporariesIn(dir.path()), std::set<std::string>{});
#endif
}

}  // namespace
