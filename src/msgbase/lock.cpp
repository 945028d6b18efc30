// The wait for a base's lock.
#include "msgbase/lock.h"

#include <cerrno>

#include "msgbase/lines.h"
#include "platform/clock.h"

namespace msgbase {

// Polls for the lock against a deadline on the monotonic clock.
report::error_line lock_base_file(platform::file_handle& f)
{
    const std::int64_t give_up = platform::monotonic_ms() + lock_wait_ms;
    for (;;) {
        if (platform::lock_first_byte(f))
            return {};
        if (errno == ENOLCK || errno == EOPNOTSUPP)
            return {};
        // Only a lock held elsewhere is waited for; the deadline is tested after a failed try, so
        // at least one is made.
        if ((errno != EAGAIN && errno != EACCES) || platform::monotonic_ms() >= give_up)
            return lines::dw31_locked;
        platform::pause_ms(lock_retry_ms);
    }
}

} // namespace msgbase
