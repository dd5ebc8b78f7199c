/*
 * Fills a label with text in the stored language, from a menu table or from the description of the
 * catalogue's current choice. Enabling the component starts UpdateLocalization(), and update()
 * starts it again on every frame while the shared isUpdating flag is up. That routine re-reads the
 * language, then either fills the label at once from the table or, after a wait, starts
 * ReadCSV_Description(). The description path picks a reader by category, which leaves the split
 * text in ReadedText for the label.
 */
#include "game/localization/localizator_obx.h"

#include <string>

#include "engine/base/log.h"
#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(Localizator_OBX);

namespace {
constexpr std::string_view kDescriptionsRoot = "Localization/Descriptions/";
// Spelled as its two UTF-8 bytes, so the match does not depend on the encoding of the source.
constexpr std::string_view kPartSeparator = "\xC2\xA7";  // '§'

// The language and the refresh flag are statics that belong to no component, so their reset is
// registered here; the constant exists only to run that registration.
const bool kLanguageCleared = hv::clearedWithWorld([] {
  LocalizatorClass::language = LocalizatorClass::Languager::eng;
  LocalizatorClass::isUpdating = false;
});
}  // namespace

std::vector<std::string> splitOn(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  // An empty separator would be found at the same place for ever, and the loop below would never
  // advance.
  if (sep.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  size_t from = 0;
  for (size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, from)) {
    parts.emplace_back(text.substr(from, at - from));
    from = at + sep.size();
  }
  // The rest after the last separator is added even when empty, so "a;;b;" gives "a", "", "b", ""
  // and the result has at least one part.
  parts.emplace_back(text.substr(from));
  return parts;
}

