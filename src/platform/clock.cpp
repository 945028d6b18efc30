// Local time from the C library (so TZ holds) and a monotonic elapsed time.
#include "platform/clock.h"

#include "platform/sys.h"

namespace platform {

run_clock start_clock()
{
    return {sys::monotonic_ns()};
}

bool local_now(std::tm& out)
{
    return sys::local_time(sys::wall_clock(), out);
}

std::int64_t elapsed_ticks(const run_clock& c)
{
    return ticks_from_ns(sys::monotonic_ns() - c.started_ns);
}

std::int64_t monotonic_ms()
{
    return sys::monotonic_ns() / 1000000;
}

std::uint64_t run_stamp()
{
    return static_cast<std::uint64_t>(sys::wall_clock()) << 32 ^ static_cast<std::uint64_t>(sys::monotonic_ns());
}

void pause_ms(int ms)
{
    sys::sleep_ms(ms);
}

} // namespace platform
