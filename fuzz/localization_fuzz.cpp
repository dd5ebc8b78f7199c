// Menu tables and description texts, read by the labels that show them: the bytes
// are both the menu table a menu label reads its cell from and the description a
// description label shows for the catalogue's choice, for each of the four
// languages, and every label is laid out as the interface draws it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/platform/resources.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "fuzz_support.h"
#include "game/catalogue/spawn_lists.h"
#include "game/localization/localizator_obx.h"

using Halvane::Localizator_OBX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  static const bool ready = [] {
    hv::Resources::setRootForTests(hvfuzz::scratch() / "resources");
    hv::SettingsStore::resetInstance(hvfuzz::scratch() / "localization-settings.json");
    return true;
  }();
  (void)ready;
  const auto text = hvfuzz::asText(data, size);
  hvfuzz::writeFile(hvfuzz::scratch() / "resources/Localization/Menu.csv", text);
  hvfuzz::writeFile(hvfuzz::scratch() / "resources/Localization/Descriptions/OBX/OBX-173.txt", text);

  for (int lang = 0; lang < 4; ++lang) {
    hv::SettingsStore::instance().setInt("Lang", lang);
    hv::World world;
    world.templates().registerSource("Fuzz/OBX-173", R"({"format": 1, "object": {"name": "OBX-173"}})");
    world.templates().load("Fuzz/OBX-173");
    auto* lists = world.createObject("Catalogue")->addComponent<Halvane::SPAWN_lists>();
    lists->OBXArray = {{"Fuzz/OBX-173"}};
    lists->SelectedInstance = hv::TemplateRef("Fuzz/OBX-173");

    auto labelFor = [&](Localizator_OBX::TOfLtr mode, int line) {
      // Filled in before it is enabled, as a scene's label is.
      hv::SceneObject* o = world.createObject("Label");
      o->setActive(false);
      auto* label = o->addComponent<hv::ui::Text>();
      auto* loc = o->addComponent<Localizator_OBX>();
      loc->LocalizatorMode = mode;
      loc->lineToRead = line;
      loc->CsvFile.path = "Localization/Menu";
      o->setActive(true);
      return label;
    };
    std::vector<hv::ui::Text*> labels;
    for (int line = 0; line < 4; ++line) labels.push_back(labelFor(Localizator_OBX::TOfLtr::menu, line));
    labels.push_back(labelFor(Localizator_OBX::TOfLtr::descriptions, 0));
    // Long enough for a description label's two waits.
    for (int ms = 0; ms < Localizator_OBX::kDescriptionDelayMs + Localizator_OBX::kDescriptionReadMs + 8;
         ++ms)
      world.frame(1'000'000);
    for (hv::ui::Text* label : labels) (void)label->layout();
  }
  return 0;
}
