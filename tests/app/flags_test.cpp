// The command line's numeric flags: a bad value is one line naming the flag and the value.
#include "app/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using halvane_app::readRealAbove;
using halvane_app::readWholeNumber;

// The output starts at 7, so the 7 in the failing rows proves that a refused value leaves it
// untouched. 18446744073709551615 is the largest uint64_t; one more is still made of digits, so it
// is reported as out of range and not as no number.
TEST(Flags, WholeNumbersAndTheLineABadOneGives) {
  struct Case {
    const char* text;
    std::string error;  // empty: read
    uint64_t value;
  } cases[] = {
      {"250", "", 250},
      {"0", "", 0},
      {"18446744073709551615", "", UINT64_MAX},
      {"abc", R"(--steps: not a whole number: "abc")", 7},
      {"", R"(--steps: not a whole number: "")", 7},
      {"12x", R"(--steps: not a whole number: "12x")", 7},
      {"1.5", R"(--steps: not a whole number: "1.5")", 7},
      {"-1", R"(--steps: not a whole number: "-1")", 7},
      {" 5", R"(--steps: not a whole number: " 5")", 7},
      {"nan", R"(--steps: not a whole number: "nan")", 7},
      {"18446744073709551616", R"(--steps: out of range 0..18446744073709551615: "18446744073709551616")", 7},
  };
  for (const Case& c : cases) {
    uint64_t v = 7;
    // The return value is the error line itself, empty on success, so one comparison covers both
    // outcomes.
    EXPECT_EQ(readWholeNumber("--steps", c.text, v), c.error) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Both bounds are allowed values. With a signed target "-5" is a number outside the range, while
// the unsigned read above calls "-1" no whole number. "99999999999" does not fit an int and still
// gets the range line.
TEST(Flags, ABoundedFlagNamesItsRange) {
  struct Case {
    const char* text;
    std::string error;
    int value;
  } cases[] = {
      {"1", "", 1},
      {"10000", "", 10000},
      {"0", R"(--fps: out of range 1..10000: "0")", 60},
      {"10001", R"(--fps: out of range 1..10000: "10001")", 60},
      {"-5", R"(--fps: out of range 1..10000: "-5")", 60},
      {"99999999999", R"(--fps: out of range 1..10000: "99999999999")", 60},
      {"sixty", R"(--fps: not a whole number: "sixty")", 60},
  };
  for (const Case& c : cases) {
    int v = 60;
    EXPECT_EQ(readWholeNumber("--fps", c.text, v, 1, 10000), c.error) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// --time-scale: a speed above 0 and at most 4.
TEST(Flags, ARealAboveALimitNamesTheRangeAndRefusesWhatIsNoNumber) {
  // The lower limit is excluded and the upper one included: 0 is refused, 4 is read. 1e999 and
  // 1e-999 are too large and too small for a double but are still written as numbers, so they get
  // the range line; nan has no place in any order and is refused as no number.
  struct Case {
    const char* text;
    std::string error;
    double value;
  } cases[] = {
      {"0.25", "", 0.25},
      {"4", "", 4},
      {"2.5e-1", "", 0.25},
      {"0.001", "", 0.001},
      {"0", R"(--time-scale: out of range, above 0 and at most 4: "0")", 1},
      {"-1", R"(--time-scale: out of range, above 0 and at most 4: "-1")", 1},
      {"4.0001", R"(--time-scale: out of range, above 0 and at most 4: "4.0001")", 1},
      {"inf", R"(--time-scale: out of range, above 0 and at most 4: "inf")", 1},
      {"1e999", R"(--time-scale: out of range, above 0 and at most 4: "1e999")", 1},
      {"1e-999", R"(--time-scale: out of range, above 0 and at most 4: "1e-999")", 1},
      {"nan", R"(--time-scale: not a number: "nan")", 1},
      {"fast", R"(--time-scale: not a number: "fast")", 1},
      {"", R"(--time-scale: not a number: "")", 1},
      {"2x", R"(--time-scale: not a number: "2x")", 1},
      {" 2", R"(--time-scale: not a number: " 2")", 1},
  };
  for (const Case& c : cases) {
    double v = 1;
    EXPECT_EQ(readRealAbove("--time-scale", c.text, v, 0, 4), c.error) << c.text;
    // The comparison is exact: the text must give the same double as the literal in the table.
    EXPECT_EQ(v, c.value) << c.text;
  }
}

}  // namespace
