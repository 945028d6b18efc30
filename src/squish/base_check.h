// Whether an existing base is sound enough to append to: every invariant
// that the writer keeps, read from the files before the first byte is
// written, index and frame chain walked together in bounded memory.
#pragma once

#include "squish/base_writer.h"
#include "squish/records.h"

namespace squish {

enum class base_state {
    sound,
    unfinished, // the index disagrees with the header as an unfinished append leaves it
    damaged,
    failed,     // a read failed; failed_line names it
};

// The data file is open and locked, h is its header (layout checked), the
// index is open and its size known.
base_state check_base(base_writer& w, const squish_base_header& h, error_line& failed_line);

// A message frame whose header and body lie between the base header and
// end_frame, within the file, with lengths that hold a message header.
bool frame_is_sound(const squish_base_header& h, std::uint64_t data_size, std::uint32_t at,
                    const squish_frame_header& f);

} // namespace squish
