// The soundness walk of a base before an append.
#include "squish/base_check.h"

#include <algorithm>
#include <new>
#include <vector>

namespace squish {

namespace {

constexpr error_line data_read_failed = "Error #DL9: fatal - Could not read message file";
constexpr error_line index_read_failed = "Error #DL17: fatal - Could not read index file";
constexpr std::uint64_t entries_a_piece = 5300;

bool read_entry(base_writer& w, std::uint64_t position, squish_index_entry& e)
{
    index_entry_bytes b;
    if (!read_at(w.index, position * index_entry_size, b))
        return false;
    e = decode_squish_index_entry(b);
    return true;
}

// Every append writes the index last, so its unfinished work shows from two
// reads: an index not of msg_count entries, or one whose ends are not the
// header's first and last frames.
base_state check_index_ends(base_writer& w, const squish_base_header& h, error_line& failed)
{
    if (w.index_size != std::uint64_t{h.msg_count} * index_entry_size)
        return base_state::unfinished;
    if (h.msg_count == 0)
        return base_state::sound;
    squish_index_entry first, last;
    if (!read_entry(w, 0, first) || !read_entry(w, h.msg_count - 1u, last)) {
        failed = index_read_failed;
        return base_state::failed;
    }
    if (first.frame_offset != h.first_frame || last.frame_offset != h.last_frame)
        return base_state::unfinished;
    return base_state::sound;
}

} // namespace

bool frame_is_sound(const squish_base_header& h, std::uint64_t data_size, std::uint32_t at,
                    const squish_frame_header& f)
{
    std::uint64_t end = std::uint64_t{at} + h.frame_header_size + f.frame_length;
    return at >= base_header_size && end <= h.end_frame && end <= data_size && f.frame_id == frame_id &&
           f.frame_type == 0 && f.msg_length <= f.frame_length &&
           f.msg_length >= msg_header_size + 1ull + f.control_length;
}

base_state check_base(base_writer& w, const squish_base_header& h, error_line& failed)
{
    if (h.end_frame < base_header_size || h.end_frame > w.data_size)
        return base_state::damaged;
    // A base whose UIDs have run out cannot give the next message one.
    if (h.next_uid == 0 || h.next_uid == UINT32_MAX)
        return base_state::damaged;
    if ((h.first_frame == 0) != (h.msg_count == 0) || (h.last_frame == 0) != (h.msg_count == 0))
        return base_state::damaged;
    base_state ends = check_index_ends(w, h, failed);
    if (ends != base_state::sound)
        return ends;

    // Entry i names the frame that the chain reaches at position i.
    std::vector<std::uint8_t> piece;
    try {
        piece.resize(static_cast<std::size_t>(entries_a_piece * index_entry_size));
    } catch (const std::bad_alloc&) {
        return base_state::damaged;
    }
    std::uint32_t expected = h.first_frame, prev = 0, last_uid = 0;
    for (std::uint64_t at = 0; at < h.msg_count;) {
        std::uint64_t n = std::min<std::uint64_t>(entries_a_piece, h.msg_count - at);
        std::span<std::uint8_t> entries = std::span(piece).first(static_cast<std::size_t>(n * index_entry_size));
        if (!read_at(w.index, at * index_entry_size, entries)) {
            failed = index_read_failed;
            return base_state::failed;
        }
        for (std::uint64_t i = 0; i < n; i++) {
            squish_index_entry e = decode_squish_index_entry(
                entries.subspan(static_cast<std::size_t>(i * index_entry_size)).first<index_entry_size>());
            if (e.frame_offset != expected || e.msg_uid <= last_uid || e.msg_uid >= h.next_uid)
                return base_state::damaged;
            squish_frame_header f;
            if (!read_frame_header(w.data, e.frame_offset, f)) {
                failed = data_read_failed;
                return base_state::failed;
            }
            if (!frame_is_sound(h, w.data_size, e.frame_offset, f) || f.prev_frame != prev)
                return base_state::damaged;
            prev = e.frame_offset;
            last_uid = e.msg_uid;
            expected = f.next_frame;
        }
        at += n;
    }
    // The chain ends at last_frame.
    return expected == 0 && prev == h.last_frame ? base_state::sound : base_state::damaged;
}

} // namespace squish
