// The density and safe-area insets the interface uses: forced by a flag or a
// variable, otherwise what the display reports, never under a pixel per dp.
#include "engine/platform/display.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/base/log.h"

namespace {

using hv::Display;

// Forced values are static and environment variables belong to the whole process, so both are
// cleared before and after each test to keep the order of tests from mattering.
struct DisplayDensity : ::testing::Test {
  void SetUp() override {
    Display::clearForced();
    unsetenv("HALVANE_DPI");
    unsetenv("HALVANE_SAFE_INSETS");
  }
  void TearDown() override { SetUp(); }
};

// At 160 dpi one dp is one pixel, so 400 gives 400 / 160 = 2.5. Reports of 0 and 96 are raised to
// 160, and 5000 is cut to kMaxDpi.
TEST_F(DisplayDensity, ReportedDensityCountsFromTheBaselineUp) {
  EXPECT_FLOAT_EQ(Display::dpi(0), 160) << "nothing reported";
  EXPECT_FLOAT_EQ(Display::dpi(96), 160) << "a desktop monitor";
  EXPECT_FLOAT_EQ(Display::pixelsPerDp(400), 2.5f) << "a phone";
  EXPECT_FLOAT_EQ(Display::dpi(5000), Display::kMaxDpi);
}

TEST_F(DisplayDensity, FlagBeatsVariableBeatsReport) {
  setenv("HALVANE_DPI", "320", 1);
  EXPECT_FLOAT_EQ(Display::dpi(480), 320);
  // An empty string means the value was accepted; a refusal returns the reason.
  EXPECT_EQ(Display::forceDpi("120"), "");
  EXPECT_FLOAT_EQ(Display::dpi(480), 120) << "a forced density is taken as given, under 160 too";
}

TEST_F(DisplayDensity, BadValuesAreRefusedWithTheirReason) {
  for (const char* bad : {"", "abc", "59", "1001", "nan", "300dpi", "inf"})
    EXPECT_NE(Display::forceDpi(bad).find("--dpi: "), std::string::npos) << bad;
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,,3,4", "-1,0,0,0", "0,0,0,5000", "a,b,c,d"})
    EXPECT_NE(Display::forceSafeInsets(bad).find("--safe-insets: "), std::string::npos) << bad;
  // A refused list must not leave its valid leading numbers behind, as "1,2,3" could.
  EXPECT_EQ(Display::safeInsets(), hv::SafeInsets{}) << "nothing was forced";

  hv::LogCapture log;
  // Unlike a bad flag, a bad variable falls back to the reported density, with one warning that
  // names it.
  setenv("HALVANE_DPI", "lots", 1);
  EXPECT_FLOAT_EQ(Display::dpi(400), 400) << "a bad variable is ignored";
  ASSERT_EQ(log.warnings().size(), 1u);
  EXPECT_NE(log.warnings().front().find("HALVANE_DPI"), std::string::npos);
}

TEST_F(DisplayDensity, InsetsAreForcedOrReported) {
  EXPECT_EQ(Display::safeInsets({1, 2, 3, 4}), (hv::SafeInsets{1, 2, 3, 4}));
  setenv("HALVANE_SAFE_INSETS", "0,90,0,60", 1);
  EXPECT_EQ(Display::safeInsets(), (hv::SafeInsets{0, 90, 0, 60}));
  // The variable is still set here, so this also shows the flag winning.
  EXPECT_EQ(Display::forceSafeInsets("90,0,60,24"), "");
  EXPECT_EQ(Display::safeInsets(), (hv::SafeInsets{90, 0, 60, 24}));
}

}  // namespace
