// The lock that the board's message-base programs honour: an advisory
// write lock on byte 0 of a base's main file (the Squish data file, the JAM
// header file), waited for up to 5 seconds.
#pragma once

#include "platform/file.h"
#include "report/status.h"

namespace msgbase {

constexpr int lock_wait_ms = 5000;
constexpr int lock_retry_ms = 100;

// Takes the lock, trying again every lock_retry_ms while another program
// holds it, for lock_wait_ms at most; lines::dw31_locked when it could not
// be had. A file system without record locks is shared without them.
report::error_line lock_base_file(platform::file_handle& f);

} // namespace msgbase
