#pragma once
// A catalogue on a 1 ms virtual clock: templates "T/A".."T/G", a main camera with
// click sounds, and helpers that build slot buttons and labels.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio_service.h"
#include "engine/audio/audio_source.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/platform/resources.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"
#include "game/ui/sound_on_click.h"
#include "support/temp_dir.h"

namespace cattest {

// Seven entries for the lists: templates "T/A".."T/G", and their names.
inline const std::vector<hv::TemplateRef> kSeven = {{"T/A"}, {"T/B"}, {"T/C"}, {"T/D"},
                                                    {"T/E"}, {"T/F"}, {"T/G"}};
inline const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G"};

struct Catalogue : ::testing::Test {
  hvtest::TempDir dir;
  hv::World world;
  Halvane::SPAWN_lists* lists = nullptr;
  Halvane::SoundOnClick* sounds = nullptr;
  hv::AudioSource* cameraSource = nullptr;

  void SetUp() override {
    hv::Resources::setRootForTests(dir.path());
    // Click sounds long enough that every click is still playing when counted.
    for (int i = 0; i < 4; ++i)
      write("Sounds/Click" + std::to_string(i) + ".sound.json",
            R"({"format": 1, "length": 5, "layers": [{"wave": "sine", "frequency": 440}]})");
    for (const char* n : {"A", "B", "C", "D", "E", "F", "G"})
      world.templates().registerSource(std::string("T/") + n,
                                       std::string(R"({"format": 1, "object": {"name": ")") + n + "\"}}");
    hv::SceneObject* cam = world.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<hv::Camera>();
    cameraSource = cam->addComponent<hv::AudioSource>();
    cameraSource->playOnAwake = false;
    sounds = cam->addComponent<Halvane::SoundOnClick>();
    for (int i = 0; i < 4; ++i) sounds->samples.push_back({"Sounds/Click" + std::to_string(i)});
    lists = world.createObject("Catalogue")->addComponent<Halvane::SPAWN_lists>();
  }
  void TearDown() override { hv::Resources::setRootForTests({}); }

  void write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((dir.path() / rel).parent_path());
    std::ofstream(dir.path() / rel) << text;
  }
  void ms(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(1'000'000);
  }
  size_t clicks() { return world.service<hv::AudioService>().voiceCount(); }
  std::string lastSound() const { return cameraSource->clip.path; }

  // A button with a text label as its first child.
  hv::ui::Button* labelledButton(const std::string& name, hv::ui::Text** label = nullptr) {
    hv::SceneObject* o = world.createObject(name);
    auto* b = o->addComponent<hv::ui::Button>();
    hv::SceneObject* l = world.createObject(name + " label");
    l->transform().setParent(&o->transform(), false);
    auto* t = l->addComponent<hv::ui::Text>();
    if (label) *label = t;
    return b;
  }
};

}  // namespace cattest
