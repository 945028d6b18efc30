// The FTSC summary writer. The new file is created exclusively, so a file
// that another program made meanwhile is never replaced, and a file that
// cannot be written whole is removed again.
#include "ftsc/save_ftsc.h"

#include <vector>

#include "ftsc/msg_header.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"

namespace ftsc {

namespace {

enum class highest_result { ok, unlisted };

highest_result find_highest(std::int16_t& highest)
{
    highest = 0;
    platform::dir_listing listing;
    if (!platform::open_listing(listing))
        return highest_result::unlisted;
    platform::listed_entry entry;
    int r;
    while ((r = platform::next_matching(listing, "*.MSG", entry)) == 1) {
        if (!platform::is_ordinary(listing, entry))
            continue;
        std::int16_t n = msg_number_of(entry.name);
        if (n > highest)
            highest = n;
    }
    return r == 0 ? highest_result::ok : highest_result::unlisted;
}

bool write_message(platform::created_file& out, const ftsc_msg_header& h, const std::string& text)
{
    auto header = encode_ftsc_msg_header(h);
    std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
    bool ok = platform::write_exact(out.file, header) && platform::write_exact(out.file, body) &&
              platform::sync_file(out.file);
    return platform::close_file(out.file) && ok;
}

} // namespace

bool save_ftsc(report::summary_report& report, std::string_view net_area,
               const report::user_name& user, std::string_view date_string)
{
    ftsc_msg_header h;
    set_text(h.from_name, "DRUVO 2.02");
    set_text(h.to_name, user.full);
    set_text(h.subject, "Mail Received");
    set_text(h.date_time, date_string);
    h.attribute = attribute_private_sent;

    std::int16_t highest;
    if (find_highest(highest) != highest_result::ok) {
        platform::print_line("Error #RW5: fatal - Couldn't list net area");
        return false;
    }
    if (highest == INT16_MAX) {
        platform::print_line("Error #RW3: fatal - No message number left in net area");
        return false;
    }
    std::int16_t next = static_cast<std::int16_t>(highest + 1);

    report::append_trailer(report);
    std::string name = msg_file_name(next);
    // A native path is joined with '/' (one, after a path that ends in one),
    // a DOS path with a backslash.
    const bool native = !net_area.empty() && net_area.front() == '/';
    std::string shown = std::string(net_area) + (!native ? "\\" : net_area.back() == '/' ? "" : "/") + name;

    if (platform::find_file(name).status == platform::found::yes) {
        platform::print_line(shown);
        platform::print_line("Error #RW1: fatal - Duplicate found");
        return false;
    }
    platform::print("Message stored in ");
    platform::print(shown);
    platform::print("\n");

    platform::created_file out = platform::create_file(name, platform::create_mode::exclusive);
    if (!out.file) {
        platform::print_line("Error #RW2: fatal - Couldn't open netmail message");
        return false;
    }
    if (!write_message(out, h, report.text)) {
        platform::remove_file(out.path);
        platform::print_line("Error #RW4: fatal - Couldn't write netmail message");
        return false;
    }
    return true;
}

} // namespace ftsc
