/*
 * Reads, atomically replaces, lists and cleans up files, turning failures into return values,
 * error texts or log lines. The text and byte variants are thin wrappers: reads go through read(),
 * writes through writeAtomic(), which asks resolveLinks() for the real target, fills a temporary
 * file beside it and renames that over the target. Temporary names carry the writer's pid, which
 * removeStaleTemporaries() parses back to tell leftovers from writes in progress. The code that
 * builds the names and the code that parses them must therefore change together.
 */
#include "engine/platform/files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "engine/base/log.h"

namespace fs = std::filesystem;

namespace hv::files {
namespace {

std::string errnoText(int err) { return std::generic_category().message(err); }

// Owns one descriptor; a negative one, from a failed open, is allowed and never closed by the
// destructor. Copying is deleted because two owners would close the same number twice, and by then
// it might belong to another file.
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
    // Forgotten even when close fails: Linux has released the number by then, and a second close
    // could hit a descriptor opened since.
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
  // The pid separates processes, the salt separates runs that reuse a pid, and the counter
  // separates writes within a run. Masking the counter to 16 bits keeps the tail at 8 + 4 = 12 hex
  // digits, which temporaryWriter() insists on: pid 1234, salt 0xab and counter 2 give
  // ".tmp-1234-000000ab0002".
  std::snprintf(buf, sizeof buf, ".tmp-%d-%08x%04x", static_cast<int>(::getpid()), salt, counter++ & 0xffffu);
  return buf;
}

// Writes everything or returns errno.
int writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken. EINTR means
    // nothing was written, and the same call is repeated.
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

// The order of steps carries the guarantee: content is written, synced and closed before the
// rename, or a crash could leave the final name on incomplete data. The temporary file shares the
// target's folder because rename cannot cross file systems.
bool writeAtomic(const fs::path& path, const uint8_t* data, size_t size, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error)
      *error = why;
    else
      Log::error("Could not write " + path.string() + ": " + why);
    return false;
  };
  if (!path.has_filename()) return fail("not a file name");

  std::string linkError;
  std::optional<fs::path> resolved = resolveLinks(path, &linkError);
  if (!resolved) return fail(linkError);
  const fs::path& target = *resolved;
  const std::string via = target == path ? std::string() : " (the link's target " + target.string() + ")";

  fs::path dir = target.parent_path();
  // A bare file name has an empty parent, which stat and open would reject.
  if (dir.empty()) dir = ".";
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail("a folder is in the way" + via);
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("no folder " + dir.string() + via);

  // Hidden, so a listing with "*" never picks up a half-written file.
  fs::path temp = dir / ("." + target.filename().string() + tempSuffix());

  // O_EXCL refuses a name that already exists, so two writers can never share a temporary file.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(errnoText(errno) + via);

  // The error number comes in as an argument because unlink may overwrite errno before the message
  // is built.
  auto failAndRemove = [&](int err) {
    ::unlink(temp.c_str());
    return fail(errnoText(err) + via);
  };
  if (int err = writeAll(fd.get(), data, size)) return failAndRemove(err);
  if (::fsync(fd.get()) != 0) return failAndRemove(errno);
  if (int err = fd.close()) return failAndRemove(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return failAndRemove(errno);

  // Make the rename itself durable; the new content is in place either way.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  if (error) error->clear();
  return true;
}

// The pid in a temporary file's name ".<fileName>.tmp-<pid>-<12 hex digits>", or
// -1 when the name is not one of ours (for that file name, or any when empty).
long temporaryWriter(std::string_view name, std::string_view fileName) {
  constexpr std::string_view kMark = ".tmp-";
  if (name.size() < 2 || name[0] != '.') return -1;
  size_t mark;
  // With a file name given, the mark must follow it directly. Without one, the last mark is taken,
  // since the file's own name may contain ".tmp-" too; a position below 2 would leave no name
  // between the leading dot and the mark.
  if (!fileName.empty()) {
    if (name.substr(1, fileName.size()) != fileName) return -1;
    mark = 1 + fileName.size();
    if (name.substr(mark, kMark.size()) != kMark) return -1;
  } else {
    mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark < 2) return -1;
  }
  std::string_view rest = name.substr(mark + kMark.size());
  size_t dash = rest.find('-');
  // The limit of ten digits keeps the sum below from overflowing a 64-bit long.
  if (dash == 0 || dash == std::string_view::npos || dash > 10) return -1;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return -1;
    pid = pid * 10 + (c - '0');
  }
  std::string_view salt = rest.substr(dash + 1);
  if (salt.size() != 12) return -1;
  for (char c : salt)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
  return pid;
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
  // The status starts as Failed, so the early returns below only have to fill in the error.
  ReadResult r;
  // Non-blocking so that a FIFO planted where a file should be cannot stall us.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    r.status = errno == ENOENT ? ReadResult::Status::Missing : ReadResult::Status::Failed;
    r.error = errnoText(errno);
    return r;
  }
  struct stat st {};
  // Asks the open descriptor rather than the path, so the checks apply to the very file that is
  // read even if the path is replaced meanwhile.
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
    // Checked before appending, so data never exceeds the limit; a file of exactly maxBytes still
    // passes.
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

