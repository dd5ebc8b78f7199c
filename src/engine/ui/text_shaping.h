#pragma once
// Text for display: Arabic letters joined into their presentation forms and every
// line put in visual order (right-to-left runs reversed) with FriBidi, then laid out
// in lines inside a box. ImGui draws left to right only, so what it gets is already
// in visual order.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace hv {

std::u32string utf8ToUtf32(std::string_view utf8);
std::string utf32ToUtf8(std::u32string_view text);

// One line (no line breaks) in logical order to visual order, shaped. The
// paragraph direction comes from the first strong letter.
std::u32string shapeLine(std::u32string_view logical);

enum class TextAnchor : uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

struct TextLine {
  std::u32string glyphs;  // visual order, shaped
  Vec2 origin{0, 0};      // top left of the line, box coordinates (y down from the top)
  float width = 0;
};

struct TextLayoutParams {
  float boxWidth = 0, boxHeight = 0;
  float lineHeight = 0;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  std::function<float(char32_t)> advance;  // horizontal advance of one glyph
};

// Breaks at '\n' and, when wrapping, between words (a word longer than the box is
// broken between letters); shapes each line; places lines by the alignment.
std::vector<TextLine> layoutText(std::string_view utf8, const TextLayoutParams& params);

}  // namespace hv
