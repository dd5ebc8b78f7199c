#pragma once
// Navigation settings: the walker the mesh is built for, the voxel grid, tiling and
// the agents' runtime budget. Read from assets/config/navigation.json; a bad file or
// value is one error line and the defaults stand.
#include <filesystem>
#include <string_view>

namespace hv {

struct NavConfig {
  // The walker: a person is about 8 tall and 2 wide.
  float agentRadius = 1.0f;
  float agentHeight = 8.0f;
  float agentMaxClimb = 2.0f;   // a stair step of boxes
  float agentMaxSlope = 45.0f;  // degrees
  // The voxel grid and the tiles (tileSize in cells).
  float cellSize = 0.5f;
  float cellHeight = 0.25f;
  int tileSize = 64;
  float regionMinSize = 8.0f;  // cells^(1/2), as Recast takes it
  float regionMergeSize = 20.0f;
  float edgeMaxLength = 12.0f;  // world units
  float edgeMaxError = 1.3f;
  int vertsPerPoly = 6;
  float detailSampleDistance = 6.0f;  // in cells
  float detailSampleMaxError = 1.0f;  // in cell heights
  // Pieces smaller than this (square units) that are not the largest piece are cut
  // away: box tops, the insides of walls, slivers at tile borders.
  float minIslandArea = 100.0f;
  // Runtime.
  int maxSearchNodes = 8192;
  int maxPathPolys = 256;
  int pathSearchesPerStep = 8;       // full path searches run per physics step
  float retargetReach = 6.0f;        // a destination moved less than this slides the old path
  float placementDownRange = 10.0f;  // how far below an object its agent may land
  float separationWeight = 2.0f;

  bool operator==(const NavConfig&) const = default;
};

// Reads the file; any problem (missing file, bad JSON, wrong or out-of-range value,
// unknown key) is one error line naming the file, and what could not be read keeps
// its default.
NavConfig loadNavConfig(const std::filesystem::path& file);
// Parses the text of a config file; `name` names it in the error line.
NavConfig parseNavConfig(std::string_view text, std::string_view name);
// assets/config/navigation.json
std::filesystem::path defaultNavConfigPath();

}  // namespace hv
