// Rounding without the maths library: the same whole numbers as llround and
// roundf for the non-negative values the views round, the values next to a
// half included.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/round_half_up.h"

TEST(RoundHalfUp, MatchesTheMathsLibraryNearHalves) {
    const double doubles[] = {0.0,
                              0.5,
                              std::nextafter(0.5, 0.0),
                              0.49999999999999994,
                              1.5,
                              2.5,
                              53.0,
                              0.53 * 100.0,
                              std::nextafter(52.5, 0.0),
                              52.5,
                              1048575.5,
                              4503599627370495.5,  // the last double with a half
                              9007199254740993.0,
                              1e18};
    for (double d : doubles) {
        EXPECT_EQ(round_half_up(d), std::llround(d)) << d;
    }
    const float floats[] = {0.0f,  0.5f,       std::nextafter(0.5f, 0.0f), 123.45f * 100.0f, 99.5f,
                            100.5f, 8388607.5f, 8388609.0f,                 1.8e12f,          std::nextafter(1.5f, 2.0f)};
    for (float f : floats) {
        EXPECT_EQ(static_cast<float>(round_half_up(f)), roundf(f)) << f;
    }
}
