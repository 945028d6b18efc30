// A bounded window of positioned reads: one read of a stretch of a base's
// file that serves several records lying close together (the Squish frame
// and message headers, the JAM message headers). How far a window reaches
// is each format's own plan; the buffer, the read and the test of what it
// holds are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/file.h"

namespace msgbase {

struct read_window {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::uint64_t start = 0; // the file offset of bytes[0]
    std::size_t held = 0;    // bytes read there
};

// The buffer of capacity bytes, empty; throws std::bad_alloc when the memory
// cannot be had (callers that check it use platform::allocated).
void make_window(read_window& w, std::size_t capacity);

// Whether the window holds [at, at + n).
bool holds(const read_window& w, std::uint64_t at, std::uint64_t n);

// Reads [start, start + n) of the file into the window (n at most its
// capacity): as much as the file gives, with the failure, if any.
platform::transfer fill_window(read_window& w, platform::file_handle& f, std::uint64_t start, std::size_t n);
// The same, where only the first least of the n bytes are needed: the rest
// are taken as far as the calls for those bring them (platform::read_least_at).
platform::transfer fill_window(read_window& w, platform::file_handle& f, std::uint64_t start, std::size_t n,
                               std::size_t least);

// The held bytes from at on (at within the window).
std::span<const std::uint8_t> bytes_from(const read_window& w, std::uint64_t at);

} // namespace msgbase
