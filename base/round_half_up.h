// Rounding of a non-negative value to the nearest whole number, halves up:
// what llround and roundf give for such values, without the maths library,
// which tarvok would otherwise load on every start for these two calls.
#pragma once

#include <cstdint>
#include <type_traits>

// x >= 0 and below 2^63. The fraction x - trunc(x) is exact in binary
// floating point, so a value just under a half is never rounded up.
template <class F>
    requires std::is_floating_point_v<F>
constexpr int64_t round_half_up(F x) {
    const auto whole = static_cast<int64_t>(x);
    return x - static_cast<F>(whole) >= static_cast<F>(0.5) ? whole + 1 : whole;
}
