// The rule by which the scanner reads the frame and message headers of new
// messages in windows: one positioned read serves the new messages that
// follow in index order for as long as their headers span at most
// frame_window_bytes of the data file and each lies at most frame_window_gap
// bytes from the span so far. A read never takes more than that span.
// druvo-mkboard's cost model counts the same windows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace squish {

constexpr std::size_t frame_window_bytes = 64 << 10;
constexpr std::size_t frame_window_gap = 16 << 10;

// A span of the data file, [start, end).
struct frame_span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Widens span to take the headers at [at, at + length) when the rule above
// lets them join it; false, with span unchanged, when it does not.
bool widen_window(frame_span& span, std::uint64_t at, std::uint64_t length);

} // namespace squish
