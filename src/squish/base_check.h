// What an append relies on in an existing base, checked before the first
// byte is written, and nothing more: the header's own fields, the frames
// that the header names, and each frame that the append writes into or
// whose links it follows. A bad frame elsewhere, UIDs out of order or index
// entries that disagree with the chain are left as they were found.
#pragma once

#include "squish/base_writer.h"
#include "squish/records.h"

namespace squish {


struct frame_at {
    std::uint32_t at = 0; // 0: no frame
    squish_frame_header f;
};

// The header's fields that every append relies on: end_frame at or above
// 256 and within the data file, a UID to give, room below 4 GB for a frame
// of body_length bytes.
error_line check_header(const base_writer& w, const squish_base_header& h, std::uint32_t body_length);

// first_frame and last_frame, each wholly in the data file,
// last_frame's frame ending at or before end_frame and carrying the frame
// signature (the append writes its next_frame). read_failed names a read
// that fails.
error_line read_named_frames(base_writer& w, const squish_base_header& h, frame_at& first, frame_at& last,
                             error_line read_failed);

// A frame whose links are read: its 28-byte header between 256 and
// end_frame.
error_line read_frame_within(base_writer& w, const squish_base_header& h, std::uint32_t at, frame_at& out,
                             error_line read_failed);

// A frame whose links are read and written: the same, with the frame
// signature.
error_line read_linked_frame(base_writer& w, const squish_base_header& h, std::uint32_t at, frame_at& out,
                             error_line read_failed);

} // namespace squish
