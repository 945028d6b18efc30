// The checks of an existing base before an append.
#include "squish/base_check.h"

#include "msgbase/lines.h"

namespace squish {

namespace {

// The frame's header is read when it lies in the data file; a frame that
// reaches past the file is damage, a read that fails is not.
error_line read_whole_frame(base_writer& w, std::uint32_t at, frame_at& out, error_line read_failed)
{
    out.at = at;
    if (at < base_header_size || std::uint64_t{at} + frame_header_size > data(w).size)
        return msgbase::lines::dw30_damaged;
    if (!read_frame_header(data(w), at, out.f))
        return read_failed;
    return {};
}

} // namespace

error_line check_header(const base_writer& w, const squish_base_header& h, std::uint32_t body_length)
{
    if (h.end_frame < base_header_size || h.end_frame > data(w).size)
        return msgbase::lines::dw30_damaged;
    // A base whose UIDs have run out cannot give the next message one.
    if (h.next_uid == 0 || h.next_uid == UINT32_MAX)
        return msgbase::lines::dw30_damaged;
    if (std::uint64_t{h.end_frame} + h.frame_header_size + body_length > UINT32_MAX)
        return msgbase::lines::dw30_damaged; // no room below 4 GB for the new frame
    return {};
}

error_line read_named_frames(base_writer& w, const squish_base_header& h, frame_at& first, frame_at& last,
                             error_line read_failed)
{
    first = {};
    last = {};
    for (std::uint32_t at : {h.last_frame, h.first_frame}) {
        if (at == 0 || (at == h.first_frame && at == h.last_frame && last.at != 0))
            continue;
        frame_at& f = at == h.last_frame ? last : first;
        if (error_line e = read_whole_frame(w, at, f, read_failed); !e.empty())
            return e;
        if (std::uint64_t{at} + h.frame_header_size + f.f.frame_length > data(w).size)
            return msgbase::lines::dw30_damaged;
    }
    if (h.first_frame != 0 && h.first_frame == h.last_frame)
        first = last;
    if (last.at != 0 && (std::uint64_t{last.at} + h.frame_header_size + last.f.frame_length > h.end_frame ||
                         last.f.frame_id != frame_id))
        return msgbase::lines::dw30_damaged;
    return {};
}

error_line read_frame_within(base_writer& w, const squish_base_header& h, std::uint32_t at, frame_at& out,
                             error_line read_failed)
{
    out.at = at;
    if (at < base_header_size || std::uint64_t{at} + frame_header_size > h.end_frame)
        return msgbase::lines::dw30_damaged;
    if (!read_frame_header(data(w), at, out.f))
        return read_failed;
    return {};
}

error_line read_linked_frame(base_writer& w, const squish_base_header& h, std::uint32_t at, frame_at& out,
                             error_line read_failed)
{
    if (error_line e = read_frame_within(w, h, at, out, read_failed); !e.empty())
        return e;
    return out.f.frame_id == frame_id ? error_line{} : msgbase::lines::dw30_damaged;
}

} // namespace squish
