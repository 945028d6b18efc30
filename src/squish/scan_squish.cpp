// The Squish area scanner. It works from the index: an entry at or below the
// lastread UID costs a comparison and no call; the frame and message headers
// of every newer one come from positioned reads of the data file, one read
// for the messages that lie close together (see frame_window.h). On a
// console that shows each message in its charset, and when a name is
// compared as text, the same reads go on past the headers, for the control
// information that holds the kludges.
#include "squish/scan_squish.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ascii_case.h"
#include "msgbase/format.h"
#include "msgbase/read_window.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/le.h"
#include "platform/memory.h"
#include "platform/text_field.h"
#include "report/lines.h"
#include "squish/lines.h"
#include "squish/file_names.h"
#include "squish/frame_window.h"
#include "squish/records.h"

namespace squish {

namespace {

// An index up to this size is read whole in one read; a larger one (a
// damaged or hostile file) is read through once to see that it reads whole,
// then again piece by piece as the scan goes.
constexpr std::uint64_t whole_index_limit = 1 << 20;
constexpr std::size_t index_piece = 1 << 20;
constexpr std::uint32_t max_header_len = 32768;
constexpr std::uint32_t max_frame_buffer = 65535;
static_assert(max_frame_buffer - 10 <= frame_window_bytes, "a window holds the headers of any frame");
// How far a read of headers goes on past the last of them when the control
// information is wanted; the control information of the frames before the
// last lies between their headers and the next ones.
constexpr std::size_t control_look = 512;

enum class index_read { ok, failed, no_memory };

// The index, whole or in pieces; entries are asked for in rising order.
struct index_reader {
    platform::file_handle file; // open while read in pieces
    std::string path;           // for the warning of a read that fails
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    std::uint64_t first = 0;    // entry number of bytes[0]
    std::uint64_t count = 0;    // whole entries held in bytes
    int err = 0;                // why the last read failed

    index_read load()
    {
        if (!platform::allocated([&] { bytes.resize(size <= whole_index_limit ? size + 100 : index_piece); }))
            return index_read::no_memory;
        if (size == 0)
            return index_read::failed;
        if (size <= whole_index_limit) {
            platform::transfer t = platform::read_bytes(file, std::span(bytes).first(size));
            platform::close_file(file);
            count = size / index_entry_size;
            err = t.err;
            return t.err == 0 && t.count == size ? index_read::ok : index_read::failed;
        }
        for (std::uint64_t left = size; left > 0;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size()));
            platform::transfer t = platform::read_bytes(file, std::span(bytes).first(n));
            err = t.err;
            if (t.err != 0 || t.count != n)
                return index_read::failed;
            left -= n;
        }
        count = 0;
        return index_read::ok;
    }

    // The entry at position p when it is in memory already.
    bool held(std::uint64_t p, squish_index_entry& e) const
    {
        if (p < first || p >= first + count)
            return false;
        std::size_t at = static_cast<std::size_t>((p - first) * index_entry_size);
        e = decode_squish_index_entry(std::span(bytes).subspan(at).first<index_entry_size>());
        return true;
    }

    // The entry at position p, or false when the index cannot be read there.
    bool entry(std::uint64_t p, squish_index_entry& e)
    {
        if (held(p, e))
            return true;
        std::uint64_t want = std::min<std::uint64_t>(index_piece / index_entry_size, size / index_entry_size - p);
        std::span<std::uint8_t> piece = std::span(bytes).first(static_cast<std::size_t>(want * index_entry_size));
        if (!file || !platform::seek_to(file, p * index_entry_size))
            return false;
        platform::transfer t = platform::read_bytes(file, piece);
        err = t.err;
        if (t.err != 0 || t.count != piece.size())
            return false;
        first = p;
        count = want;
        return held(p, e);
    }
};

enum class frame_read { ok, refused, cut };

// The bytes of the data file last read for frame headers, and what the read
// was planned for.
struct frame_window {
    msgbase::read_window bytes;             // of frame_window_bytes + control_look
    bool planned = false;
    std::uint64_t headers_end = 0;          // the end of the headers the read was for
    std::uint64_t last_planned = 0;         // the last index position the read was meant for
    frame_read shortfall = frame_read::cut; // what a frame it was meant for and lacks gets
};

// Headers within the span the read was planned for: the bytes it brought
// past the span serve as control information only, so that a read serves
// the same frames whether it brought them or not.
bool holds(const frame_window& w, std::uint64_t at, std::uint64_t length)
{
    return w.planned && at + length <= w.headers_end && msgbase::holds(w.bytes, at, length);
}

