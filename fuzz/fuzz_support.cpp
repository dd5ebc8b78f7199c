/*
 * Holds the process-wide state of the fuzz targets and writes their input files. The first call to
 * scratch() makes the temporary folder, and setUp() points the environment variables into it. Both
 * rest on function-local statics, so calling them for every input does the work once.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/base/log.h"

namespace hvfuzz {
namespace {

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvane-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) {
      std::perror("halvane fuzz: cannot make a scratch folder");
      std::abort();
    }
    dir = pattern;
  }
  ~Scratch() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

const std::filesystem::path& scratch() {
  static Scratch s;
  return s.dir;
}

void setUp() {
  static const bool done = [] {
    hv::Log::setStderr(std::getenv("HALVANE_FUZZ_LOG") != nullptr);
    setenv("HALVANE_DATA_DIR", (scratch() / "data").c_str(), 1);
    setenv("HALVANE_CONFIG_DIR", (scratch() / "config").c_str(), 1);
    return true;
  }();
  (void)done;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "halvane fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

}  // namespace hvfuzz
