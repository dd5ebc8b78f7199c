#include "engine/platform/files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "engine/base/log.h"

namespace fs = std::filesystem;

namespace hv::files {
namespace {

std::string errnoText(int err) { return std::generic_category().message(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports close's own error: on some file systems that is where
  // a failed write shows up.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string tempSuffix() {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t salt = std::random_device{}();
  char buf[32];
  std::snprintf(buf, sizeof buf, ".tmp-%d-%08x%04x", static_cast<int>(::getpid()), salt, counter++ & 0xffffu);
  return buf;
}

// Writes everything or returns errno.
int writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

bool writeAtomic(const fs::path& path, const uint8_t* data, size_t size) {
  auto fail = [&](const std::string& why) {
    Log::error("Could not write " + path.string() + ": " + why);
    return false;
  };
  if (!path.has_filename()) return fail("not a file name");

  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // Hidden, so a listing with "*" never picks up a half-written file.
  fs::path temp = dir / ("." + path.filename().string() + tempSuffix());

  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(errnoText(errno));

  auto failAndRemove = [&](int err) {
    ::unlink(temp.c_str());
    return fail(errnoText(err));
  };
  if (int err = writeAll(fd.get(), data, size)) return failAndRemove(err);
  if (::fsync(fd.get()) != 0) return failAndRemove(errno);
  if (int err = fd.close()) return failAndRemove(err);
  if (::rename(temp.c_str(), path.c_str()) != 0) return failAndRemove(errno);

  // Make the rename itself durable; the new content is in place either way.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return true;
}

template <typename Out>
std::optional<Out> readAs(const fs::path& path, size_t maxBytes) {
  ReadResult r = read(path, maxBytes);
  if (r.ok()) {
    if constexpr (std::is_same_v<Out, std::string>) {
      return std::move(r.data);
    } else {
      return Out(r.data.begin(), r.data.end());
    }
  }
  if (r.status != ReadResult::Status::Missing) Log::error("Could not read " + path.string() + ": " + r.error);
  return std::nullopt;
}

}  // namespace

bool exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

ReadResult read(const fs::path& path, size_t maxBytes) {
  ReadResult r;
  // Non-blocking so that a FIFO planted where a file should be cannot stall us.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    r.status = errno == ENOENT ? ReadResult::Status::Missing : ReadResult::Status::Failed;
    r.error = errnoText(errno);
    return r;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    r.error = errnoText(errno);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.error = S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file";
    return r;
  }
  auto tooBig = [&] {
    r.status = ReadResult::Status::TooBig;
    r.error = "larger than " + std::to_string(maxBytes) + " bytes";
    r.data.clear();
    return r;
  };
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooBig();

  // The size is only a hint (files grow, /proc reports 0): read until the end,
  // but never past the limit.
  r.data.reserve(static_cast<size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errnoText(errno);
      r.data.clear();
      return r;
    }
    if (n == 0) break;
    if (r.data.size() + static_cast<size_t>(n) > maxBytes) return tooBig();
    r.data.append(buf, static_cast<size_t>(n));
  }
  r.status = ReadResult::Status::Ok;
  return r;
}

std::optional<std::string> readText(const fs::path& path, size_t maxBytes) {
  return readAs<std::string>(path, maxBytes);
}

std::optional<std::vector<uint8_t>> readBytes(const fs::path& path, size_t maxBytes) {
  return readAs<std::vector<uint8_t>>(path, maxBytes);
}

bool writeTextAtomic(const fs::path& path, std::string_view text) {
  return writeAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool writeBytesAtomic(const fs::path& path, std::span<const uint8_t> bytes) {
  return writeAtomic(path, bytes.data(), bytes.size());
}

bool createDirectory(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  std::error_code ec2;
  if (fs::is_directory(path, ec2)) return true;
  Log::error("Could not create folder " + path.string() + ": " +
             (ec ? ec.message() : std::string("a file is in the way")));
  return false;
}

std::vector<fs::path> list(const fs::path& dir, std::string_view pattern, bool recursive) {
  const std::string glob(pattern);
  std::vector<std::pair<std::string, fs::path>> found;  // relative generic text, full path

  auto consider = [&](const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return;  // follows links to files, not to folders
    std::string name = entry.path().filename().string();
    if (::fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) != 0) return;
    found.emplace_back(entry.path().lexically_relative(dir).generic_string(), entry.path());
  };

  std::error_code ec;
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    // Without follow_directory_symlink, links to folders are listed but not entered.
    fs::recursive_directory_iterator it(dir, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  } else {
    fs::directory_iterator it(dir, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  }

  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace hv::files
