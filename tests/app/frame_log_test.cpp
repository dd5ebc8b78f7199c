// The frame log of --frame-log: a bad path is one line and no log; a good one is
// written whole at the end, replacing what was there.
#include "app/frame_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/base/log.h"
#include "support/temp_dir.h"

namespace {

using halvane_app::FrameLog;

// Binary mode keeps line ends as they were written. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(FrameLog, ABadPathIsOneLineAndTheGameGoesOnWithoutALog) {
  hvtest::TempDir dir;
  // A real folder, so that the second case names a path that exists but cannot be written as a
  // file.
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::filesystem::path path;
    std::string why;
  } cases[] = {
      {dir / "no such folder" / "frames.txt", "no folder " + (dir / "no such folder").string()},
      {dir / "folder", "it is a folder"},
      {"", "no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    hv::LogCapture log;
    FrameLog frames;
    EXPECT_FALSE(frames.open(c.path));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0], "--frame-log: cannot write " + c.path.string() + ": " + c.why);
    EXPECT_FALSE(frames.isOpen());
    // Adding to and closing a log that never opened must do nothing: close() still returns true
    // and the count stays at the one line from open().
    frames.add(1, 16'000'000);
    EXPECT_TRUE(frames.close());
    EXPECT_EQ(log.errors().size(), 1u) << "nothing more to say at the end";
  }
  // open() must not create the missing folder on its own.
  EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

TEST(FrameLog, OneLineAFrameWrittenWholeAtTheEnd) {
  hvtest::TempDir dir;
  const auto path = dir / "frames.txt";
  {
    // The inner block closes this stream, so the old text is on disk before the log opens the same
    // path.
    std::ofstream old(path);
    old << "an older log\n";
  }
  FrameLog frames;
  ASSERT_TRUE(frames.open(path));
  frames.add(1, 16'666'667);
  frames.add(2, 250'000'000);
  // Times come in nanoseconds and are written as milliseconds with three decimals: 1'234 ns is
  // 0.001234 ms and reads 0.001.
  frames.add(3, 1'234);
  EXPECT_EQ(slurp(path), "an older log\n") << "the old file stands until the end";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no file left beside it";
  EXPECT_TRUE(frames.close());
  EXPECT_EQ(slurp(path), "# frame ms\n1 16.667\n2 250.000\n3 0.001\n");
  EXPECT_FALSE(frames.isOpen());
}

}  // namespace
