/*
 * Turns resource names into files on disk and loads them as text or images. A loader screens the
 * name, looks for a file under the current root, and hands what it finds to the file reader or
 * image decoder. An empty path means "no file" at each stage. The root override is shared static
 * state, read afresh on each lookup.
 */
#include "engine/platform/resources.h"

#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"

namespace fs = std::filesystem;

namespace hv {
namespace {

fs::path& rootOverride() {
  static fs::path root;
  return root;
}

// The path below the resources folder, or empty when it would leave it.
fs::path safeRelative(std::string_view resourcePath) {
  if (resourcePath.empty()) return {};
  fs::path rel{std::string(resourcePath)};
  if (rel.is_absolute() || rel.has_root_directory() || rel.has_root_name()) return {};
  // Whole components are compared: "a/../b" is refused although it stays inside, while "a..b"
  // passes.
  for (const fs::path& part : rel)
    if (part == "..") return {};
  return rel;
}

// With the error_code overload, a failed query counts as "not a file" instead of throwing.
bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// One warning line for either reason a resource cannot be had.
fs::path resolveOrWarn(std::string_view path, std::initializer_list<std::string_view> exts) {
  // resolve() returns empty for a rejected name and for a missing file alike, so checking first
  // tells the two warnings apart.
  if (safeRelative(path).empty()) {
    Log::warning("Resource path rejected: " + std::string(path));
    return {};
  }
  fs::path file = Resources::resolve(path, exts);
  if (file.empty()) Log::warning("Resource not found: " + std::string(path));
  return file;
}

}  // namespace

fs::path Resources::root() { return rootOverride().empty() ? Application::resourcesPath() : rootOverride(); }

void Resources::setRootForTests(fs::path root) { rootOverride() = std::move(root); }

fs::path Resources::resolve(std::string_view resourcePath,
                            std::initializer_list<std::string_view> extensions) {
  fs::path rel = safeRelative(resourcePath);
  if (rel.empty()) return {};
  fs::path base = root() / rel;
  if (isFile(base)) return base;
  for (std::string_view ext : extensions) {
    // Appended, not replaced: names like "OBX-173.v2" carry dots of their own.
    fs::path candidate = base;
    // With ".txt" that name gives "OBX-173.v2.txt"; replace_extension would give "OBX-173.txt".
    candidate += std::string(ext);
    if (isFile(candidate)) return candidate;
  }
  return {};
}

std::optional<std::string> Resources::loadText(std::string_view path) {
  fs::path file = resolveOrWarn(path, {".txt", ".csv", ".json", ".bytes"});
  if (file.empty()) return std::nullopt;
  return files::readText(file);
}

std::optional<Image> Resources::loadImage(std::string_view path) {
  fs::path file = resolveOrWarn(path, {".png", ".jpg", ".jpeg"});
  if (file.empty()) return std::nullopt;
  return loadImageFile(file);
}

}  // namespace hv