// What one call keeps while it walks the index.
struct base_scan {
    index_reader index;
    platform::file_handle data;
    std::string data_path;          // for the warning of a read that fails
    std::uint32_t last_read_uid = 0;
    std::uint32_t header_len = 0;
    std::uint32_t frame_header_size = 0;
    std::uint32_t headers_size = 0; // a frame header and the message header behind it
    std::size_t look_past = 0;      // control_look, or 0 when no charset is wanted
    std::uint64_t positions = 0;    // index positions to visit
    frame_window window;
};

bool is_new(const base_scan& s, const squish_index_entry& e)
{
    return e.msg_uid > s.last_read_uid && e.frame_offset >= s.header_len;
}

// The span of the read for the frame at position p: it and the new frames
// after it in index order, as far as the window takes them and the index is
// in memory. Old entries between them cost nothing.
frame_span plan_window(const base_scan& s, std::uint64_t p, std::uint32_t at, std::uint64_t& last)
{
    frame_span span{at, std::uint64_t{at} + s.headers_size};
    last = p;
    squish_index_entry e;
    for (std::uint64_t q = p + 1; q < s.positions && s.index.held(q, e); q++) {
        if (!is_new(s, e))
            continue;
        if (!widen_window(span, e.frame_offset, s.headers_size))
            break;
        last = q;
    }
    return span;
}

void fill_window(base_scan& s, std::uint64_t p, std::uint32_t at)
{
    frame_window& w = s.window;
    const frame_span span = plan_window(s, p, at, w.last_planned);
    const auto headers = static_cast<std::size_t>(span.end - span.start);
    platform::transfer t = msgbase::fill_window(w.bytes, s.data, span.start, headers + s.look_past, headers);
    w.planned = true;
    w.headers_end = span.end;
    // An offset the system refuses, as a seek to it would be refused.
    const bool refused = t.err == EINVAL || t.err == EOVERFLOW;
    w.shortfall = refused ? frame_read::refused : frame_read::cut;
    if (t.err != 0 && !refused)
        report::warn_unreadable(s.data_path, t.err);
}

// The headers of the frame at position p, from the window or a new read of
// it, and whatever the window holds after them. A frame that the last read
// was meant for but did not bring is cut short (or refused) just as its own
// read would have been.
frame_read frame_headers(base_scan& s, std::uint64_t p, std::uint32_t at, std::span<const std::uint8_t>& out)
{
    frame_window& w = s.window;
    if (!holds(w, at, s.headers_size)) {
        if (w.planned && p <= w.last_planned)
            return w.shortfall;
        fill_window(s, p, at);
        if (!holds(w, at, s.headers_size))
            return w.shortfall;
    }
    out = msgbase::bytes_from(w.bytes, at);
    return frame_read::ok;
}

// The one place where a message is judged by its headers: a message for the
// user is printed and reported. The window's bytes stay as read, since the
// same bytes may be another entry's frame.
struct judge {
    report::scan_context& ctx;
    std::string_view area_tag;
    bool section_open = false;
};

// The charset that the kludges of the control information name: its
// control_length bytes after the message header, never past the frame's
// length, as far as the window holds them. A frame header too short to hold
// control_length names none.
std::optional<platform::charset> declared_charset(const base_scan& s, std::span<const std::uint8_t> frame)
{
    if (s.frame_header_size < frame_header_size)
        return std::nullopt;
    const squish_frame_header f = decode_squish_frame_header(frame.first<frame_header_size>());
    const std::uint32_t room = f.frame_length >= msg_header_size ? f.frame_length - msg_header_size : 0;
    const std::uint32_t length = std::min(f.control_length, room);
    const std::span<const std::uint8_t> held = frame.subspan(s.headers_size);
    const std::size_t take = std::min<std::size_t>(length, held.size());
    const std::string_view info(reinterpret_cast<const char*>(held.data()), take);
    return platform::charset_of_control_info(info, take < length);
}

// The recipient test: by the bytes of the To field, and else, when a name
// is compared as text, in the charset of the control information. declared
// gets the charset whenever it was read, once a message.
bool test_recipient(judge& j, const base_scan& s, std::span<const std::uint8_t> frame,
                 std::optional<platform::charset>& declared)
{
    std::array<std::uint8_t, 36> to_name;
    std::copy_n(frame.subspan(s.frame_header_size + to_name_at).begin(), to_name.size(), to_name.begin());
    if (report::is_for_user(to_name, j.ctx.user)) {
        if (platform::decodes_fields(j.ctx.run.console))
            declared = declared_charset(s, frame);
        return true;
    }
    if (!report::wants_charset(j.ctx.user))
        return false;
    declared = declared_charset(s, frame);
    return report::is_for_user_as_text(j.ctx, platform::field_text(to_name), declared);
}

