// The run's clock: local time broken down, and elapsed time in ticks of the
// PC timer (18.2 a second).
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// When the run started, on the monotonic clock.
struct run_clock {
    std::int64_t started_ns = 0;
};

run_clock start_clock();
bool local_now(std::tm& out);

// Whole ticks since the run started, the fraction dropped.
std::int64_t elapsed_ticks(const run_clock& c);

// For waits: a monotonic clock in milliseconds, and a pause.
std::int64_t monotonic_ms();
void pause_ms(int ms);

// A number that another run is unlikely to draw as well: the wall clock's
// seconds and the monotonic clock's nanoseconds. Names made of it must
// still be created exclusively.
std::uint64_t run_stamp();

// 18.2 ticks a second, split so that the product cannot overflow.
constexpr std::int64_t ticks_from_ns(std::int64_t ns)
{
    constexpr std::int64_t unit = 10000000000; // 10 s: exactly 182 ticks
    return ns / unit * 182 + ns % unit * 182 / unit;
}

} // namespace platform
