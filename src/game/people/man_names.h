#pragma once
// The name tables people draw their names from.
#include <array>
#include <string>

namespace Halvane {

// Name tables of people. Draws use the engine's one random source, so a seeded
// run names everybody the same way.
struct ManNames {
  static const std::array<const char*, 37> names;
  static const std::array<const char*, 32> surnames;

  static std::string TakeName();
  static std::string TakeSurname();
};

}  // namespace Halvane
