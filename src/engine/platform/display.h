#pragma once
// The screen's density and safe area as the interface should use them: what the
// window system reports, unless a flag or an environment variable forces a value
// (tests, screenshots of a phone's layout on a desktop).
//
// Density is in dots per inch; a density-independent pixel (dp) is 1/160 inch, so
// a screen of D dpi has D/160 pixels per dp. A reported density below 160 (desktop
// monitors, seen from arm's length) counts as 160: a dp is never less than a pixel
// there. A forced density is taken as given.
//
// Safe-area insets are pixels kept clear of notches, rounded corners and gesture
// bars, from each edge. SDL 2.26 has no safe-area query, so the platform reports
// zero insets unless they are forced.
#include <optional>
#include <string>

namespace hv {

struct SafeInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SafeInsets&) const = default;
};

class Display {
 public:
  static constexpr float kBaselineDpi = 160;
  static constexpr float kMinDpi = 60, kMaxDpi = 1000;

  // --dpi: a number within [kMinDpi, kMaxDpi]; empty string on success, else the
  // reason ("--dpi: ...").
  static std::string forceDpi(const std::string& text);
  // --safe-insets: "left,top,right,bottom" pixels, each within [0, 4096].
  static std::string forceSafeInsets(const std::string& text);
  static void clearForced();

  // The forced density (flag, then $HALVANE_DPI), else the reported one (0: none
  // reported) raised to the baseline. A bad variable is one warning line and is
  // ignored.
  static float dpi(float reported);
  static float pixelsPerDp(float reported) { return dpi(reported) / kBaselineDpi; }
  // The forced insets (flag, then $HALVANE_SAFE_INSETS), else the reported ones.
  static SafeInsets safeInsets(const SafeInsets& reported = {});

  // Parsers shared by the flag and the variables; nullopt on a bad value.
  static std::optional<float> parseDpi(const std::string& text);
  static std::optional<SafeInsets> parseInsets(const std::string& text);
};

}  // namespace hv
