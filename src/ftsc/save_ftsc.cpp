// The FTSC summary writer. The message is written and synced under a hidden
// work name of this run's own, then linked to its numbered name, which fails
// when that name exists (another program's file is never replaced); the
// work name is removed and the directory synced. A reader, who lists
// *.MSG, finds the numbered file whole or not at all, whenever the run or
// the machine stops. Each run holds a lock on its work file while it
// writes, and a work file that no run holds is a crashed run's: the next
// run removes it.
//
// Two runs at once find the same highest number; the one whose link finds
// the name taken tries the next number, as it does for a name that the
// lookup finds taken, up to max_tries numbers in all. A run whose summary
// is the net area's last message already stores nothing.
#include "ftsc/save_ftsc.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "ftsc/file_names.h"
#include "ftsc/lines.h"
#include "ftsc/msg_header.h"
#include "msgbase/format.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/text_field.h"
#include "report/lines.h"

namespace ftsc {

namespace {

// How many numbers a run tries, from the one after the highest, before it
// takes the net area for full.
constexpr int max_tries = 32;

// The net area as listed once: the highest message number and the file
// that has it, and the work files of earlier runs.
struct net_listing {
    std::int16_t highest = 0;
    std::string highest_name;
    std::vector<std::string> work_files;
};

bool list_net_area(net_listing& out)
{
    platform::dir_listing listing;
    if (!platform::open_listing(listing))
        return false;
    platform::listed_entry entry;
    int r;
    while ((r = platform::next_entry(listing, entry)) == 1) {
        if (is_work_file_name(entry.name)) {
            out.work_files.push_back(entry.name);
            continue;
        }
        if (!platform::entry_matches(entry, store_pattern) || !platform::is_ordinary(listing, entry))
            continue;
        std::int16_t n = msg_number_of(entry.name);
        if (n > out.highest) {
            out.highest = n;
            out.highest_name = entry.name;
        }
    }
    return r == 0;
}

// A work file whose lock can be had belongs to no run that is still going.
// One that cannot be removed now is left for a later run.
void remove_work_files(platform::disk& disk, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        std::string path = platform::join_path(disk.cwd, name);
        platform::file_handle f = platform::open_native(path, platform::access::read_write);
        if (!f)
            continue;
        if (platform::lock_first_byte(f) || errno == ENOLCK || errno == EOPNOTSUPP)
            platform::remove_file(disk, path);
        platform::close_file(f);
    }
}

// The summary's header as an FTSC message: private and sent.
ftsc_msg_header summary_msg_header(const report::summary_header& header)
{
    ftsc_msg_header h;
    platform::set_text(h.from_name, header.from);
    platform::set_text(h.to_name, header.to);
    platform::set_text(h.subject, header.subject);
    platform::set_text(h.date_time, header.date);
    h.attribute = msgbase::summary_attribute;
    return h;
}

// Whether the file with the highest number holds the summary this run
// would store: its header and its text up to the first NUL. A file that
// cannot be read holds none.
bool holds_same_summary(const net_listing& listing, const ftsc_msg_header& h, const std::string& text)
{
    platform::file_handle f = platform::open_native(listing.highest_name, platform::access::read);
    if (!f)
        return false;
    std::vector<std::uint8_t> bytes(header_size + text.size() + 1);
    platform::transfer t = platform::read_bytes(f, bytes);
    platform::close_file(f);
    if (t.err != 0 || t.count < header_size)
        return false;
    const ftsc_msg_header stored = decode_ftsc_msg_header(std::span(bytes).first<header_size>());
    const report::stored_message m{
        platform::field_text(stored.from_name), platform::field_text(stored.to_name),
        platform::field_text(stored.subject),
        platform::field_text(std::span<const std::uint8_t>(bytes).subspan(header_size, t.count - header_size))};
    return report::is_same_summary(m, platform::field_text(h.to_name), text);
}

// The stored file as the run shows it: a native path joined with '/' (one,
// after a path that ends in one), a DOS path with a backslash.
std::string shown_path(std::string_view net_area, const std::string& name)
{
    const bool native = !net_area.empty() && net_area.front() == '/';
    return std::string(net_area) + (!native ? "\\" : net_area.back() == '/' ? "" : "/") + name;
}

bool write_message(platform::file_handle& out, const ftsc_msg_header& h, const std::string& text)
{
    auto header = encode_ftsc_msg_header(h);
    std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
    return platform::write_exact(out, header) && platform::write_exact(out, body) && platform::sync_file(out);
}

bool no_hard_links(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

// One store: the numbers it tries, and its work file once written.
struct store_state {
    platform::disk& disk;
    const ftsc_msg_header& header;
    const std::string& text;
    std::string_view net_area;
    int number = 0;         // the number tried now
    std::string name{};     // its file name
    std::string target{};   // the new name as written, in the net area
    std::string work{};     // the work file's path, once made
    platform::file_handle work_file{};
    bool in_place = false;  // a file system without hard links
};

enum class attempt { stored, taken, failed };

enum class name_state { free, taken, failed };

// Whether the name of the number tried is free: no entry of that name in
// any case (a file, a directory, a link, one that loops). A lookup that
// fails otherwise tells nothing.
name_state name_of_number(store_state& s)
{
    s.name = msg_file_name(static_cast<std::int16_t>(s.number));
    platform::resolved_path r = platform::resolve_dos_path(s.disk, s.name);
    if (r.status == platform::found::error && r.err != ELOOP)
        return name_state::failed;
    if (r.status != platform::found::no || !r.last_missing)
        return name_state::taken;
    s.target = r.path;
    return name_state::free;
}

// The next free name from the number tried on, within the tries left (the
// last name tried kept when there is none).
name_state next_free_name(store_state& s, int last)
{
    for (; s.number <= last; s.number++)
        if (name_state n = name_of_number(s); n != name_state::taken)
            return n;
    s.number = last;
    return name_state::taken;
}

// Whether the work file just made is still this run's: another run that
// clears away what crashed runs left may have found it in the moment
// before its lock, and taken it (its lock held now) or removed it (the name
// gone or another file's). A file system without locks has only the name
// to go by, and a look that fails tells nothing: the link tells later.
bool holds_work_file(store_state& s)
{
    if (!platform::lock_first_byte(s.work_file) && errno == EAGAIN)
        return false;
    platform::file_identity mine;
    platform::file_identity named;
    if (!platform::identify_file(s.work_file, mine))
        return true;
    if (!platform::identify_path(s.work, named))
        return errno != ENOENT;
    return mine == named;
}

// The work file written and synced under the run's own hidden name, and
// locked: without its lock it is only less safe from a run that clears
// away what crashed runs left. One that such a run took is left to it, and
// another made.
report::error_line write_work_file(store_state& s)
{
    for (int tries = 0;; tries++) {
        s.work = platform::join_path(s.disk.cwd, work_file_name(platform::run_stamp()));
        s.work_file = platform::create_native(s.disk, s.work, platform::create_mode::exclusive).file;
        if (!s.work_file)
            return lines::rw2_open;
        if (holds_work_file(s))
            break;
        platform::close_file(s.work_file);
        if (tries + 1 == max_tries)
            return lines::rw2_open;
    }
    if (write_message(s.work_file, s.header, s.text))
        return {};
    platform::close_file(s.work_file);
    platform::remove_file(s.disk, s.work);
    return lines::rw4_write;
}

// A file system without hard links: the numbered file is created and
// written in place, as exclusively as by the link.
attempt write_in_place(store_state& s, report::error_line& failed)
{
    platform::created_file out = platform::create_native(s.disk, s.target, platform::create_mode::exclusive);
    if (!out.file) {
        failed = lines::rw2_open;
        return out.file.err == EEXIST ? attempt::taken : attempt::failed;
    }
    bool ok = write_message(out.file, s.header, s.text);
    if (platform::close_file(out.file) && ok && platform::sync_parent_dir(s.target))
        return attempt::stored;
    platform::remove_file(s.disk, s.target);
    failed = lines::rw4_write;
    return attempt::failed;
}

// The work file linked to the name tried: stored, the name taken meanwhile,
// or a failure (the work file then gone, as far as it can be).
attempt link_work_file(store_state& s, report::error_line& failed)
{
    if (s.in_place)
        return write_in_place(s, failed);
    if (platform::link_file(s.disk, s.work, s.target))
        return attempt::stored;
    const int err = errno;
    if (err == EEXIST) {
        failed = lines::rw2_open;
        return attempt::taken;
    }
    platform::close_file(s.work_file);
    platform::remove_file(s.disk, s.work);
    if (!no_hard_links(err)) {
        failed = lines::rw2_open;
        return attempt::failed;
    }
    s.in_place = true;
    return write_in_place(s, failed);
}

// After the link: the work file closed and its name removed, then the
// directory synced. A failure takes the numbered file away again.
report::error_line finish_store(store_state& s)
{
    if (s.in_place)
        return {};
    bool closed = platform::close_file(s.work_file);
    // The numbered name holds the file now; a work name that cannot be
    // removed is the next run's to remove.
    platform::remove_file(s.disk, s.work);
    if (closed && platform::sync_parent_dir(s.target))
        return {};
    platform::remove_file(s.disk, s.target);
    return lines::rw4_write;
}

void print_stored(platform::console& console, const store_state& s)
{
    platform::print(console, report::lines::stored_prefix);
    platform::print(console, shown_path(s.net_area, s.name));
    platform::print(console, "\n");
}

report::outcome fail(platform::console& console, report::error_line line)
{
    platform::print_line(console, line);
    return report::outcome::fatal;
}

// Every number tried taken: up to the last number there is, or all of
// them.
report::outcome fail_all_taken(platform::console& console, const store_state& s, bool capped)
{
    if (capped)
        return fail(console, lines::rw3_no_number);
    platform::print_line(console, shown_path(s.net_area, s.name));
    return fail(console, lines::rw1_duplicate);
}

// The names from the one after the highest on, each linked to until one
// holds the summary; the line that names it.
report::outcome store_under_free_name(report::run_context& run, store_state& s, std::int16_t highest)
{
    const bool capped = highest + max_tries > INT16_MAX;
    const int last = capped ? INT16_MAX : highest + max_tries;
    s.number = highest + 1;
    bool work_written = false;
    for (;;) {
        switch (next_free_name(s, last)) {
        case name_state::free: break;
        case name_state::taken: return fail_all_taken(run.console, s, capped);
        case name_state::failed:
            print_stored(run.console, s);
            return fail(run.console, lines::rw2_open);
        }
        if (!work_written) {
            if (report::error_line e = write_work_file(s); !e.empty()) {
                print_stored(run.console, s);
                return fail(run.console, e);
            }
            work_written = true;
        }
        report::error_line failed;
        const attempt a = link_work_file(s, failed);
        if (a == attempt::taken && s.number < last) {
            s.number++;
            continue;
        }
        if (a == attempt::taken)
            return fail_all_taken(run.console, s, capped);
        print_stored(run.console, s);
        if (a != attempt::stored)
            return fail(run.console, failed);
        if (report::error_line e = finish_store(s); !e.empty())
            return fail(run.console, e);
        return report::outcome::ok;
    }
}

} // namespace

report::outcome save_ftsc(report::run_context& run, report::summary_report& report, std::string_view net_area,
                          const report::summary_header& header)
{
    const ftsc_msg_header h = summary_msg_header(header);
    net_listing listing;
    if (!list_net_area(listing))
        return fail(run.console, lines::rw5_list);
    remove_work_files(run.disk, listing.work_files);
    report::append_trailer(report);
    if (listing.highest >= 1 && holds_same_summary(listing, h, report.text)) {
        report::print_unchanged(run.console, shown_path(net_area, msg_file_name(listing.highest)));
        return report::outcome::ok;
    }
    if (listing.highest == INT16_MAX)
        return fail(run.console, lines::rw3_no_number);
    store_state s{run.disk, h, report.text, net_area};
    report::outcome o = store_under_free_name(run, s, listing.highest);
    // A work file that no name was linked to is of no use.
    if (s.work_file) {
        platform::close_file(s.work_file);
        platform::remove_file(run.disk, s.work);
    }
    return o;
}

} // namespace ftsc
