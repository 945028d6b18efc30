// The Squish summary writer.
//
// The way is chosen by the data file's size: above 256 bytes the message is
// appended (A), at exactly 256 it is the base's first (B), below or without
// a data file a new base is written (C, new_base.cpp). Ways A and B open
// both files and take the lock before they write a byte, and then write in
// an order that a crash at any moment, or a power loss that drops or tears
// what was not yet synced, leaves whole or repairable:
//
//   the new frame, where no frame is             fsync
//   the base header that names it (the commit)   fsync
//   the links                                    fsync
//   the index: the new entry at its end          fsync
//              or, after a trim, a copy under a hidden name (written and
//              synced before the commit) renamed over it, and the directory
//              synced
//
// A trim's index is never shifted in place: an entry torn across a sector
// boundary could not be told from a whole one. A reader that holds the old
// index open keeps reading it whole; every frame it names is still in the
// data file. Any failure puts back what was changed.
#include "squish/save_squish.h"

#include "msgbase/lines.h"
#include "msgbase/lock.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/text_field.h"
#include "report/lines.h"
#include "squish/base_check.h"
#include "squish/base_writer.h"
#include "squish/index_pass.h"
#include "squish/lines.h"
#include "squish/message_frame.h"
#include "squish/new_base.h"
#include "squish/records.h"
#include "squish/repair.h"