bool writeTextAtomic(const fs::path& path, std::string_view text, std::string* error) {
  return writeAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

bool writeBytesAtomic(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
  return writeAtomic(path, bytes.data(), bytes.size(), error);
}

std::optional<fs::path> resolveLinks(const fs::path& path, std::string* error) {
  fs::path at = path;
  // The kernel's own limit for a chain of links.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A failed lstat also ends the walk with success, because the target may be a file that does
    // not exist yet.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // The spare byte reveals a link that changed after lstat: for a size of 10 the buffer holds
    // 11, and a readlink that fills it may have been cut short. Links that report size 0 get 256
    // bytes.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) {
      if (error)
        *error = "cannot read the link " + at.string() + ": " + errnoText(n < 0 ? errno : ENAMETOOLONG);
      return std::nullopt;
    }
    target.resize(static_cast<size_t>(n));
    fs::path next(target);
    // A relative target counts from the link's own folder: /a/link naming ../b/f gives /a/../b/f.
    // The ".." is left for the kernel, since collapsing it as text could name another file when a
    // folder is itself a link.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  if (error) *error = "too many levels of links";
  return std::nullopt;
}

size_t removeStaleTemporaries(const fs::path& dir, std::string_view fileName, std::chrono::seconds maxAge) {
  size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  const auto now = fs::file_time_type::clock::now();
  // A folder that cannot be opened sets ec, so the loop never runs and the result is 0.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    long pid = temporaryWriter(name, fileName);
    if (pid < 0) continue;
    std::error_code ec2;
    // is_regular_file() follows links, so links need their own test.
    if (!it->is_regular_file(ec2) || it->is_symlink(ec2)) continue;
    // kill(pid, 0) fails with ESRCH only when no such process exists. A pid reused
    // by another program keeps the file until it is old enough.
    bool writerGone = pid == 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    // Pid 0 counts as gone without asking, since kill would take it as the caller's own process
    // group. A living writer's file stays until it reaches maxAge: at the default 10 minutes, one
    // written 3 minutes ago is kept. A file whose time cannot be read is kept too.
    if (!writerGone) {
      auto written = fs::last_write_time(it->path(), ec2);
      if (ec2 || now - written < maxAge) continue;
    }
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

bool createDirectory(const fs::path& path, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  std::error_code ec2;
  // Success is judged by whether the folder exists now, so losing a race to another process that
  // creates it is no failure. The second error code preserves the reason from create_directories()
  // for the message.
  if (fs::is_directory(path, ec2)) return true;
  std::string why = ec ? ec.message() : std::string("a file is in the way");
  if (error)
    *error = "cannot create folder " + path.string() + ": " + why;
  else
    Log::error("Could not create folder " + path.string() + ": " + why);
  return false;
}

std::vector<fs::path> list(const fs::path& dir, std::string_view pattern, bool recursive) {
  // fnmatch needs a terminated string, which a string_view does not promise.
  const std::string glob(pattern);
  std::vector<std::pair<std::string, fs::path>> found;  // relative generic text, full path

  auto consider = [&](const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return;  // follows links to files, not to folders
    std::string name = entry.path().filename().string();
    // Only the file name is matched, so in a recursive listing "*.png" also finds "a/b.png".
    if (::fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) != 0) return;
    found.emplace_back(entry.path().lexically_relative(dir).generic_string(), entry.path());
  };

  std::error_code ec;
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    // Without follow_directory_symlink, links to folders are listed but not entered.
    fs::recursive_directory_iterator it(dir, options, ec), end;
    // An error during the walk ends it, and what was found so far is still returned.
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  } else {
    fs::directory_iterator it(dir, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  }

  // Directory iteration has no defined order, so the result is sorted by the relative text stored
  // with each path.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace hv::files
