/*
 * Makes a uniquely named directory under the system's temporary path on construction and removes
 * it with its contents on destruction.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <random>
#include <string>

namespace hvtest {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto base = std::filesystem::temp_directory_path();
  std::random_device rd;
  for (;;) {
    auto name = "halvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(rd() % 100000);
    path_ = base / name;
    std::error_code ec;
    // The result is false when the name is already taken, so the loop tries another.
    if (std::filesystem::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace hvtest
