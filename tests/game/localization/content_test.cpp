// The shipped localization content: a description for every catalogue entry and
// a complete menu table.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/platform/resources.h"
#include "game/localization/localizator_obx.h"

using namespace Halvane;

namespace {

// One catalogue item to check. Its description is looked up by folder and key, where the key is
// the template root's name if the template exists and the fallback otherwise.
struct Entry {
  std::string folder;    // description folder of the category
  std::string path;      // template path
  std::string fallback;  // the key to use while the template is still being made
};

// Pairs each list field of SPAWN_lists in the scene file with its description folder. The two
// names can differ, as with "PropsArray" and "Prop".
const std::pair<const char*, const char*> kCategories[] = {
    {"PropsArray", "Prop"},      {"NPCArray", "NPC"},     {"OBXArray", "OBX"},
    {"WeaponsArray", "Weapons"}, {"ToolsArray", "Tools"}, {"MapsArray", "Maps"}};

// The lists of the gameplay scene once it exists; until then the planned lists.
std::vector<Entry> catalogueEntries() {
  std::vector<Entry> out;
  std::ifstream scene(hv::Resources::root().parent_path() / "scenes" / "Gameplay.scene.json");
  if (scene) {
    // Parsing without exceptions turns a malformed file into a discarded value, which contains no
    // "objects", so the planned lists below are used.
    nlohmann::json doc = nlohmann::json::parse(scene, nullptr, false);
    // A stack of object arrays still to visit, which reaches children at any depth without
    // recursion. The pointers lead into doc, so doc must stay unchanged during the walk.
    std::vector<const nlohmann::json*> todo;
    if (doc.contains("objects")) todo.push_back(&doc["objects"]);
    while (!todo.empty()) {
      const nlohmann::json* objs = todo.back();
      todo.pop_back();
      for (const auto& o : *objs) {
        if (o.contains("children")) todo.push_back(&o["children"]);
        for (const auto& c : o.value("components", nlohmann::json::array()))
          if (c.value("type", "") == "SPAWN_lists")
            for (auto [field, folder] : kCategories)
              for (const auto& p : c.value(field, nlohmann::json::array()))
                if (p.is_string()) out.push_back({folder, p.get<std::string>(), ""});
      }
    }
    // A scene that yields no entries also falls through to the planned lists.
    if (!out.empty()) return out;
  }
  // Props need a separate name because the file name is not the key: "LabCrate" is described under
  // "Wooden crate". For the people, weapons and tools below, the file name serves as both.
  const std::pair<const char*, const char*> props[] = {
      {"LabCrate", "Wooden crate"},    {"LabBarrelBlue", "Blue barrel"}, {"LabBarrelRed", "Red barrel"},
      {"LabCanister", "Gas canister"}, {"LabChair", "Office chair"},     {"LabPlant", "Potted plant"},
      {"LabMonitor", "Monitor"}};
  for (auto [file, name] : props) out.push_back({"Prop", std::string("Maps/Lab/") + file, name});
  for (const char* p : {"D-class", "Scientist", "Security", "MTF", "Chaos", "Aggressive"})
    out.push_back({"NPC", std::string("People/") + p, p});
  out.push_back({"OBX", "OBX/OBX-173", "OBX-173"});
  for (const char* p : {"Pistol", "Shotgun", "Rifle"})
    out.push_back({"Weapons", std::string("Weapons/") + p, p});
  for (const char* p : {"Medkit", "AmmoBox"}) out.push_back({"Tools", std::string("Tools/") + p, p});
  return out;
}

// True for an empty string too, since there is then no character outside the set to find.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

TEST(LocalizationContent, EveryCatalogueEntryHasAnEnglishDescription) {
  hv::World world;
  const std::vector<Entry> entries = catalogueEntries();
  ASSERT_FALSE(entries.empty());
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.path);
    // For "Maps/Lab/LabCrate" without a template the key stays "Wooden crate", read from
    // Descriptions/Prop/Wooden crate. Once the template exists, its root's name takes over, so
    // renaming that root means renaming the description.
    std::string key = e.fallback;
    if (world.templates().exists(e.path)) {
      hv::SceneObject* root = world.templates().load(e.path);
      ASSERT_NE(root, nullptr);
      key = root->name();
    }
    // Entries read from the scene have an empty fallback, so for them a missing template stops the
    // test here.
    ASSERT_FALSE(key.empty()) << "a shipped entry whose template is missing";
    std::optional<std::string> text = readTextResource("Localization/Descriptions/" + e.folder + "/" + key);
    ASSERT_TRUE(text.has_value()) << "no description for " << key;
    // The separator is the section sign in UTF-8, so four parts mean three signs in the text. Only
    // the first part has to hold text; the others may be blank.
    std::vector<std::string> parts = splitOn(*text, "\xC2\xA7");
    EXPECT_EQ(parts.size(), 4u) << "one part per language";
    EXPECT_FALSE(blank(parts[0])) << "English part of " << key;
  }
}

TEST(LocalizationContent, MenuTableHasEveryLanguageOnEveryLine) {
  std::optional<std::string> table = readTextResource("Localization/Menu");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->find('\r'), std::string::npos) << "a carriage return would stay in the Arabic cell";
  std::vector<std::string> lines = splitOn(*table, "\n");
  EXPECT_GE(lines.size(), 12u);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> cells = splitOn(lines[i], ";");
    // This has to be an ASSERT, because the loop below reads cells up to index 4. Column 0 is not
    // checked for text; columns 1 to 4 are.
    ASSERT_EQ(cells.size(), 5u) << "line " << i << ": " << lines[i];
    for (size_t c = 1; c < 5; ++c) EXPECT_FALSE(blank(cells[c])) << "line " << i << " column " << c;
  }
}
