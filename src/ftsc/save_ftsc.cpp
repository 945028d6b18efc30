// The FTSC summary writer. The message is written and synced under a hidden
// work name of this run's own, then linked to its numbered name, which fails
// when that name exists (another program's file is never replaced); the
// work name is removed and the directory synced. A reader, who lists
// *.MSG, finds the numbered file whole or not at all, whenever the run or
// the machine stops. Each run holds a lock on its work file while it
// writes, and a work file that no run holds is a crashed run's: the next
// run removes it.
#include "ftsc/save_ftsc.h"

#include <cerrno>
#include <vector>

#include "ftsc/file_names.h"
#include "ftsc/lines.h"
#include "msgbase/format.h"
#include "ftsc/msg_header.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/text_field.h"
#include "report/lines.h"

namespace ftsc {

namespace {

std::string in_net_area(const platform::disk& disk, std::string_view name)
{
    std::string path = disk.cwd;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + std::string(name);
}

// The net area as listed once: the highest message number, and the work
// files of earlier runs.
struct net_listing {
    std::int16_t highest = 0;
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
        if (n > out.highest)
            out.highest = n;
    }
    return r == 0;
}

// A work file whose lock can be had belongs to no run that is still going.
// One that cannot be removed now is left for a later run.
void remove_work_files(platform::disk& disk, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        std::string path = in_net_area(disk, name);
        platform::file_handle f = platform::open_native(path, platform::access::read_write);
        if (!f)
            continue;
        if (platform::lock_first_byte(f) || errno == ENOLCK || errno == EOPNOTSUPP)
            platform::remove_file(disk, path);
        platform::close_file(f);
    }
}

bool write_message(platform::file_handle& out, const ftsc_msg_header& h, const std::string& text)
{
    auto header = encode_ftsc_msg_header(h);
    std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
    return platform::write_exact(out, header) && platform::write_exact(out, body) && platform::sync_file(out);
}

// A file system without hard links: the numbered file is created and
// written in place, as exclusively as by the link.
report::error_line write_in_place(platform::disk& disk, const std::string& target, const ftsc_msg_header& h, const std::string& text)
{
    platform::created_file out = platform::create_file(disk, target, platform::create_mode::exclusive);
    if (!out.file)
        return lines::rw2_open;
    bool ok = write_message(out.file, h, text);
    if (platform::close_file(out.file) && ok && platform::sync_parent_dir(target))
        return {};
    platform::remove_file(disk, target);
    return lines::rw4_write;
}

bool no_hard_links(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

// The work file written and synced, linked to target, closed and its name
// removed; then the directory synced. A failure takes the work file and
// target away again, as far as it can.
report::error_line store(platform::disk& disk, const std::string& target, const ftsc_msg_header& h, const std::string& text)
{
    const std::string work = in_net_area(disk, work_file_name(platform::run_stamp()));
    platform::file_handle out = platform::create_native(disk, work, platform::create_mode::exclusive).file;
    if (!out)
        return lines::rw2_open;
    // Without its lock the work file is only less safe from a run that
    // clears away what crashed runs left.
    platform::lock_first_byte(out);
    if (!write_message(out, h, text)) {
        platform::close_file(out);
        platform::remove_file(disk, work);
        return lines::rw4_write;
    }
    if (!platform::link_file(disk, work, target)) {
        int err = errno;
        platform::close_file(out);
        platform::remove_file(disk, work);
        return no_hard_links(err) ? write_in_place(disk, target, h, text) : lines::rw2_open;
    }
    bool closed = platform::close_file(out);
    // The numbered name holds the file now; a work name that cannot be
    // removed is the next run's to remove.
    platform::remove_file(disk, work);
    if (closed && platform::sync_parent_dir(target))
        return {};
    platform::remove_file(disk, target);
    return lines::rw4_write;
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

// The number after the highest in the net area, when there is one.
report::error_line next_number(const net_listing& listing, std::int16_t& next)
{
    if (listing.highest == INT16_MAX)
        return lines::rw3_no_number;
    next = static_cast<std::int16_t>(listing.highest + 1);
    return {};
}

// The stored file as the run shows it: a native path joined with '/' (one,
// after a path that ends in one), a DOS path with a backslash.
std::string shown_path(std::string_view net_area, const std::string& name)
{
    const bool native = !net_area.empty() && net_area.front() == '/';
    return std::string(net_area) + (!native ? "\\" : net_area.back() == '/' ? "" : "/") + name;
}

report::outcome fail(report::run_context& run, report::error_line line)
{
    platform::print_line(run.console, line);
    return report::outcome::fatal;
}

} // namespace

report::outcome save_ftsc(report::run_context& run, report::summary_report& report, std::string_view net_area,
                          const report::summary_header& header)
{
    const ftsc_msg_header h = summary_msg_header(header);
    net_listing listing;
    std::int16_t next = 0;
    if (!list_net_area(listing))
        return fail(run, lines::rw5_list);
    if (report::error_line e = next_number(listing, next); !e.empty())
        return fail(run, e);
    report::append_trailer(report);
    const std::string name = msg_file_name(next);
    const std::string shown = shown_path(net_area, name);
    if (platform::find_file(run.disk, name).status == platform::found::yes) {
        platform::print_line(run.console, shown);
        return fail(run, lines::rw1_duplicate);
    }
    platform::print(run.console, report::lines::stored_prefix);
    platform::print(run.console, shown);
    platform::print(run.console, "\n");
    // The new name as written, in a directory that holds no entry of that
    // name in any case (nor a directory or a link of it).
    platform::resolved_path target = platform::resolve_dos_path(run.disk, name);
    if (target.status != platform::found::no || !target.last_missing)
        return fail(run, lines::rw2_open);
    remove_work_files(run.disk, listing.work_files);
    if (report::error_line e = store(run.disk, target.path, h, report.text); !e.empty())
        return fail(run, e);
    return report::outcome::ok;
}

} // namespace ftsc
