// The Squish summary writer.
//
// The way is chosen by the data file's size: above 256 bytes the message is
// appended (A), at exactly 256 it is the base's first (B), below or without
// a data file a new base is written (C). Every way opens both files and
// takes the lock before it writes a byte, writes the new frame where no
// frame is, and then the header that names it: the commit. Links and index
// follow. Any failure puts back what was changed.
#include "squish/save_squish.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "ftsc/msg_header.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "squish/base_check.h"
#include "squish/base_writer.h"
#include "squish/hash.h"
#include "squish/records.h"
#include "squish/repair.h"

namespace squish {

namespace {

constexpr int lock_wait_ms = 5000;
constexpr std::uint64_t shift_block_size = 64800; // 5,400 entries
constexpr int lock_retry_ms = 100;

enum class way { append, first_message, new_base };

struct summary_message {
    msg_header_bytes header;
    std::string text;          // the report and its NUL
    std::uint32_t body_length; // message header and text: 239 + L
    std::uint32_t name_hash;
};

summary_message build_message(const report::summary_report& report, const report::user_name& user,
                              std::string_view date_string, const std::tm& start_time)
{
    squish_msg_header m;
    m.attr = ftsc::attribute_private_sent;
    ftsc::set_text(m.from_name, "DRUVO 2.02");
    ftsc::set_text(m.to_name, user.full);
    ftsc::set_text(m.subject, "Mail Received");
    m.orig_addr = {1, 0, 0, 0};
    m.dest_addr = {1, 0, 0, 0};
    m.date_written = pack_dos_stamp(start_time);
    m.date_arrived = m.date_written;
    ftsc::set_text(m.ftsc_date, date_string);
    summary_message s;
    s.header = encode_squish_msg_header(m);
    s.text = report.text;
    s.text += '\0';
    s.body_length = static_cast<std::uint32_t>(msg_header_size + s.text.size());
    s.name_hash = squish_hash(user.full);
    return s;
}

// The frame as written: its header, zero fill to frame_header_size, the
// message header and the text.
std::vector<std::uint8_t> frame_bytes(const summary_message& s, std::uint16_t header_size, std::uint32_t prev)
{
    squish_frame_header f;
    f.frame_id = frame_id;
    f.prev_frame = prev;
    f.frame_length = s.body_length;
    f.msg_length = s.body_length;
    frame_header_bytes fh = encode_squish_frame_header(f);
    std::vector<std::uint8_t> out(header_size + msg_header_size + s.text.size(), 0);
    std::copy(fh.begin(), fh.end(), out.begin());
    std::copy(s.header.begin(), s.header.end(), out.begin() + header_size);
    std::copy(s.text.begin(), s.text.end(), out.begin() + header_size + msg_header_size);
    return out;
}

error_line lock_base(base_writer& w)
{
    const std::int64_t give_up = platform::monotonic_ms() + lock_wait_ms;
    for (;;) {
        if (platform::lock_first_byte(w.data))
            return {};
        // A file system without record locks is shared without them.
        if (errno == ENOLCK || errno == EOPNOTSUPP)
            return {};
        if ((errno != EAGAIN && errno != EACCES) || platform::monotonic_ms() >= give_up)
            return "Error #DW31: fatal - Message base is locked by another program";
        platform::pause_ms(lock_retry_ms);
    }
}

error_line read_header(base_writer& w, squish_base_header& h, error_line failed)
{
    base_header_bytes b;
    if (!read_at(w.data, 0, b))
        return failed;
    h = decode_squish_base_header(b);
    if (h.header_len != base_header_size || h.frame_header_size < frame_header_size)
        return "Error #DW29: fatal - Unsupported message base layout";
    return {};
}

constexpr error_line damaged = "Error #DW30: fatal - Damaged message base";

// The frame header at 'at' lies between the base header and end_frame.
bool header_within(const squish_base_header& h, std::uint32_t at)
{
    return at >= base_header_size && std::uint64_t{at} + frame_header_size <= h.end_frame;
}

// The new frame, where no frame is, on disk; then the header that names it,
// on disk: the commit.
struct commit_lines {
    error_line frame_seek, frame_write, header_seek, header_write;
};

error_line commit_frame(base_writer& w, std::uint64_t at, const std::vector<std::uint8_t>& frame,
                        const squish_base_header& h, const commit_lines& lines)
{
    if (error_line e = write_at(w, which_file::data, at, frame, lines.frame_seek, lines.frame_write); !e.empty())
        return e;
    if (!platform::sync_file(w.data))
        return lines.frame_write;
    if (error_line e = write_at(w, which_file::data, 0, encode_squish_base_header(h), lines.header_seek,
                                lines.header_write);
        !e.empty())
        return e;
    return platform::sync_file(w.data) ? error_line{} : lines.header_write;
}

// What an append changes, worked out before anything is written.
struct link_write {
    std::uint32_t frame;
    std::size_t field; // next_frame_at or prev_frame_at
    std::uint32_t value;
    bool trim_link;
};

struct append_plan {
    squish_base_header header; // as it will be written
    std::uint32_t frame_at = 0;
    std::uint32_t prev = 0;
    std::vector<link_write> links;
    bool trimmed = false;
    std::uint64_t dropped = 0; // index position of the dropped message
};

// The trim spares the first skip_msg messages and drops the one after them;
// with no message beyond them but the new one, nothing is dropped.
error_line plan_trim(base_writer& w, const squish_base_header& old, append_plan& p)
{
    constexpr error_line seek_failed = "Error #DL3: fatal - Could not read message file";
    constexpr error_line read_failed = "Error #DL4: fatal - Could not read message file";
    const std::uint64_t k = old.skip_msg;
    if (old.msg_count <= k)
        return {};
    std::uint64_t size = w.data_size;
    if (!header_within(old, old.first_frame) ||
        std::uint64_t{old.first_frame} + frame_header_size > size)
        return damaged;
    std::vector<std::uint32_t> met;
    std::uint32_t at = old.first_frame, before = 0;
    squish_frame_header f;
    for (std::uint64_t i = 0;; i++) {
        if (!header_within(old, at))
            return damaged;
        for (std::uint32_t m : met)
            if (m == at)
                return damaged;
        met.push_back(at);
        if (!platform::seek_to(w.data, at))
            return seek_failed;
        frame_header_bytes b;
        if (!platform::read_exact(w.data, b))
            return read_failed;
        f = decode_squish_frame_header(b);
        if (i == 0 && std::uint64_t{at} + old.frame_header_size + f.frame_length > size)
            return damaged; // the first frame is not wholly in the file
        if (i == k)
            break;
        before = at;
        at = f.next_frame;
        if (at == 0)
            return damaged; // the chain ends before the message to drop
    }
    const std::uint32_t drop = at, after = f.next_frame;
    if (after != 0) {
        if (!header_within(old, after))
            return damaged;
        for (std::uint32_t m : met)
            if (m == after)
                return damaged;
    }
    p.trimmed = true;
    p.dropped = k;
    p.header.msg_count--;
    p.header.high_msg--;
    // The dropped frame's own bytes stay as they are.
    if (drop == old.last_frame) {
        p.links.clear();
        p.prev = before;
        if (before != 0)
            p.links.push_back({before, next_frame_at, p.frame_at, false});
        else
            p.header.first_frame = p.frame_at;
        return {};
    }
    if (after == 0)
        return damaged; // the chain ends before last_frame
    if (before != 0)
        p.links.push_back({before, next_frame_at, after, true});
    else
        p.header.first_frame = after;
    p.links.push_back({after, prev_frame_at, before, true});
    return {};
}

// The index of a trim in one write when the entries that move fit the
// block: entries from+1 .. n-1 one place down, the last of them staying
// where it was too, then the new entry at its slot. Either the write
// happens or the index is as it was.
error_line write_trimmed_index(base_writer& w, std::uint64_t from, std::uint64_t n, std::uint64_t slot,
                               const squish_index_entry& entry)
{
    std::vector<std::uint8_t> moved;
    try {
        moved.resize(static_cast<std::size_t>((n - from) * index_entry_size));
    } catch (const std::bad_alloc&) {
        return "Error #DM14: fatal - Memory Allocation Error";
    }
    std::span<std::uint8_t> rest = std::span(moved).first(moved.size() - index_entry_size);
    if (!read_at(w.index, (from + 1) * index_entry_size, rest))
        return "Error #DL15: fatal - Could not read index file";
    // The last entry stays where it was as well (the new one goes over one
    // of them); when the dropped entry is the last, only the new one is left.
    if (rest.size() >= index_entry_size)
        std::copy_n(rest.end() - static_cast<std::ptrdiff_t>(index_entry_size), index_entry_size,
                    moved.end() - static_cast<std::ptrdiff_t>(index_entry_size));
    index_entry_bytes e = encode_squish_index_entry(entry);
    std::copy(e.begin(), e.end(), moved.begin() + static_cast<std::ptrdiff_t>((slot - from) * index_entry_size));
    return write_at(w, which_file::index, from * index_entry_size, moved,
                    "Error #DL15: fatal - Could not read index file",
                    "Error #DW16: fatal - Could not write index file");
}

// Way A: the checks in their order, the repair of unfinished work, then the
// writes.
error_line append_to_base(base_writer& w, const summary_message& s, std::string_view net_area)
{
    squish_base_header old;
    if (error_line e = read_header(w, old, "Error #DL2: fatal - Could not read message file"); !e.empty())
        return e;
    const std::uint32_t fhs = old.frame_header_size;
    if (old.end_frame < base_header_size)
        return damaged;
    if (old.last_frame != 0) {
        squish_frame_header last;
        if (old.last_frame < base_header_size || std::uint64_t{old.last_frame} + frame_header_size > w.data_size)
            return damaged;
        if (!read_frame_header(w.data, old.last_frame, last))
            return "Error #DL9: fatal - Could not read message file";
        std::uint64_t end = std::uint64_t{old.last_frame} + fhs + last.frame_length;
        if (end > w.data_size || end > old.end_frame)
            return damaged;
    }

    platform::resolved_path r = platform::resolve_dos_path(w.index_path);
    if (r.status == platform::found::yes) {
        w.index = platform::open_native(r.path, platform::access::read_write);
        w.index_path = r.path;
    } else if (r.status == platform::found::no && r.last_missing && old.msg_count <= 1) {
        // A base of one message whose index was never written: the repair
        // below gives it its entry.
        platform::created_file c = platform::create_file(w.index_path, platform::create_mode::keep_existing);
        w.index_created = c.is_new;
        w.index = std::move(c.file);
        w.index_path = c.path;
    }
    if (!w.index)
        return "Error #DL13: fatal - Could not open index file";
    if (!platform::size_of(w.index, w.index_size))
        return "Error #DL13: fatal - Could not open index file";

    error_line failed;
    base_state state = check_base(w, old, failed);
    if (state == base_state::unfinished) {
        switch (repair_unfinished(w, old, failed)) {
        case repair_outcome::repaired:
            platform::print("Repaired an unfinished append in ");
            platform::print(net_area);
            platform::print("\n");
            state = check_base(w, old, failed);
            break;
        case repair_outcome::damaged: return damaged;
        case repair_outcome::failed: return failed;
        }
    }
    switch (state) {
    case base_state::sound: break;
    case base_state::failed: return failed;
    case base_state::unfinished:
    case base_state::damaged: return damaged;
    }
    if (std::uint64_t{old.end_frame} + fhs + s.body_length > UINT32_MAX)
        return damaged; // no room below 4 GB for the new frame

    append_plan p;
    p.header = old;
    p.frame_at = old.end_frame;
    p.prev = old.last_frame;
    p.header.msg_count++;
    p.header.high_msg++;
    p.header.high_water++;
    p.header.next_uid++;
    p.header.last_frame = p.frame_at;
    p.header.end_frame += fhs + s.body_length;
    if (old.last_frame == 0)
        p.header.first_frame = p.frame_at;
    else
        p.links.push_back({old.last_frame, next_frame_at, p.frame_at, false});
    if (old.max_msgs != 0 && static_cast<std::int32_t>(old.max_msgs) < static_cast<std::int32_t>(p.header.msg_count))
        if (error_line e = plan_trim(w, old, p); !e.empty())
            return e;

    if (error_line e = commit_frame(w, p.frame_at, frame_bytes(s, static_cast<std::uint16_t>(fhs), p.prev), p.header,
                                    {"Error #DL11: fatal - Could not read message file",
                                     "Error #DW12: fatal - Could not write message file",
                                     "Error DL7: fatal - Could not read message file",
                                     "Error #DW8: fatal - Could not write message file"});
        !e.empty())
        return e;
    for (const link_write& l : p.links) {
        error_line e = l.trim_link
                           ? write_u32_at(w, which_file::data, std::uint64_t{l.frame} + l.field, l.value,
                                          "Error #DL5: fatal - Could not read message file",
                                          "Error #DW6: fatal - Could not write message file")
                           : write_u32_at(w, which_file::data, std::uint64_t{l.frame} + l.field, l.value,
                                          "Error #DL9: fatal - Could not read message file",
                                          "Error #DW10: fatal - Could not write message file");
        if (!e.empty())
            return e;
    }
    const squish_index_entry entry{p.frame_at, old.next_uid, s.name_hash};
    const std::uint64_t slot = std::uint64_t{p.header.msg_count} - 1;
    if (p.trimmed) {
        std::uint64_t n = w.index_size / index_entry_size;
        if (n == 0)
            return "Error #DL15: fatal - Could not read index file";
        if ((n - p.dropped) * index_entry_size <= shift_block_size)
            return write_trimmed_index(w, p.dropped, n, slot, entry);
        if (error_line e = shift_index_down(w, p.dropped, n); !e.empty())
            return e;
    }
    return write_at(w, which_file::index, slot * index_entry_size, encode_squish_index_entry(entry),
                    "Error #DL17: fatal - Could not read index file",
                    "Error #DW28: fatal - Could not write index file");
}

bool open_or_create_index(base_writer& w)
{
    platform::created_file c = platform::create_file(w.index_path, platform::create_mode::keep_existing);
    w.index_created = c.is_new;
    w.index = std::move(c.file);
    if (!w.index)
        return false;
    w.index_path = c.path;
    return platform::size_of(w.index, w.index_size);
}

// The index of a base that is being given its first message: emptied, then
// the one entry.
error_line write_only_entry(base_writer& w, const squish_index_entry& entry)
{
    constexpr error_line failed = "Error #DW28: fatal - Could not write index file";
    if (error_line e = write_at(w, which_file::index, 0, encode_squish_index_entry(entry), failed, failed); !e.empty())
        return e;
    return truncate_to(w, which_file::index, index_entry_size, failed);
}

// Way B: a base that holds its header alone.
error_line first_message(base_writer& w, const summary_message& s)
{
    squish_base_header h;
    if (error_line e = read_header(w, h, "Error #DL19: fatal - Could not read message file"); !e.empty())
        return e;
    // A header alone holds no message and names none.
    if (h.end_frame != base_header_size || h.msg_count != 0 || h.first_frame != 0 || h.last_frame != 0 ||
        h.next_uid == 0 || h.next_uid == UINT32_MAX)
        return damaged;
    if (!open_or_create_index(w))
        return "Error #DL24: fatal - Could not open index file";

    const std::uint32_t at = h.end_frame;
    const squish_index_entry entry{at, h.next_uid, s.name_hash};
    h.msg_count++;
    h.high_msg++;
    h.high_water++;
    h.next_uid++;
    h.first_frame = at;
    h.last_frame = at;
    h.end_frame += h.frame_header_size + s.body_length;
    if (error_line e = commit_frame(w, at, frame_bytes(s, h.frame_header_size, 0), h,
                                    {"Error #DL22: fatal - Could not read message file",
                                     "Error #DW23: fatal - Could not write message file",
                                     "Error #DL20: fatal - Could not read message file",
                                     "Error #DW21: fatal - Could not write message file"});
        !e.empty())
        return e;
    return write_only_entry(w, entry);
}

// Way C: a new base of one message.
error_line new_base(base_writer& w, const summary_message& s, std::string_view net_area)
{
    if (!open_or_create_index(w))
        return "Error #DW27: fatal - Could not create index file";

    squish_base_header h;
    h.header_len = base_header_size;
    h.msg_count = 1;
    h.high_msg = 1;
    h.high_water = 1;
    h.next_uid = 2;
    // base_name takes the first 80 bytes of a longer path, without a NUL.
    for (std::size_t i = 0; i < h.base_name.size() && i < net_area.size(); i++)
        h.base_name[i] = static_cast<std::uint8_t>(net_area[i]);
    h.first_frame = base_header_size;
    h.last_frame = base_header_size;
    h.end_frame = static_cast<std::uint32_t>(base_header_size + frame_header_size) + s.body_length;
    h.frame_header_size = frame_header_size;

    constexpr error_line write_failed = "Error #DW26: fatal - Could not write message file";
    base_header_bytes header = encode_squish_base_header(h);
    std::vector<std::uint8_t> image(header.begin(), header.end());
    std::vector<std::uint8_t> frame = frame_bytes(s, frame_header_size, 0);
    image.insert(image.end(), frame.begin(), frame.end());
    if (error_line e = write_at(w, which_file::data, 0, image, write_failed, write_failed); !e.empty())
        return e;
    if (error_line e = truncate_to(w, which_file::data, image.size(), write_failed); !e.empty())
        return e;
    if (!platform::sync_file(w.data))
        return write_failed;
    return write_only_entry(w, {base_header_size, 1, s.name_hash});
}

way way_for_size(std::uint64_t size)
{
    if (size > base_header_size)
        return way::append;
    return size == base_header_size ? way::first_message : way::new_base;
}

// Opens the data file for its way and locks it; the size under the lock
// decides the way in the end.
error_line open_data(base_writer& w, way& chosen)
{
    if (chosen == way::new_base) {
        platform::created_file c = platform::create_file(w.data_path, platform::create_mode::keep_existing);
        w.data_created = c.is_new;
        w.data = std::move(c.file);
        if (!w.data)
            return "Error #DW25: fatal - Could not create message file";
        w.data_path = c.path;
    } else {
        platform::resolved_path r = platform::resolve_dos_path(w.data_path);
        if (r.status == platform::found::yes)
            w.data = platform::open_native(r.path, platform::access::read_write);
        if (!w.data)
            return chosen == way::append ? "Error #DW1: fatal - Could not open message file"
                                         : "Error #DL18: fatal - Could not open message file";
        w.data_path = r.path;
    }
    if (error_line e = lock_base(w); !e.empty())
        return e;
    if (!platform::size_of(w.data, w.data_size))
        return chosen == way::append ? "Error #DL2: fatal - Could not read message file"
                                     : "Error #DL19: fatal - Could not read message file";
    chosen = way_for_size(w.data_size);
    return {};
}

} // namespace

bool save_squish(report::summary_report& report, std::string_view net_area, const report::user_name& user,
                 std::string_view date_string, const std::tm& start_time)
{
    report::append_trailer(report);
    const summary_message s = build_message(report, user, date_string, start_time);

    base_writer w;
    w.data_path = std::string(net_area) + ".sqd";
    w.index_path = std::string(net_area) + ".sqi";
    platform::file_lookup found = platform::find_file(w.data_path);
    if (found.status == platform::found::error) {
        platform::print_line("Error #DL32: fatal - Could not look up message file");
        return false;
    }
    way chosen = found.status == platform::found::yes ? way_for_size(found.size) : way::new_base;
    error_line e = open_data(w, chosen);
    if (e.empty()) {
        switch (chosen) {
        case way::append: e = append_to_base(w, s, net_area); break;
        case way::first_message: e = first_message(w, s); break;
        case way::new_base: e = new_base(w, s, net_area); break;
        }
    }
    if (e.empty())
        finish(w, e);
    if (!e.empty()) {
        platform::print_line(e);
        roll_back(w);
        return false;
    }
    platform::print("Message stored in ");
    platform::print(net_area);
    platform::print("\n");
    return true;
}

} // namespace squish
