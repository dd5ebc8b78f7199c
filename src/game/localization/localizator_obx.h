#pragma once
// Localized labels. The language in force is kept in LocalizatorClass; a
// Localizator_OBX fills its label either from one line of a semicolon-separated
// menu table (one column per language) or with the description of the catalogue's
// current choice, read from "Localization/Descriptions/<Category>/<name>", whose
// text holds the four languages separated by '§'.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv {
class Task;
namespace ui {
class Text;
}
}  // namespace hv

namespace Halvane {

class LocalizatorClass {
 public:
  // Also the "Lang" value, the part of a description and (plus one) the menu column.
  enum class Languager : int32_t { eng = 0, rus = 1, italian = 2, arab = 3 };

  // Re-read from "Lang" each time a label refreshes.
  static inline Languager language = Languager::eng;
  // Set for a moment after a language change: every label then refreshes each frame.
  static inline bool isUpdating = false;
};

// Splits text on every occurrence of sep, keeping empty parts (so "" gives one
// empty part). An empty separator gives the whole text as one part.
std::vector<std::string> splitOn(std::string_view text, std::string_view sep);
// The UTF-8 form of one 16-bit character (a lone surrogate gives U+FFFD).
std::string utf8Of(uint16_t ch);
// A built-in text resource, or nothing when it is missing; never logs.
std::optional<std::string> readTextResource(std::string_view path);

class Localizator_OBX : public hv::Component {
  HV_CLASS(Localizator_OBX, hv::Component)
 public:
  enum class TOfLtr : int32_t { menu = 0, descriptions = 1 };

  static constexpr int kDescriptionDelayMs = 64;  // before the description is read
  static constexpr int kDescriptionReadMs = 150;  // then before it is shown
  static constexpr std::string_view kPreloadPath = "Localization/Descriptions/OBX/OBX-173";
  static constexpr std::string_view kMissingLines = "Отсутствуют строки информации в CSV файле локализации";
  static constexpr std::string_view kMissingLinesLog =
      "Информация отсутствует, обновите список объектов, либо дополните CSV файл локализации";

  TOfLtr LocalizatorMode = TOfLtr::menu;
  uint16_t betweenWords = u';';
  uint16_t lineSeparator = u'\n';
  std::string gettedText;
  std::vector<std::string> ReadedText;
  hv::TextRef CsvFile;
  // Also the presence test for every category's description (see ReadCSV_Description).
  hv::TextRef OBX_file;
  hv::TextRef PROP_file;
  hv::TextRef NPC_file;
  int32_t lineToRead = 0;

  void onEnable() override;
  void start() override;
  void update() override;

  hv::Task UpdateLocalization();
  hv::Task ReadCSV_Description();
  void readCSV_Menu();
  void ReadPROPtexts();
  void ReadNPCtexts();
  void ReadOBXtexts();
  void ReadWEAPONStexts();
  void ReadTOOLStexts();
  void ReadMAPStexts();

  static void reflect(hv::ClassBuilder<Localizator_OBX>& c);

 private:
  hv::ui::Text* label() const;
  void readDescription(std::string_view folder, hv::TextRef& target);
  void logFailure(const std::string& what) const;
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::LocalizatorClass::Languager, {"eng", Halvane::LocalizatorClass::Languager::eng},
              {"rus", Halvane::LocalizatorClass::Languager::rus},
              {"italian", Halvane::LocalizatorClass::Languager::italian},
              {"arab", Halvane::LocalizatorClass::Languager::arab})
HV_ENUM_NAMES(Halvane::Localizator_OBX::TOfLtr, {"menu", Halvane::Localizator_OBX::TOfLtr::menu},
              {"descriptions", Halvane::Localizator_OBX::TOfLtr::descriptions})
