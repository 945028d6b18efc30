// The window rule of the scanner.
#include "squish/frame_window.h"

#include <algorithm>

namespace squish {

bool widen_window(frame_span& span, std::uint64_t at, std::uint64_t length)
{
    const std::uint64_t end = at + length;
    // Zero when the header overlaps or touches the span; a header at 1500 beside [1000, 1300)
    // gives 200.
    const std::uint64_t gap = at >= span.end ? at - span.end : end <= span.start ? span.start - end : 0;
    const frame_span wider{std::min(span.start, at), std::max(span.end, end)};
    // Both limits are inclusive: a gap of exactly 16384 bytes still joins.
    if (gap > frame_window_gap || wider.end - wider.start > frame_window_bytes)
        return false;
    span = wider;
    return true;
}

} // namespace squish
