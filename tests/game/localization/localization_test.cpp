// Localized labels: the language from "Lang", menu cells, description parts and
// alignment, and the missing-lines text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/platform/resources.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"
#include "game/localization/localizator_obx.h"
#include "support/temp_dir.h"

using namespace Halvane;
using Lang = LocalizatorClass::Languager;

namespace {

// Runs labels against a resource root and a settings store inside a temporary directory, so
// tables, descriptions and "Lang" come from the test itself. `dir` is declared before `world`, so
// the world is destroyed while the directory object still exists.
struct Localization : ::testing::Test {
  hvtest::TempDir dir;
  hv::World world;
  SPAWN_lists* lists = nullptr;

  void SetUp() override {
    hv::Resources::setRootForTests(dir.path());
    hv::SettingsStore::resetInstance(dir.path() / "settings.json");
    // The parts stand in the order of the "Lang" numbers: 0 picks "Statue" and 3 the Arabic part.
    write("Localization/Descriptions/OBX/OBX-173.txt", "Statue§Статуя§Statua§تمثال");
    write("Localization/Menu.csv", "k;A;B;C;D\nsecond;E;R;I;AR");
    // Loaded as the catalogue's scene would have them.
    for (const char* n : {"OBX-173", "Crate", "Nobody", "Mute", "Stray"}) {
      world.templates().registerSource(std::string("T/") + n,
                                       std::string(R"({"format": 1, "object": {"name": ")") + n + "\"}}");
      world.templates().load(std::string("T/") + n);
    }
    // "Stray" is in no list.
    lists = world.createObject("Catalogue")->addComponent<SPAWN_lists>();
    // The empty entry ahead of the crate makes a lookup get past a blank before it can find the
    // prop's category.
    lists->PropsArray = {{}, {"T/Crate"}};
    lists->NPCArray = {{"T/Nobody"}};
    lists->OBXArray = {{"T/Mute"}, {"T/OBX-173"}};
  }
  void TearDown() override {
    // The root and the store are static state that outlives the fixture. Clearing them keeps a
    // later test from working in this test's directory.
    hv::Resources::setRootForTests({});
    hv::SettingsStore::resetInstance({});
  }
  void write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((dir.path() / rel).parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file when
    // write() returns. Opening it this way truncates, so writing the same path again replaces the
    // old text.
    std::ofstream(dir.path() / rel) << text;
  }
  void ms(int n = 1) {
    // A frame is given in nanoseconds, so 1'000'000 makes one call to frame() one millisecond on
    // the world's clock.
    for (int i = 0; i < n; ++i) world.frame(1'000'000);
  }
  void setLang(int v) { hv::SettingsStore::instance().setInt("Lang", v); }