namespace squish {

namespace {

// made_meanwhile: the data file that the lookup did not find is there now,
// another run's new base.
enum class way { append, first_message, new_base, made_meanwhile };

// How an attempt at storing ended, besides its error line: whole, a failure
// after which the base stands whole; again, another run made the base
// meanwhile, and nothing of the attempt is left; unchanged, the base's last
// message is this run's summary already, and nothing was written.
struct attempt_end {
    bool whole = false;
    bool again = false;
    bool unchanged = false;
};

error_line read_header(base_writer& w, squish_base_header& h, error_line failed)
{
    base_header_bytes b;
    if (!msgbase::read_at(data(w), 0, b))
        return failed;
    h = decode_squish_base_header(b);
    if (h.header_len != base_header_size || h.frame_header_size < frame_header_size)
        return lines::dw29_layout;
    return {};
}

// The new frame, where no frame is, on disk; then the header that names it,
// on disk: the commit.
struct commit_lines {
    error_line frame_seek, frame_write, header_seek, header_write;
};

error_line commit_frame(base_writer& w, std::uint64_t at, const std::vector<std::uint8_t>& frame,
                        const squish_base_header& h, const commit_lines& lines)
{
    if (error_line e = write_at(w, base_file::data, at, frame, lines.frame_seek, lines.frame_write); !e.empty())
        return e;
    if (error_line e = sync(w, base_file::data, lines.frame_write); !e.empty())
        return e;
    if (error_line e = write_at(w, base_file::data, 0, encode_squish_base_header(h), lines.header_seek,
                                lines.header_write);
        !e.empty())
        return e;
    return sync(w, base_file::data, lines.header_write);
}

// What an append changes, worked out before anything is written.
struct planned_link {
    link_write link;
    bool trim_link; // reported with the trim's lines
};

struct append_plan {
    squish_base_header header; // as it will be written
    std::uint32_t frame_at = 0;
    std::uint32_t prev = 0;
    std::vector<planned_link> links;
    bool trimmed = false;
    std::uint64_t dropped = no_position; // index position of the dropped message, in the repaired index
};

// A frame's links as they will be once the repair has set its own.
void after_repair(const repair_plan& r, frame_at& f)
{
    for (const link_write& l : r.links)
        if (l.frame == f.at)
            (l.field == next_frame_at ? f.f.next_frame : f.f.prev_frame) = l.value;
}

error_line read_trim_frame(base_writer& w, const squish_base_header& old, const repair_plan& r, std::uint32_t at,
                           frame_at& f)
{
    error_line e = read_linked_frame(w, old, at, f, lines::dl4_trim_frame_read);
    after_repair(r, f);
    return e;
}

// Whether the append trims, and which index position it drops: the one
// after the skip_msg messages that are spared.
bool trim_due(const squish_base_header& old, std::uint64_t& position)
{
    position = old.skip_msg;
    return old.max_msgs != 0 &&
           static_cast<std::int32_t>(old.max_msgs) < static_cast<std::int32_t>(old.msg_count + 1u) &&
           old.msg_count > position;
}

// The frame that the trim drops, read and checked: the first frame when
// nothing is spared (as the header names it), else the index's entry.
error_line read_dropped_frame(base_writer& w, const squish_base_header& old, const repair_plan& r, frame_at first,
                              std::uint32_t dropped_at, const append_plan& p, frame_at& drop)
{
    if (p.dropped != 0)
        return read_trim_frame(w, old, r, dropped_at, drop);
    after_repair(r, first);
    drop = first;
    if (drop.at == 0 || std::uint64_t{drop.at} + frame_header_size > old.end_frame || drop.f.frame_id != frame_id)
        return msgbase::lines::dw30_damaged;
    return {};
}

// Dropping last_frame itself: the new frame follows the one before it.
void plan_drop_of_last(std::uint32_t before, append_plan& p)
{
    p.links.clear();
    p.prev = before;
    if (before != 0)
        p.links.push_back({{before, next_frame_at, p.frame_at}, false});
    else
        p.header.first_frame = p.frame_at;
}

// Dropping a frame within the chain: its neighbours linked to each other,
// before the append's own link.
void plan_drop_within(std::uint32_t before, std::uint32_t after, append_plan& p)
{
    std::vector<planned_link> links;
    if (before != 0)
        links.push_back({{before, next_frame_at, after}, true});
    else
        p.header.first_frame = after;
    links.push_back({{after, prev_frame_at, before}, true});
    links.insert(links.end(), p.links.begin(), p.links.end());
    p.links = std::move(links);
}

// The trim's links, from the frame it drops (its own bytes stay as they
// are) and the frames on either side of it, each read and checked.
error_line plan_trim(base_writer& w, const squish_base_header& old, const repair_plan& r, frame_at first,
                     std::uint32_t dropped_at, append_plan& p)
{
    frame_at drop;
    if (error_line e = read_dropped_frame(w, old, r, first, dropped_at, p, drop); !e.empty())
        return e;
    const std::uint32_t before = p.dropped == 0 ? 0 : drop.f.prev_frame, after = drop.f.next_frame;
    frame_at f;
    if (before != 0)
        if (error_line e = read_trim_frame(w, old, r, before, f); !e.empty())
            return e;
    if ((p.dropped != 0 && before == 0) || before == drop.at || after == drop.at)
        return msgbase::lines::dw30_damaged; // no spared message before it, or a link back to itself
    p.trimmed = true;
    p.header.msg_count--;
    p.header.high_msg--;
    if (drop.at == old.last_frame) {
        plan_drop_of_last(before, p);
        return {};
    }
    if (after == 0)
        return msgbase::lines::dw30_damaged; // the chain ends before last_frame
    if (error_line e = read_trim_frame(w, old, r, after, f); !e.empty())
        return e;
    plan_drop_within(before, after, p);
    return {};
}

append_plan plan_append(const squish_base_header& old, const summary_message& s)
{
    append_plan p;
    p.header = old;
    p.frame_at = old.end_frame;
    p.prev = old.last_frame;
    p.header.msg_count++;
    p.header.high_msg++;
    p.header.high_water++;
    p.header.next_uid++;
    p.header.last_frame = p.frame_at;
    p.header.end_frame += old.frame_header_size + s.body_length;
    // A base whose messages were all deleted names no frame to link behind.
    if (old.last_frame == 0 || old.msg_count == 0) {
        p.prev = 0;
        p.header.first_frame = p.frame_at;
    } else {
        p.links.push_back({{old.last_frame, next_frame_at, p.frame_at}, false});
    }
    return p;
}

// Opens the index of Way A; a base of one message at most whose index was
// never written gets an empty one (the repair then gives it its entry).
error_line open_index(base_writer& w, const squish_base_header& old)
{
    msgbase::set_file& f = index(w);
    platform::resolved_path r = platform::resolve_dos_path(w.files.disk, f.path);
    if (r.status == platform::found::no && r.last_missing && old.msg_count <= 1)
        return open_or_create_index(w) ? error_line{} : lines::dl13_index_open;
    if (r.status == platform::found::yes) {
        f.handle = platform::open_native(r.path, platform::access::read_write);
        f.path = r.path;
    }
    if (!f.handle || !msgbase::take_size(f))
        return lines::dl13_index_open;
    return {};
}

// The one read of the index: the UIDs checked against next_uid, the entry
// that a trim drops found, and the copies that a repair and a trim write.
struct index_work {
    index_pass pass;
    msgbase::staged_file* repair_copy = nullptr;
    msgbase::staged_file* trim_copy = nullptr;
};

error_line read_index(base_writer& w, const squish_base_header& old, const repair_plan& r, append_plan& p,
                      const summary_message& s, index_work& iw)
{
    const bool trims = trim_due(old, p.dropped);
    iw.pass.view = r.view;
    if (r.copy) {
        if ((iw.repair_copy = stage_copy(w, base_file::index, repaired_suffix)) == nullptr)
            return lines::dw28_index_write;
        iw.pass.copies[0].to = &iw.repair_copy->file;
    }
    if (trims) {
        if ((iw.trim_copy = stage_copy(w, base_file::index, staged_suffix)) == nullptr)
            return lines::dw16_trim_index_write;
        iw.pass.copies[1] = {&iw.trim_copy->file, p.dropped, true, {p.frame_at, old.next_uid, s.name_hash}};
        iw.pass.watch = p.dropped;
    } else {
        p.dropped = no_position;
    }
    if (error_line e = run_index_pass(w, iw.pass,
                                      trims ? lines::dl15_trim_index_read
                                            : lines::dl17_index_read,
                                      trims ? lines::dw16_trim_index_write
                                            : lines::dw28_index_write);
        !e.empty())
        return e;
    // The new UID, and the one that a repair gives, must be above every
    // UID of the index, or a UID would repeat.
    const std::uint32_t limit = old.next_uid - (r.view.made_last ? 1u : 0u);
    return iw.pass.max_uid < limit ? error_line{} : msgbase::lines::dw30_damaged;
}

error_line write_links(base_writer& w, const append_plan& p)
{
    for (const planned_link& l : p.links) {
        error_line e = l.trim_link ? write_u32_at(w, base_file::data, std::uint64_t{l.link.frame} + l.link.field,
                                                  l.link.value, lines::dl5_trim_link_seek,
                                                  lines::dw6_trim_link_write)
                                   : write_u32_at(w, base_file::data, std::uint64_t{l.link.frame} + l.link.field,
                                                  l.link.value, lines::dl9_frame_read,
                                                  lines::dw10_link_write);
        if (!e.empty())
            return e;
    }
    return p.links.empty() ? error_line{} : sync(w, base_file::data, lines::dw10_link_write);
}

// Whether the message at last_frame is the summary this run would store:
// its message header, and its text after the control information up to the
// first NUL, within the frame's message. A read that fails tells nothing.
bool last_is_same_summary(base_writer& w, const squish_base_header& old, const frame_at& last,
                          const summary_message& s)
{
    const std::uint64_t body = std::uint64_t{last.at} + old.frame_header_size;
    const std::uint64_t text_at = std::uint64_t{msg_header_size} + last.f.control_length;
    if (last.at == 0 || last.f.msg_length < text_at)
        return false;
    msg_header_bytes mb;
    std::vector<std::uint8_t> text(std::min<std::uint64_t>(s.text.size(), last.f.msg_length - text_at));
    if (!msgbase::read_at(data(w), body, mb) || !msgbase::read_at(data(w), body + text_at, text))
        return false;
    const squish_msg_header m = decode_squish_msg_header(mb);
    const squish_msg_header ours = decode_squish_msg_header(s.header);
    const report::stored_message stored{platform::field_text(m.from_name), platform::field_text(m.to_name),
                                        platform::field_text(m.subject), platform::field_text(text)};
    return report::is_same_summary(stored, platform::field_text(ours.to_name),
                                   std::string_view(s.text).substr(0, s.text.size() - 1));
}

// The repair of what an earlier run left unfinished, standing on its own:
// a failure of the append that follows does not take it back.
error_line run_repair(base_writer& w, repair_plan& r, index_work& iw, std::string_view net_area, bool& whole)
{
    bool placed = false;
    error_line e = apply_repair(w, r, iw.repair_copy, placed);
    if (!e.empty() && !placed)
        return e;
    platform::print(w.console, report::lines::repaired_prefix);
    platform::print(w.console, net_area);
    platform::print(w.console, "\n");
    msgbase::keep_changes(w.files);
    whole = placed;
    return e;
}

// The append's own writes, in their order.
error_line write_append(base_writer& w, const append_plan& p, const summary_message& s, const index_work& iw,
                        bool& whole)
{
    if (error_line e = commit_frame(w, p.frame_at, frame_bytes(s, p.header.frame_header_size, p.prev), p.header,
                                    {lines::dl11_frame_seek,
                                     lines::dw12_frame_write,
                                     lines::dl7_header_seek,
                                     lines::dw8_header_write});
        !e.empty())
        return e;
    if (error_line e = write_links(w, p); !e.empty())
        return e;
    if (p.trimmed)
        return msgbase::place_and_sync(w.files.disk, *iw.trim_copy, index(w).path, lines::dw16_trim_index_write,
                                       whole);
    const squish_index_entry entry{p.frame_at, p.header.next_uid - 1u, s.name_hash};
    const std::uint64_t slot = std::uint64_t{p.header.msg_count} - 1;
    if (error_line e = write_at(w, base_file::index, slot * index_entry_size, encode_squish_index_entry(entry),
                                lines::dl17_index_read,
                                lines::dw28_index_write);
        !e.empty())
        return e;
    return sync(w, base_file::index, lines::dw28_index_write);
}

// Way A: the checks, the repair of unfinished work, then the writes. Each
// check reads only what the append relies on; nothing is written before
// every one has passed. whole: a failure after which the base stands whole.
error_line append_to_base(base_writer& w, const summary_message& s, std::string_view net_area, attempt_end& end)
{
    squish_base_header old;
    if (error_line e = read_header(w, old, lines::dl2_header_read); !e.empty())
        return e;
    if (error_line e = check_header(w, old, s.body_length); !e.empty())
        return e;
    // A header that counts messages but names no last frame gives the new
    // one nothing to follow.
    if (old.msg_count != 0 && old.last_frame == 0)
        return msgbase::lines::dw30_damaged;
    frame_at first, last;
    if (error_line e = read_named_frames(w, old, first, last, lines::dl9_frame_read);
        !e.empty())
        return e;
    if (error_line e = open_index(w, old); !e.empty())
        return e;
    remove_leftovers(w, true);
    repair_plan r;
    if (error_line e = plan_repair(w, old, last, r); !e.empty())
        return e;
    append_plan p = plan_append(old, s);
    index_work iw;
    if (error_line e = read_index(w, old, r, p, s, iw); !e.empty())
        return e;
    if (p.dropped != no_position)
        if (error_line e = plan_trim(w, old, r, first, iw.pass.watched.frame_offset, p); !e.empty())
            return e;
    if (!r.needed && (end.unchanged = last_is_same_summary(w, old, last, s)))
        return {};
    if (r.needed)
        if (error_line e = run_repair(w, r, iw, net_area, end.whole); !e.empty())
            return e;
    return write_append(w, p, s, iw, end.whole);
}

// Way B: a base that holds its header alone. The index is emptied and on
// disk before the commit, so that a header that counts the new message
// never stands beside entries of no message.
// The header of a base that holds no message, read and checked: it names
// none.
error_line read_bare_header(base_writer& w, const summary_message& s, squish_base_header& h)
{
    if (error_line e = read_header(w, h, lines::dl19_first_header_read); !e.empty())
        return e;
    if (h.end_frame != base_header_size || h.msg_count != 0 || h.first_frame != 0 || h.last_frame != 0)
        return msgbase::lines::dw30_damaged;
    return check_header(w, h, s.body_length);
}

// The index opened or made, emptied and on disk.
error_line empty_index(base_writer& w)
{
    if (!open_or_create_index(w))
        return lines::dl24_first_index;
    remove_leftovers(w, true);
    return rewrite_index(w, 0, nullptr, 0, lines::dl24_first_index, lines::dl24_first_index);
}

// The header once it counts the first message, whose frame starts at end_frame.
squish_base_header with_first_message(squish_base_header h, const summary_message& s)
{
    const std::uint32_t at = h.end_frame;
    h.msg_count++;
    h.high_msg++;
    h.high_water++;
    h.next_uid++;
    h.first_frame = at;
    h.last_frame = at;
    h.end_frame += h.frame_header_size + s.body_length;
    return h;
}

error_line first_message(base_writer& w, const summary_message& s)
{
    squish_base_header old;
    if (error_line e = read_bare_header(w, s, old); !e.empty())
        return e;
    if (error_line e = empty_index(w); !e.empty())
        return e;
    const std::uint32_t at = old.end_frame;
    const squish_index_entry entry{at, old.next_uid, s.name_hash};
    const squish_base_header h = with_first_message(old, s);
    if (error_line e = commit_frame(w, at, frame_bytes(s, h.frame_header_size, 0), h,
                                    {lines::dl22_first_frame_seek,
                                     lines::dw23_first_frame_write,
                                     lines::dl20_first_header_seek,
                                     lines::dw21_first_header_write});
        !e.empty())
        return e;
    if (error_line e = write_at(w, base_file::index, 0, encode_squish_index_entry(entry), lines::dw28_index_write,
                                lines::dw28_index_write);
        !e.empty())
        return e;
    return sync(w, base_file::index, lines::dw28_index_write);
}

way way_for_size(std::uint64_t size)
{
    if (size > base_header_size)
        return way::append;
    return size == base_header_size ? way::first_message : way::new_base;
}

// The base's last name as the net area writes it: what follows the last
// separator or the drive's colon.
std::string stem_of(std::string_view net_area)
{
    std::size_t cut = net_area.find_last_of("\\/");
    if (cut == std::string_view::npos && net_area.size() >= 2 && net_area[1] == ':')
        cut = 1;
    return std::string(cut == std::string_view::npos ? net_area : net_area.substr(cut + 1));
}

// Opens and locks the data file when there is one; the size under the lock
// decides the way in the end. Way C's data file is not opened here.
error_line open_data(base_writer& w, const platform::file_lookup& found, way& chosen)
{
    msgbase::set_file& d = data(w);
    if (found.status != platform::found::yes) {
        platform::resolved_path r = platform::resolve_dos_path(w.files.disk, d.path);
        if (r.status == platform::found::yes) {
            chosen = way::made_meanwhile;
            return {};
        }
        if (!r.last_missing)
            return lines::dw25_create;
        d.path = r.path;
        w.dir = platform::parent_of(r.path);
        return {};
    }
    d.path = found.path;
    w.dir = platform::parent_of(found.path);
    d.handle = platform::open_native(found.path, platform::access::read_write);
    if (!d.handle)
        return chosen == way::append ? lines::dw1_append_open
               : chosen == way::first_message ? lines::dl18_first_open
                                              : lines::dw25_create;
    if (error_line e = msgbase::lock_base_file(d.handle); !e.empty())
        return e;
    if (!msgbase::take_size(d))
        return chosen == way::new_base        ? lines::dw25_create
               : chosen == way::append        ? lines::dl2_header_read
                                              : lines::dl19_first_header_read;
    chosen = way_for_size(d.size);
    return {};
}

// One attempt at storing.
error_line store(base_writer& w, const summary_message& s, std::string_view net_area, attempt_end& end)
{
    platform::file_lookup found = platform::find_file(w.files.disk, data(w).path);
    if (found.status == platform::found::error)
        return lines::dl32_lookup;
    way chosen = found.status == platform::found::yes ? way_for_size(found.size) : way::new_base;
    if (error_line e = open_data(w, found, chosen); !e.empty())
        return e;
    switch (chosen) {
    case way::append: return append_to_base(w, s, net_area, end);
    case way::first_message: return first_message(w, s);
    case way::made_meanwhile: end.again = true; return {};
    case way::new_base: break;
    }
    if (data(w).handle)
        w.replaced = std::move(data(w).handle);
    data(w).size = unknown_size; // the short data file is replaced, never cut
    return write_new_base(w, s, net_area, end.whole, end.again);
}

// One attempt with a writer of its own, whose writes are then kept (after
// a success, or a failure that leaves the base whole) or put back.
error_line attempt_store(report::run_context& run, const summary_message& s, std::string_view net_area,
                         attempt_end& end)
{
    base_writer w{.files = {run.disk}, .console = run.console};
    data(w).path = file_path(net_area, base_file::data);
    index(w).path = file_path(net_area, base_file::index);
    w.stem = stem_of(net_area);
    error_line e = store(w, s, net_area, end);
    if (end.again) {
        roll_back(w);
        return {};
    }
    if (!e.empty() && !end.whole) {
        roll_back(w);
        return e;
    }
    error_line closing;
    if (!finish(w, closing) && e.empty())
        e = closing;
    return e;
}

} // namespace

report::outcome save_squish(report::run_context& run, report::summary_report& report, std::string_view net_area,
                            const report::summary_header& header)
{
    report::append_trailer(report);
    const summary_message s = build_message(report, header);
    // A base that another run makes meanwhile is appended to, twice at most.
    error_line e;
    attempt_end end;
    for (int attempt = 0;; attempt++) {
        end = {};
        e = attempt_store(run, s, net_area, end);
        if (!end.again)
            break;
        if (attempt == 2) {
            e = lines::dw25_create;
            break;
        }
        platform::forget_listings(run.disk);
    }
    if (e.empty() && end.unchanged) {
        report::print_unchanged(run.console, net_area);
        return report::outcome::ok;
    }
    return report::end_store(run.console, e, net_area);
}

} // namespace squish