std::string utf8Of(uint16_t ch) {
  uint32_t c = ch;
  // Surrogates have no UTF-8 form of their own, and a single 16-bit unit cannot carry a pair.
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes: U+00A7 becomes C2 A7, the same bytes as kPartSeparator.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::optional<std::string> readTextResource(std::string_view path) {
  std::filesystem::path file = hv::Resources::resolve(path, {".txt", ".csv", ".json", ".bytes"});
  if (file.empty()) return std::nullopt;
  return hv::files::readText(file);
}

void Localizator_OBX::reflect(hv::ClassBuilder<Localizator_OBX>& c) {
  c.field("LocalizatorMode", &Localizator_OBX::LocalizatorMode)
      .field("betweenWords", &Localizator_OBX::betweenWords)
      .field("lineSeparator", &Localizator_OBX::lineSeparator)
      .field("gettedText", &Localizator_OBX::gettedText)
      .field("ReadedText", &Localizator_OBX::ReadedText)
      .field("CsvFile", &Localizator_OBX::CsvFile)
      .field("OBX_file", &Localizator_OBX::OBX_file)
      .field("PROP_file", &Localizator_OBX::PROP_file)
      .field("NPC_file", &Localizator_OBX::NPC_file)
      .field("lineToRead", &Localizator_OBX::lineToRead);
}

hv::ui::Text* Localizator_OBX::label() const { return sceneObject().getComponent<hv::ui::Text>(); }

void Localizator_OBX::logFailure(const std::string& what) const {
  hv::Log::error("Localizator_OBX on " + sceneObject().name() + ": " + what + "; the label keeps its text");
}

void Localizator_OBX::onEnable() { startRoutine(UpdateLocalization()); }

void Localizator_OBX::start() {
  // Every category's description is shown only while OBX_file holds a resource,
  // so one is loaded up front.
  OBX_file.path = readTextResource(kPreloadPath) ? std::string(kPreloadPath) : std::string();
}

void Localizator_OBX::update() {
  // Runs may overlap in description mode, as each takes over 200 ms and a new one starts every
  // frame. ReadCSV_Description() bears this because it does not suspend between clearing
  // ReadedText and using it.
  if (LocalizatorClass::isUpdating) startRoutine(UpdateLocalization());
}

hv::Task Localizator_OBX::UpdateLocalization() {
  // The stored number is cast unchecked, so the language may be outside the enum; both readers
  // check it against the parts they really have.
  LocalizatorClass::language =
      static_cast<LocalizatorClass::Languager>(hv::SettingsStore::instance().getInt("Lang", 0));
  if (LocalizatorMode == TOfLtr::menu) {
    readCSV_Menu();
  } else if (LocalizatorMode == TOfLtr::descriptions) {
    co_await hv::waitMs(kDescriptionDelayMs);
    // Runs as a routine of its own with a second wait, so the text changes at least 64 + 150 = 214
    // ms after the refresh began.
    startRoutine(ReadCSV_Description());
  }
  co_await hv::nextFrame();
}

// Every check comes before gettedText and the label are touched, so a failure leaves both as they
// were. The split knows no quoting: a cell cannot contain the separator.
void Localizator_OBX::readCSV_Menu() {
  if (!CsvFile.isSet()) return logFailure("no menu table (CsvFile) is set");
  std::optional<std::string> table = readTextResource(CsvFile.path);
  if (!table) return logFailure("menu table \"" + CsvFile.path + "\" cannot be read");
  std::vector<std::string> lines = splitOn(*table, utf8Of(lineSeparator));
  if (lineToRead < 0 || static_cast<size_t>(lineToRead) >= lines.size())
    return logFailure("menu table \"" + CsvFile.path + "\" has no line " + std::to_string(lineToRead));
  std::vector<std::string> cells = splitOn(lines[static_cast<size_t>(lineToRead)], utf8Of(betweenWords));
  // Column 0 is never shown: rus (1) reads cells[2]. Widened to 64 bits first, so adding one
  // cannot overflow on an extreme stored value.
  const int64_t column = static_cast<int64_t>(LocalizatorClass::language) + 1;
  if (column < 1 || column >= static_cast<int64_t>(cells.size()))
    return logFailure("line " + std::to_string(lineToRead) + " of \"" + CsvFile.path + "\" has no column " +
                      std::to_string(column));
  gettedText = cells[static_cast<size_t>(column)];
  if (hv::ui::Text* text = label()) text->text = gettedText;
}

hv::Task Localizator_OBX::ReadCSV_Description() {
  co_await hv::waitMs(kDescriptionReadMs);
  // The choice's own category, not the one on show: the choice may come from
  // another category or from the recent row.
  ReadedText.clear();
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  // With no catalogue, or a choice that has no category, no reader runs; ReadedText stays empty
  // and the missing-lines text is shown below.
  if (const std::optional<ArraySPAWNLIST> category =
          lists ? lists->categoryOf(lists->SelectedInstance) : std::nullopt) {
    switch (*category) {
      case ArraySPAWNLIST::Prop: ReadPROPtexts(); break;
      case ArraySPAWNLIST::NPC: ReadNPCtexts(); break;
      case ArraySPAWNLIST::OBX: ReadOBXtexts(); break;
      case ArraySPAWNLIST::Weapons: ReadWEAPONStexts(); break;
      case ArraySPAWNLIST::Tools: ReadTOOLStexts(); break;
      case ArraySPAWNLIST::Maps: ReadMAPStexts(); break;
    }
  }
  hv::ui::Text* text = label();
  if (OBX_file.isSet() && !ReadedText.empty()) {
    const int64_t part = static_cast<int64_t>(LocalizatorClass::language);
    // A description split into two parts has nothing for italian (2): this is logged and the label
    // keeps its text, unlike the branch below, which replaces it.
    if (part < 0 || part >= static_cast<int64_t>(ReadedText.size())) {
      logFailure("the description has " + std::to_string(ReadedText.size()) + " parts, none for language " +
                 std::to_string(part));
      co_return;
    }
    if (text) {
      text->text = ReadedText[static_cast<size_t>(part)];
      // Set on every refresh, so leaving Arabic also puts the label back to the left.
      text->alignment = LocalizatorClass::language == LocalizatorClass::Languager::arab
                            ? hv::TextAnchor::UpperRight
                            : hv::TextAnchor::UpperLeft;
    }
  } else {
    if (text) text->text = std::string(kMissingLines);
    hv::Log::warning(kMissingLinesLog);
  }
  co_await hv::nextFrame();
}

// Builds the path from folder and object name, such as "Localization/Descriptions/OBX/OBX-173".
// The target keeps only the path, and is emptied when nothing can be read; the text itself goes to
// ReadedText.
void Localizator_OBX::readDescription(std::string_view folder, hv::TextRef& target) {
  hv::SceneObject* chosen = SPAWN_lists::Selected();
  std::string path(kDescriptionsRoot);
  path += folder;
  path += '/';
  if (chosen) path += chosen->name();
  std::optional<std::string> text = readTextResource(path);
  target.path = text ? path : std::string();
  // Splitting an empty text would give one empty part, which would pass for a description and
  // blank the label instead of showing the missing-lines text.
  if (text && !text->empty())
    ReadedText = splitOn(*text, kPartSeparator);
  else
    ReadedText.clear();
}

void Localizator_OBX::ReadPROPtexts() { readDescription("Prop", PROP_file); }
void Localizator_OBX::ReadNPCtexts() { readDescription("NPC", NPC_file); }
void Localizator_OBX::ReadOBXtexts() { readDescription("OBX", OBX_file); }
// Weapons, tools and maps have no reference of their own and share the one for props.
void Localizator_OBX::ReadWEAPONStexts() { readDescription("Weapons", PROP_file); }
void Localizator_OBX::ReadTOOLStexts() { readDescription("Tools", PROP_file); }
void Localizator_OBX::ReadMAPStexts() { readDescription("Maps", PROP_file); }

}  // namespace Halvane
