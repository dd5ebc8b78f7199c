#pragma once
// The game's built-in content under Application::resourcesPath(), addressed the
// way the game data names it: a '/' path without extension, such as
// "Localization/Descriptions/OBX/OBX-173". Main thread only.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/image.h"

namespace hv {

class Resources {
 public:
  // The file for resourcePath: the path itself when it names an existing file,
  // else the first of resourcePath + extension (in the order given) that is a
  // file. Empty when none is, and for absolute paths or any ".." component, so
  // content can never reach outside the resources folder. Never logs.
  static std::filesystem::path resolve(std::string_view resourcePath,
                                       std::initializer_list<std::string_view> extensions);

  // A miss is one warning line naming the path ("Resource not found: ...").
  static std::optional<std::string> loadText(std::string_view path);  // .txt .csv .json .bytes
  static std::optional<Image> loadImage(std::string_view path);       // .png .jpg .jpeg

  // Serves resources from this folder instead; empty restores the default.
  static void setRootForTests(std::filesystem::path root);
  static std::filesystem::path root();
};

}  // namespace hv