  // A label with its localizer, not yet enabled when `enabled` is false.
  std::pair<hv::ui::Text*, Localizator_OBX*> label(Localizator_OBX::TOfLtr mode, int line = 0,
                                                   const char* table = "Localization/Menu") {
    hv::SceneObject* o = world.createObject("Label");
    auto* text = o->addComponent<hv::ui::Text>();
    text->text = "before";
    text->alignment = hv::TextAnchor::MiddleCenter;
    auto* loc = o->addComponent<Localizator_OBX>();
    // Switched off before any frame has run, so the mode, line and table can be set first and the
    // enabling that follows sees them complete.
    loc->setEnabled(false);
    loc->LocalizatorMode = mode;
    loc->lineToRead = line;
    if (table) loc->CsvFile.path = table;
    return {text, loc};
  }
  // Refreshes as enabling does, and waits until a description has settled.
  void refresh(Localizator_OBX* loc) {
    // Switching off first makes the next line a real change of state even for a label that is
    // already on. A description then gets 230 ms, the same 1 + 204 + 25 that the timing test below
    // counts; a menu label needs one frame.
    loc->setEnabled(false);
    loc->setEnabled(true);
    ms(loc->LocalizatorMode == Localizator_OBX::TOfLtr::descriptions ? 230 : 1);
  }
};

TEST_F(Localization, SeparatorsDefaultToSemicolonAndLineFeed) {
  Localizator_OBX* loc = world.createObject("L")->addComponent<Localizator_OBX>();
  EXPECT_EQ(loc->betweenWords, 59);
  EXPECT_EQ(loc->lineSeparator, 10);
}

TEST_F(Localization, MenuLabelShowsTheColumnOfTheLanguage) {
  struct Case {
    int lang;  // -1: "Lang" absent
    int line;
    uint16_t between;
    const char* shown;  // null: the refresh fails and the label keeps its text
  } cases[] = {
      {-1, 0, u';', "A"},    {1, 0, u';', "B"},     {2, 0, u';', "C"},
      {3, 1, u';', "AR"},    {2, 0, u',', nullptr},  // the whole line is one cell
      {0, 2, u';', nullptr},                         // no such line
      {7, 0, u';', nullptr},                         // no such column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lang " + std::to_string(c.lang) + " line " + std::to_string(c.line));
    if (c.lang < 0)
      hv::SettingsStore::instance().deleteKey("Lang");
    else
      setLang(c.lang);
    auto [text, loc] = label(Localizator_OBX::TOfLtr::menu, c.line);
    loc->betweenWords = c.between;
    hv::LogCapture log;
    refresh(loc);
    if (c.shown) {
      EXPECT_EQ(text->text, c.shown);
      EXPECT_EQ(loc->gettedText, c.shown);
      EXPECT_TRUE(log.errors().empty());
    } else {
      // A failed refresh must leave no trace but one error: neither the label nor gettedText may
      // hold a partial result.
      EXPECT_EQ(text->text, "before");
      EXPECT_EQ(loc->gettedText, "");
      EXPECT_EQ(log.errors().size(), 1u);
    }
    EXPECT_EQ(text->alignment, hv::TextAnchor::MiddleCenter) << "menu labels keep their alignment";
  }
  // No table at all.
  auto [text, loc] = label(Localizator_OBX::TOfLtr::menu, 0, nullptr);
  hv::LogCapture log;
  refresh(loc);
  EXPECT_EQ(text->text, "before");
  EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(Localization, MenuLabelsFollowALanguageChangeWhileUpdating) {
  auto [text, loc] = label(Localizator_OBX::TOfLtr::menu, 1);
  refresh(loc);
  EXPECT_EQ(text->text, "E");
  setLang(1);
  ms(5);
  EXPECT_EQ(text->text, "E") << "only while isUpdating";
  // isUpdating is static and so shared by all labels and later tests. It is switched back off
  // right after the two frames, before the expectations.
  LocalizatorClass::isUpdating = true;
  ms(2);
  LocalizatorClass::isUpdating = false;
  EXPECT_EQ(text->text, "R");
  EXPECT_EQ(LocalizatorClass::language, Lang::rus);
}

TEST_F(Localization, DescriptionShowsThePartOfTheLanguageAboutTwoHundredMsAfterEnabling) {
  lists->ArrayMode = ArraySPAWNLIST::OBX;
  lists->SelectedInstance = {"T/OBX-173"};
  auto [text, loc] = label(Localizator_OBX::TOfLtr::descriptions);
  loc->setEnabled(true);
  ms();  // first frame: the preload
  EXPECT_EQ(loc->OBX_file.path, "Localization/Descriptions/OBX/OBX-173");
  // With the first frame this makes 205 ms, when the old text must still stand. The next 25 bring
  // it to 230, so the change has to fall between those two points.
  ms(204);
  EXPECT_EQ(text->text, "before");
  ms(25);
  EXPECT_EQ(text->text, "Statue") << "\"Lang\" absent: English";
  EXPECT_EQ(text->alignment, hv::TextAnchor::UpperLeft);

  setLang(3);
  refresh(loc);
  EXPECT_EQ(text->text, "تمثال");
  EXPECT_EQ(text->alignment, hv::TextAnchor::UpperRight);
  // The same label was just aligned to the upper right for Arabic, so going back to English shows
  // that the left alignment is set again and not merely left as it was.
  setLang(0);
  refresh(loc);
  EXPECT_EQ(text->alignment, hv::TextAnchor::UpperLeft);
}

TEST_F(Localization, DescriptionPartsAreSplitOnTheSectionSignOnly) {
  lists->ArrayMode = ArraySPAWNLIST::Prop;
  lists->SelectedInstance = {"T/Crate"};
  struct Case {
    const char* file;
    int lang;
    const char* shown;  // null: fails, the label keeps its text
  } cases[] = {
      {"A§B§C§D", 2, "C"},
      {"A§B", 1, "B"},
      {"A§B", 2, nullptr},
      {"A§B§C§D§E", 3, "D"},
      {" first; line\nsecond, line \n§B", 0, " first; line\nsecond, line \n"},
      {"§B", 0, ""},
  };
  auto [text, loc] = label(Localizator_OBX::TOfLtr::descriptions);
  ms();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The path stays the same from case to case while the content changes, so the expectations
    // hold only if each refresh reads the file again.
    write("Localization/Descriptions/Prop/Crate.txt", c.file);
    setLang(c.lang);
    text->text = "before";
    hv::LogCapture log;
    refresh(loc);
    EXPECT_EQ(text->text, c.shown ? c.shown : "before");
    // The test is on the pointer, not on the text: the "" of the last case is a success that shows
    // an empty part, and must log nothing.
    EXPECT_EQ(log.errors().size(), c.shown ? 0u : 1u);
    EXPECT_EQ(loc->PROP_file.path, "Localization/Descriptions/Prop/Crate");
  }
}

TEST_F(Localization, DescriptionsFollowTheChoicesOwnCategory) {
  const std::string missing(Localizator_OBX::kMissingLines);
  write("Localization/Descriptions/Prop/Crate.txt", "Crate§Ящик§Cassa§صندوق");
  write("Localization/Descriptions/NPC/Nobody.txt", "");
  // This file and Prop/Stray.txt are traps. The first would show up if the crate were looked up
  // under the category on show, the second if "Stray" were taken for a prop although no list holds
  // it.
  write("Localization/Descriptions/NPC/Crate.txt", "Not the crate's");
  write("Localization/Descriptions/Prop/Stray.txt", "Not the stray's");
  // The steps share one label and must keep their order, since its resource fields carry over.
  // "T/Mute" leaves OBX_file empty, so the crate after it gets the missing-lines text; "T/OBX-173"
  // fills the field again, and the same crate then shows its description.
  struct Step {
    const char* what;
    ArraySPAWNLIST shown;  // the category on show
    const char* chosen;    // null: nothing chosen
    const char* text;
  } steps[] = {
      {"a prop with a description, thanks to the preload", ArraySPAWNLIST::Prop, "T/Crate", "Crate"},
      {"the prop still, with another category on show", ArraySPAWNLIST::NPC, "T/Crate", "Crate"},
      {"nothing chosen", ArraySPAWNLIST::Prop, nullptr, missing.c_str()},
      {"an empty resource", ArraySPAWNLIST::NPC, "T/Nobody", missing.c_str()},
      {"a choice in no category", ArraySPAWNLIST::Prop, "T/Stray", missing.c_str()},
      {"an OBX entry without a resource", ArraySPAWNLIST::OBX, "T/Mute", missing.c_str()},
      {"then a prop that has one: OBX_file is empty now", ArraySPAWNLIST::Prop, "T/Crate", missing.c_str()},
      {"an OBX entry with a resource, props on show", ArraySPAWNLIST::Prop, "T/OBX-173", "Statue"},
      {"and the prop shows again", ArraySPAWNLIST::OBX, "T/Crate", "Crate"},
  };
  auto [text, loc] = label(Localizator_OBX::TOfLtr::descriptions);
  ms();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    lists->ArrayMode = s.shown;
    lists->SelectedInstance = s.chosen ? hv::TemplateRef(s.chosen) : hv::TemplateRef();
    hv::LogCapture log;
    refresh(loc);
    EXPECT_EQ(text->text, s.text);
    // The log entry and the missing-lines text must come together: neither may appear without the
    // other.
    EXPECT_EQ(log.contains(Localizator_OBX::kMissingLinesLog), std::string(s.text) == missing);
  }
}

TEST_F(Localization, SplitKeepsEmptyPartsAndMultiByteSeparators) {
  // A separator at the end yields a last empty part, so "a;;b;" has four, and an empty text yields
  // one empty part rather than none. Splitting on '\n' leaves the '\r' on "x\r". '§' and the
  // Arabic comma take two bytes each in UTF-8, which the split must consume whole.
  struct Case {
    const char* text;
    uint16_t sep;
    std::vector<std::string> parts;
  } cases[] = {
      {"a;;b;", u';', {"a", "", "b", ""}}, {"", u';', {""}},          {"x\r\ny", u'\n', {"x\r", "y"}},
      {"A§B", u'§', {"A", "B"}},           {"a،b", u'،', {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitOn(c.text, utf8Of(c.sep)), c.parts) << c.text;
}

}  // namespace
