// Deadlines on the 32-bit millisecond tick count, which wraps after about 49.7 days.
//
// A deadline is reached when the signed distance from it to now is not negative, which stays
// right across the wrap as long as time-outs are shorter than 2^31 ms (about 24.8 days).
#pragma once

#include <cstdint>

constexpr uint32_t DeadlineAfter(uint32_t now, uint32_t timeout) {
    return now + timeout; // wraps by design
}

constexpr bool DeadlineReached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}