// frame: the frame's bytes as the window holds them, its headers first.
void judge_message(judge& j, const base_scan& s, std::uint64_t p, std::span<const std::uint8_t> frame)
{
    const std::span<const std::uint8_t> msg = frame.subspan(s.frame_header_size);
    const std::string_view from = platform::field_text(msg.subspan(from_name_at, 36));
    const std::string_view subject = platform::field_text(msg.subspan(subject_at, 72));
    if (report::is_own_summary(from, subject))
        return;
    std::optional<platform::charset> declared;
    if (!test_recipient(j, s, frame, declared))
        return;
    report::report_match(j.ctx, j.area_tag, j.section_open, static_cast<std::int16_t>(p + 1), from, subject, declared);
}

// The lastread UID: the first record of the .sql file, 0 without one.
report::outcome read_lastread(report::run_context& run, const std::string& base, std::uint32_t& uid)
{
    uid = 0;
    std::string path;
    platform::file_handle lastread =
        platform::open_file(run.disk, file_path(base, base_file::lastread), platform::access::read, path);
    if (!lastread) {
        report::warn_unreadable(path, lastread.err);
        platform::print_line(run.console, report::lines::no_lastread);
        return report::outcome::ok;
    }
    std::array<std::uint8_t, lastread_size> b;
    platform::transfer t = platform::read_bytes(lastread, b);
    platform::close_file(lastread);
    if (t.err != 0)
        report::warn_unreadable(path, t.err);
    if (t.err != 0 || t.count != b.size()) {
        platform::print_line(run.console, lines::sd1_lastread_read);
        return report::outcome::area_abandoned;
    }
    uid = decode_squish_lastread(b).last_read_uid;
    return report::outcome::ok;
}

report::outcome load_index(report::run_context& run, const std::string& base, index_reader& index)
{
    platform::file_lookup found = platform::find_file(run.disk, file_path(base, base_file::index));
    if (found.status == platform::found::error)
        report::warn_unreadable(found.path, found.err);
    if (found.status == platform::found::yes)
        index.file = platform::open_native(found.path, platform::access::read);
    if (found.status == platform::found::yes && !index.file)
        report::warn_unreadable(found.path, index.file.err);
    if (found.status != platform::found::yes || !index.file) {
        platform::print_line(run.console, lines::sl4_index_open);
        return report::outcome::area_abandoned;
    }
    index.size = found.size;
    index.path = found.path;
    switch (index.load()) {
    case index_read::ok: return report::outcome::ok;
    case index_read::no_memory:
        platform::print_line(run.console, lines::smm2_index_memory);
        return report::outcome::fatal;
    case index_read::failed: break;
    }
    if (index.err != 0)
        report::warn_unreadable(index.path, index.err);
    platform::print_line(run.console, lines::sl3_index_read);
    return report::outcome::area_abandoned;
}

// The fields of a base header of header_len bytes (132 at least).
squish_base_header decode_stored_header(const std::vector<std::uint8_t>& stored)
{
    base_header_bytes b{};
    std::copy_n(stored.begin(), std::min(stored.size(), b.size()), b.begin());
    return decode_squish_base_header(b);
}

// Opens the data file and reads the length word of its base header.
report::outcome read_header_length(report::run_context& run, const std::string& base, base_scan& s)
{
    s.data = platform::open_file(run.disk, file_path(base, base_file::data), platform::access::read, s.data_path);
    if (!s.data) {
        report::warn_unreadable(s.data_path, s.data.err);
        platform::print_line(run.console, lines::sl5_data_open);
        return report::outcome::area_abandoned;
    }
    std::array<std::uint8_t, 2> len_bytes;
    platform::transfer t = platform::read_bytes(s.data, len_bytes);
    if (t.err != 0)
        report::warn_unreadable(s.data_path, t.err);
    if (t.err != 0 || t.count != len_bytes.size()) {
        platform::print_line(run.console, lines::sl6_header_length);
        return report::outcome::area_abandoned;
    }
    s.header_len = platform::get_u16(len_bytes, 0);
    return report::outcome::ok;
}

