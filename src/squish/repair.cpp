// The repair of an interrupted append.
#include "squish/repair.h"

#include <algorithm>

#include "msgbase/lines.h"
#include "platform/dir.h"
#include "platform/text_field.h"
#include "report/report.h"
#include "squish/hash.h"
#include "squish/lines.h"

namespace squish {

namespace {

bool read_entry(base_writer& w, std::uint64_t position, squish_index_entry& e)
{
    index_entry_bytes b;
    if (!msgbase::read_at(index(w), position * index_entry_size, b))
        return false;
    e = decode_squish_index_entry(b);
    return true;
}

// The entry of the message whose frame is last_frame, as the append that
// wrote it would have: UID next_uid - 1, the hash of its recipient.
error_line made_entry(base_writer& w, const squish_base_header& h, squish_index_entry& e)
{
    std::array<std::uint8_t, 36> to;
    const std::uint64_t at = std::uint64_t{h.last_frame} + h.frame_header_size + to_name_at;
    if (at + to.size() > data(w).size)
        return msgbase::lines::dw30_damaged; // a frame too short for a message header names no recipient
    if (!msgbase::read_at(data(w), std::uint64_t{h.last_frame} + h.frame_header_size + to_name_at, to))
        return lines::dl9_frame_read;
    e = {h.last_frame, h.next_uid - 1u, squish_hash(platform::field_text(to))};
    return {};
}

// Plans "frame.field = value" unless the frame holds it: a frame that is
// written into must carry the frame signature, one that already holds the
// value need not.
error_line want_link(base_writer& w, const squish_base_header& h, std::uint32_t at, std::size_t field,
                     std::uint32_t value, repair_plan& r)
{
    frame_at f;
    if (error_line e = read_frame_within(w, h, at, f, lines::dl9_frame_read); !e.empty())
        return e;
    std::uint32_t now = field == next_frame_at ? f.f.next_frame : f.f.prev_frame;
    if (now == value)
        return {};
    if (f.f.frame_id != frame_id)
        return msgbase::lines::dw30_damaged;
    r.links.push_back({at, field, value});
    return {};
}

// msg_count - 1 entries, or msg_count with a torn last one: the last entry
// is made, and the frame before last_frame linked to it.
error_line plan_last_entry(base_writer& w, const squish_base_header& h, const frame_at& last, repair_plan& r)
{
    r.view.read = std::uint64_t{h.msg_count} - 1;
    r.view.made_last = true;
    r.entry_in_place = true;
    r.needed = true;
    if (error_line e = made_entry(w, h, r.view.last); !e.empty())
        return e;
    if (last.f.prev_frame != 0)
        return want_link(w, h, last.f.prev_frame, next_frame_at, h.last_frame, r);
    return {};
}

// Whether a trim was due when the header went from msg_count to what it
// says now (a trim leaves msg_count as it was), and which entry it dropped.
bool trim_was_due(const squish_base_header& h, std::uint64_t& dropped)
{
    dropped = h.skip_msg;
    return h.max_msgs != 0 && static_cast<std::int32_t>(h.max_msgs) < static_cast<std::int32_t>(h.msg_count + 1u) &&
           dropped < h.msg_count;
}

// The trim that an index of msg_count entries may stand for: the entry it
// dropped (at d) and the links the dropped frame still holds. Nothing found
// (frame.at 0) when no trim was due or its frame is last_frame.
struct trim_found {
    std::uint64_t d = 0;
    frame_at frame;
};

error_line find_dropped_frame(base_writer& w, const squish_base_header& h, trim_found& t)
{
    squish_index_entry de;
    if (!trim_was_due(h, t.d))
        return {};
    if (!read_entry(w, t.d, de))
        return lines::dl17_index_read;
    frame_at dropped;
    if (error_line e = read_linked_frame(w, h, de.frame_offset, dropped, lines::dl9_frame_read); !e.empty())
        return e == msgbase::lines::dw30_damaged ? error_line{} : e;
    if (dropped.at != h.last_frame)
        t.frame = dropped;
    return {};
}

// Whether the header, last_frame's own link and the index agree with the
// trim that dropped t's frame.
error_line trim_agrees(base_writer& w, const squish_base_header& h, const frame_at& last,
                       const squish_index_entry& final_entry, const trim_found& t, bool& agrees)
{
    agrees = false;
    const std::uint32_t before = t.frame.f.prev_frame, after = t.frame.f.next_frame;
    const std::uint64_t n = h.msg_count, d = t.d;
    if (after == 0 ? d + 1 != n || last.f.prev_frame != before
                   : d + 1 >= n || final_entry.frame_offset != last.f.prev_frame)
        return {};
    if (before == 0 ? d != 0 || h.first_frame != (after != 0 ? after : h.last_frame) : d == 0)
        return {};
    // The old last frame still follows the entry before it in the index
    // (unless it is the frame after the dropped one, whose link the trim
    // sets): an index whose last entry only repeats a frame is no trim's.
    if (after != 0 && n >= 2 && d + 2 != n) {
        squish_index_entry before_final;
        frame_at old_last;
        if (!read_entry(w, n - 2, before_final))
            return lines::dl17_index_read;
        if (error_line e = read_linked_frame(w, h, last.f.prev_frame, old_last, lines::dl9_frame_read); !e.empty())
            return e == msgbase::lines::dw30_damaged ? error_line{} : e;
        if (old_last.f.prev_frame != before_final.frame_offset)
            return {};
    }
    agrees = true;
    return {};
}

// The repair of that trim: the index without the dropped entry and with the
// one made for last_frame, written whole; the links the trim sets.
error_line plan_trim_writes(base_writer& w, const squish_base_header& h, const frame_at& last, const trim_found& t,
                            repair_plan& r)
{
    const std::uint32_t before = t.frame.f.prev_frame, after = t.frame.f.next_frame;
    r.needed = true;
    r.copy = true;
    r.view.read = h.msg_count;
    r.view.dropped = t.d;
    r.view.made_last = true;
    r.cut_to = no_position;
    if (error_line e = made_entry(w, h, r.view.last); !e.empty())
        return e;
    if (after != 0)
        if (error_line e = want_link(w, h, after, prev_frame_at, before, r); !e.empty())
            return e;
    if (before != 0)
        if (error_line e = want_link(w, h, before, next_frame_at, after != 0 ? after : h.last_frame, r); !e.empty())
            return e;
    if (after != 0)
        return want_link(w, h, last.f.prev_frame, next_frame_at, h.last_frame, r);
    return {};
}

// msg_count entries whose last is not last_frame: the old index of a trim
// whose copy was never renamed into place, when the dropped frame (whose
// bytes the trim never touches) still holds the links it had and the header
// and last_frame's own link agree with the trim.
error_line plan_trim_copy(base_writer& w, const squish_base_header& h, const frame_at& last,
                          const squish_index_entry& final_entry, bool& matched, repair_plan& r)
{
    matched = false;
    trim_found t;
    if (error_line e = find_dropped_frame(w, h, t); !e.empty() || t.frame.at == 0)
        return e;
    if (error_line e = trim_agrees(w, h, last, final_entry, t, matched); !e.empty() || !matched)
        return e;
    return plan_trim_writes(w, h, last, t, r);
}

// Whether an entry's frame_offset is what a write of wanted leaves when
// the sector before a boundary inside the entry was lost: its low bytes
// zero (all of them when the boundary lies past the offset's four).
bool torn_from(std::uint32_t offset, std::uint32_t wanted)
{
    for (std::uint32_t mask : {0xFFFFFF00u, 0xFFFF0000u, 0xFF000000u, 0u})
        if (offset == (wanted & mask))
            return true;
    return false;
}

// An index of msg_count entries (or more): complete when its last entry is
// last_frame; otherwise an unfinished trim, a torn last entry, or another
// program's business.
error_line plan_full_index(base_writer& w, const squish_base_header& h, const frame_at& last, repair_plan& r)
{
    const std::uint64_t n = h.msg_count;
    squish_index_entry final_entry, before_final;
    if (!read_entry(w, n - 1, final_entry) || (n >= 2 && !read_entry(w, n - 2, before_final)))
        return lines::dl17_index_read;
    if (final_entry.frame_offset == h.last_frame || h.last_frame == 0)
        return {};
    bool matched = false;
    if (error_line e = plan_trim_copy(w, h, last, final_entry, matched, r); !e.empty() || matched)
        return e;
    if (n >= 2 && last.f.prev_frame != 0 && before_final.frame_offset == last.f.prev_frame &&
        torn_from(final_entry.frame_offset, h.last_frame))
        return plan_last_entry(w, h, last, r);
    return {};
}

} // namespace

error_line plan_repair(base_writer& w, const squish_base_header& h, const frame_at& last, repair_plan& r)
{
    const std::uint64_t count = h.msg_count;
    const std::uint64_t whole = index(w).size / index_entry_size;
    r = {};
    r.needed = index(w).created;
    r.view.read = std::min(whole, count);
    if (whole + 1 < count)
        return msgbase::lines::dw30_damaged; // the new entry would land past the end of the index
    if (whole > count || index(w).size % index_entry_size != 0) {
        r.cut_to = std::min(whole, count) * index_entry_size;
        r.needed = true;
    }
    if (count == 0)
        return {};
    if (whole >= count)
        return plan_full_index(w, h, last, r);
    // One entry short: the last one, when the index ends with the frame
    // before last_frame (or, for the first message, is empty and last_frame
    // the first); otherwise nothing tells which entry is missing.
    if (h.last_frame == 0)
        return msgbase::lines::dw30_damaged;
    squish_index_entry final_entry;
    if (count >= 2 && !read_entry(w, count - 2, final_entry))
        return lines::dl17_index_read;
    if (count >= 2 ? final_entry.frame_offset != last.f.prev_frame || last.f.prev_frame == 0
                   : last.f.prev_frame != 0 || h.first_frame != h.last_frame)
        return msgbase::lines::dw30_damaged;
    return plan_last_entry(w, h, last, r);
}

error_line apply_repair(base_writer& w, repair_plan& r, msgbase::staged_file* copy, bool& placed)
{
    placed = false;
    for (const link_write& l : r.links)
        if (error_line e = write_u32_at(w, base_file::data, std::uint64_t{l.frame} + l.field, l.value,
                                        lines::dl9_frame_read, lines::dw10_link_write);
            !e.empty())
            return e;
    if (!r.links.empty())
        if (error_line e = sync(w, base_file::data, lines::dw10_link_write); !e.empty())
            return e;
    if (r.copy) {
        error_line e = msgbase::place_and_sync(w.files.disk, *copy, index(w).path, lines::dw28_index_write, placed);
        if (copy->placed) {
            // The copy is the index now; the old one is gone from the directory.
            index(w).handle = std::move(copy->file);
            index(w).size = r.view.size() * index_entry_size;
        }
        return e;
    }
    const std::uint64_t entry_at = (r.view.size() - 1) * index_entry_size;
    return rewrite_index(w, r.cut_to, r.entry_in_place ? &r.view.last : nullptr, entry_at, lines::dw28_index_write,
                         lines::dw28_index_write);
}

} // namespace squish
