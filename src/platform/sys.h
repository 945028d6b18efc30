// The operating-system calls that DRUVO makes, and nothing else. sys_posix.cpp
// is the only file that calls the system; the tests link a twin of it that can
// fail any chosen call, so every caller must treat each of these as fallible.
// Each call returns -1 (or false, or null) on failure with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace sys {

struct file_status {
    bool regular = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0; // with inode, which file this is, whatever its name
    std::uint64_t inode = 0;
};

enum class entry_type { regular, directory, link_or_unknown, other };

using thread_id = unsigned long; // a POSIX thread's

#include "platform/sys_calls.h"

} // namespace sys
