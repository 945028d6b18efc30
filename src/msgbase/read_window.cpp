// The window's buffer and its one read.
#include "msgbase/read_window.h"

namespace msgbase {

// Keeps one stretch of a file in a buffer that is reused: callers ask holds first, call
// fill_window when the bytes are not there, then take them with bytes_from.
void make_window(read_window& w, std::size_t capacity)
{
    w.bytes.reset(new std::uint8_t[capacity]);
    w.capacity = capacity;
    w.start = 0;
    w.held = 0;
}

bool holds(const read_window& w, std::uint64_t at, std::uint64_t n)
{
    // With start 100 and held 50, 30 bytes at 120 are held but 31 are not.
    return at >= w.start && at + n <= w.start + w.held;
}

platform::transfer fill_window(read_window& w, platform::file_handle& f, std::uint64_t start, std::size_t n)
{
    return fill_window(w, f, start, n, n);
}

platform::transfer fill_window(read_window& w, platform::file_handle& f, std::uint64_t start, std::size_t n,
                               std::size_t least)
{
    platform::transfer t = platform::read_least_at(f, start, std::span(w.bytes.get(), n), least);
    w.start = start;
    // The count that arrived, not n, so holds refuses bytes a short read did not bring.
    w.held = t.count;
    return t;
}

std::span<const std::uint8_t> bytes_from(const read_window& w, std::uint64_t at)
{
    const auto skip = static_cast<std::size_t>(at - w.start);
    return std::span<const std::uint8_t>(w.bytes.get() + skip, w.held - skip);
}

} // namespace msgbase
