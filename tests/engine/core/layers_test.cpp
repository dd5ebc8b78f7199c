// Reading the layer table from a layers.json text.
#include "engine/core/layers.h"

#include <gtest/gtest.h>

#include "engine/base/log.h"

namespace {

TEST(LayerTableConfig, NumbersOutsideZeroToThirtyOneAreOneLineAndLeftOut) {
  struct Case {
    const char* value;
    int expect;  // -1: left out with one error line
  };
  // Several large values would land in range if they were cut to 32 bits: 4294967304 is 2^32 + 8
  // and would pass for 8, as would 9223372036854775816 (2^63 + 8) and -9223372036854775800 (-2^63
  // + 8). The range has to be checked on the full number.
  const Case cases[] = {
      {"0", 0},
      {"31", 31},
      {"8", 8},
      {"32", -1},
      {"-1", -1},
      {"4294967304", -1},
      {"4294967295", -1},
      {"18446744073709551615", -1},
      {"9223372036854775816", -1},
      {"-9223372036854775800", -1},
      {"3.0", -1},
      {"\"3\"", -1},
      {"null", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    hv::LogCapture log;
    auto t = hv::layers_detail::parseLayerTable(
        std::string(R"({"format": 1, "layers": {"Kept": 3, "Tried": )") + c.value + "}}", "layers.json");
    // Checked for each case, because a bad entry must cost the table only itself, not its good
    // neighbours.
    EXPECT_EQ(t.at("Kept"), 3);
    if (c.expect >= 0) {
      ASSERT_TRUE(t.contains("Tried"));
      EXPECT_EQ(t.at("Tried"), c.expect);
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_FALSE(t.contains("Tried"));
      ASSERT_EQ(log.errors().size(), 1u);
      EXPECT_TRUE(log.contains("layers.json: /layers/Tried")) << log.errors()[0];
    }
  }
}

}  // namespace
