// Runs every file of the folders (or the files) given through the target once, in
// name order, the way the normal builds test that no saved input crashes again.
// A crash, a sanitizer report, one input running longer than a minute
// (HALVANE_REPLAY_SECONDS) or a single allocation of more than 1 GiB (what
// `make fuzz` counts as a finding too) fails the run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

constexpr size_t kMaxAllocation = size_t{1} << 30;

#if defined(__SANITIZE_ADDRESS__)
#define HALVANE_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVANE_REPLAY_ASAN 1
#endif
#endif

#ifdef HALVANE_REPLAY_ASAN
// AddressSanitizer owns malloc: it reports an allocation over this size and stops.
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=1024:allocator_may_return_null=0";
}
#else
// glibc's allocator behind ours, so the libraries' allocations are checked too.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

namespace {
[[noreturn]] void tooLarge(size_t size) {
  char line[128];
  int n = std::snprintf(line, sizeof line, "replay: allocation of %zu bytes, over the limit\n", size);
  (void)!write(2, line, static_cast<size_t>(n));
  std::abort();
}
}  // namespace

extern "C" void* malloc(size_t size) {
  if (size > kMaxAllocation) tooLarge(size);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  if (size != 0 && count > kMaxAllocation / size) tooLarge(count * size);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
  if (size > kMaxAllocation) tooLarge(size);
  return __libc_realloc(p, size);
}
#endif

namespace {
char g_current[4096];  // the input being run, for the alarm's line

void onAlarm(int) {
  const char head[] = "replay: hang: ";
  const char tail[] = " ran past the time limit\n";
  (void)!write(2, head, sizeof head - 1);
  (void)!write(2, g_current, strlen(g_current));
  (void)!write(2, tail, sizeof tail - 1);
  _exit(1);
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p = argv[i];
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else if (std::filesystem::is_regular_file(p)) {
      inputs.push_back(p);
    } else {
      std::fprintf(stderr, "replay: no such file or folder: %s\n", p.c_str());
      return 2;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  const char* limit = std::getenv("HALVANE_REPLAY_SECONDS");
  const unsigned seconds = limit ? static_cast<unsigned>(std::strtoul(limit, nullptr, 10)) : 60;
  signal(SIGALRM, onAlarm);
  for (const auto& p : inputs) {
    std::snprintf(g_current, sizeof g_current, "%s", p.c_str());
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", p.c_str(), bytes.size());
    auto start = std::chrono::steady_clock::now();
    // A copy of exactly the file's size, so a read past its end is caught.
    std::vector<uint8_t> copy(bytes);
    alarm(seconds);
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
    alarm(0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "replay:   %.1f ms\n", ms);
  }
  std::printf("replay: %zu inputs ran\n", inputs.size());
  return 0;
}