// The base header: its length word first, then the whole header from the
// start.
report::outcome read_base_header(report::run_context& run, const std::string& base, base_scan& s, squish_base_header& h)
{
    if (report::outcome st = read_header_length(run, base, s); st != report::outcome::ok)
        return st;
    std::vector<std::uint8_t> stored;
    if (!platform::allocated([&] { stored.resize(s.header_len + 1); })) {
        platform::print_line(run.console, lines::sm7_header_memory);
        return report::outcome::fatal;
    }
    if (!platform::seek_to(s.data, 0)) {
        platform::print_line(run.console, lines::sl7_data_seek);
        return report::outcome::area_abandoned;
    }
    stored.resize(s.header_len);
    bool header_ok = s.header_len >= min_header_len && s.header_len <= max_header_len;
    if (header_ok) {
        platform::transfer t = platform::read_bytes(s.data, stored);
        if (t.err != 0)
            report::warn_unreadable(s.data_path, t.err);
        header_ok = t.err == 0 && t.count == stored.size();
    }
    h = header_ok ? decode_stored_header(stored) : squish_base_header{};
    if (!header_ok || h.frame_header_size + msg_header_size + 10 > max_frame_buffer) {
        platform::print_line(run.console, lines::sl8_header_read);
        return report::outcome::area_abandoned;
    }
    s.frame_header_size = h.frame_header_size;
    s.headers_size = h.frame_header_size + msg_header_size;
    return report::outcome::ok;
}

// Where the walk starts (lastread, or high_water when lastread is 0) and
// the index positions it visits: every one up to msg_count (a signed
// number) and the index's end, none when no UID is above the start. The
// window's memory is taken only for a walk that reads frames.
report::outcome plan_walk(report::run_context& run, const squish_base_header& h, base_scan& s)
{
    if (s.last_read_uid == 0)
        s.last_read_uid = h.high_water;
    s.positions = 0;
    if (!(h.next_uid - 1u > s.last_read_uid))
        return report::outcome::ok;
    if (!platform::allocated([&] { msgbase::make_window(s.window.bytes, frame_window_bytes + control_look); })) {
        platform::print_line(run.console, lines::sm9_window_memory);
        return report::outcome::fatal;
    }
    const auto msg_count = static_cast<std::int32_t>(h.msg_count);
    const std::uint64_t entry_count = s.index.size / index_entry_size;
    s.positions = msg_count <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(msg_count), entry_count);
    return report::outcome::ok;
}

// Every index position up to msg_count (a signed number) and the index's end.
report::outcome walk_index(report::run_context& run, base_scan& s, judge& j)
{
    for (std::uint64_t p = 0; p < s.positions; p++) {
        squish_index_entry e;
        if (!s.index.entry(p, e)) {
            if (s.index.err != 0)
                report::warn_unreadable(s.index.path, s.index.err);
            platform::print_line(run.console, lines::sl3_index_read);
            return report::outcome::area_abandoned;
        }
        if (!is_new(s, e))
            continue;
        std::span<const std::uint8_t> headers;
        switch (frame_headers(s, p, e.frame_offset, headers)) {
        case frame_read::ok: break;
        case frame_read::refused:
            platform::print_line(run.console, lines::ss10_frame_seek);
            return report::outcome::area_abandoned;
        case frame_read::cut:
            platform::print_line(run.console, lines::ss11_frame_read);
            return report::outcome::area_abandoned;
        }
        judge_message(j, s, p, headers);
    }
    return report::outcome::ok;
}

} // namespace

report::outcome scan_squish(report::scan_context& ctx, std::string_view area_path, std::string_view area_tag,
                            std::string_view shown)
{
    report::run_context& run = ctx.run;
    report::print_scanning(run.console, msgbase::facts(msgbase::format::squish).scanning_label, shown);
    const std::string base(area_path);
    base_scan s;
    const bool charset_wanted = platform::decodes_fields(run.console) || report::wants_charset(ctx.user);
    s.look_past = charset_wanted ? control_look : 0;
    squish_base_header h;
    report::outcome st = read_lastread(run, base, s.last_read_uid);
    if (st == report::outcome::ok)
        st = load_index(run, base, s.index);
    if (st == report::outcome::ok)
        st = read_base_header(run, base, s, h);
    if (st == report::outcome::ok)
        st = plan_walk(run, h, s);
    if (st != report::outcome::ok)
        return st;
    judge j{ctx, area_tag};
    return walk_index(run, s, j);
}

} // namespace squish
