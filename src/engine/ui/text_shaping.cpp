/*
 * Converts UTF-8 to code points, breaks them into lines in logical order, and shapes each line for
 * drawing from left to right. layoutText drives the rest: it decodes once, calls shapeLine for
 * every trial width while wrapping, and calls it again for the final glyphs. Line breaks must be
 * settled before reordering, because reversing a whole paragraph first would put its last words on
 * the first line.
 */
#include "engine/ui/text_shaping.h"

#include <fribidi.h>

#include <algorithm>

namespace hv {

std::u32string utf8ToUtf32(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    // The lead byte's high bits give the sequence length; 0 marks a continuation byte or an
    // invalid lead.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;  // a stray byte reads as one replacement character
    } else {
      // The mask strips the length bits: for C3 A9, n is 2, C3 & 1F leaves 3, and adding the low
      // six bits of A9 gives E9.
      cp = n == 1 ? c : c & (0x7F >> n);
      bool ok = true;
      for (size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      if (!ok) cp = 0xFFFD;
      // After a broken sequence only the lead byte is skipped, so a valid character right behind
      // it is still read.
      i += ok ? n : 1;
    }
    out.push_back(cp);
  }
  return out;
}

// Each branch puts the top bits in the lead byte and six bits in each following byte: 20AC becomes
// E2 82 AC.
std::string utf32ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

bool needsBidi(std::u32string_view s) {
  // Hebrew, Arabic and their presentation forms; anything else is shown as stored.
  return std::any_of(s.begin(), s.end(), [](char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
  });
}

}  // namespace

// The FriBidi calls depend on each other's output: types feed brackets, both feed the levels, and
// joining needs types and levels before shaping can pick letter forms. The failure paths return
// the logical text unchanged.
std::u32string shapeLine(std::u32string_view logical) {
  if (logical.empty() || !needsBidi(logical)) return std::u32string(logical);
  const auto len = static_cast<FriBidiStrIndex>(logical.size());
  std::vector<FriBidiChar> str(logical.begin(), logical.end());
  std::vector<FriBidiCharType> types(str.size());
  std::vector<FriBidiBracketType> brackets(str.size());
  std::vector<FriBidiLevel> levels(str.size());
  std::vector<FriBidiArabicProp> joining(str.size());
  fribidi_get_bidi_types(str.data(), len, types.data());
  fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
  // A neutral start lets FriBidi find the direction; it writes the result back into dir, which the
  // reordering then uses.
  FriBidiParType dir = FRIBIDI_PAR_ON;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &dir, levels.data()))
    return std::u32string(logical);
  fribidi_get_joining_types(str.data(), len, joining.data());
  fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  fribidi_shape(flags, levels.data(), len, joining.data(), str.data());
  const FriBidiLevel maxLevel =
      fribidi_reorder_line(flags, types.data(), len, 0, dir, levels.data(), str.data(), nullptr);
  // FriBidi returns the highest level plus one, so 0 means failure; str is already altered by
  // then, hence the copy from logical.
  if (maxLevel == 0) return std::u32string(logical);
  std::u32string out;
  out.reserve(str.size());
  for (FriBidiChar c : str)
    if (c != 0xFEFF) out.push_back(static_cast<char32_t>(c));  // ligatures leave fillers
  return out;
}

std::vector<TextLine> layoutText(std::string_view utf8, const TextLayoutParams& p) {
  const std::u32string text = utf8ToUtf32(utf8);
  // Without an advance callback every width is 0, so wrapping never breaks a line.
  auto adv = [&](char32_t c) { return p.advance ? p.advance(c) : 0.f; };
  auto widthOf = [&](std::u32string_view s) {
    float w = 0;
    for (char32_t c : s) w += adv(c);
    return w;
  };
  // Logical lines first: wrapping decides on logical text, shaping only changes
  // letter forms, so widths are measured on the shaped line.
  std::vector<std::u32string> logical;
  size_t start = 0;
  // Running i up to text.size() closes the last paragraph without a newline; empty text thus gives
  // one empty line, and "a\n" gives two.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != U'\n') continue;
    std::u32string para = text.substr(start, i - start);
    start = i + 1;
    if (!para.empty() && para.back() == U'\r') para.pop_back();
    if (!p.wrap || p.boxWidth <= 0) {
      logical.push_back(para);
      continue;
    }
    std::u32string line;
    size_t pos = 0;
    // The <= lets an empty paragraph pass once and keep its blank line.
    while (pos <= para.size()) {
      size_t end = para.find(U' ', pos);
      if (end == std::u32string::npos) end = para.size();
      std::u32string word = para.substr(pos, end - pos);
      std::u32string candidate = line.empty() ? word : line + U' ' + word;
      // An empty line accepts any word, even one too wide, and leaves the splitting to the loop
      // below.
      if (line.empty() || widthOf(shapeLine(candidate)) <= p.boxWidth) {
        line = candidate;
      } else {
        logical.push_back(line);
        line = word;
      }
      // A word wider than the box breaks between letters.
      while (widthOf(shapeLine(line)) > p.boxWidth && line.size() > 1) {
        // At least one letter is taken each time, so the loop ends even in a box narrower than a
        // letter. With 10-wide letters and a box of 100, 25 letters split into 10, 10 and 5, and
        // the next word may join the last 5.
        size_t n = line.size() - 1;
        while (n > 1 && widthOf(shapeLine(line.substr(0, n))) > p.boxWidth) --n;
        logical.push_back(line.substr(0, n));
        line = line.substr(n);
      }
      pos = end + 1;
    }
    logical.push_back(line);
  }
  std::vector<TextLine> lines;
  // Relies on TextAnchor's order, three columns per row: LowerCenter is 7, giving column 1 and row
  // 2.
  const int col = static_cast<int>(p.alignment) % 3, row = static_cast<int>(p.alignment) / 3;
  const float blockHeight = p.lineHeight * static_cast<float>(logical.size());
  // A block taller than the box gets a negative top when centred or bottom-aligned: 60 in a box of
  // 40, centred, starts at -10.
  float top = row == 0 ? 0 : row == 1 ? (p.boxHeight - blockHeight) * 0.5f : p.boxHeight - blockHeight;
  for (const auto& l : logical) {
    TextLine tl;
    tl.glyphs = shapeLine(l);
    tl.width = widthOf(tl.glyphs);
    float x = col == 0 ? 0 : col == 1 ? (p.boxWidth - tl.width) * 0.5f : p.boxWidth - tl.width;
    tl.origin = Vec2(x, top);
    top += p.lineHeight;
    lines.push_back(std::move(tl));
  }
  return lines;
}

}  // namespace hv
