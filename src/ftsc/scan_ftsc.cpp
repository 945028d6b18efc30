// The FTSC area scanner. Old messages are judged by their file names alone;
// of a new one only the first 144 bytes are read. The area is listed once:
// a lastread file in another case is found in the listing of the messages.
#include "ftsc/scan_ftsc.h"

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "ftsc/msg_header.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/text_field.h"

namespace ftsc {

namespace {

const std::string lastread_name = "lastread";

std::int16_t read_lastread_number(platform::file_handle& f)
{
    std::array<std::uint8_t, 4> b{};
    platform::transfer t = platform::read_bytes(f, b);
    platform::close_file(f);
    return lastread_number_of(std::span(b).first(t.err == 0 ? t.count : 0));
}

} // namespace

report::outcome scan_ftsc(report::scan_context& ctx, std::string_view area_tag)
{
    platform::console& console = ctx.run.console;
    bool section_open = false;
    std::int16_t lastread = 0;
    platform::file_handle f = platform::open_native(lastread_name, platform::access::read);
    // Only a name that is not there at all may stand in another case.
    const bool look_in_listing = !f && f.err == ENOENT;
    if (f)
        lastread = read_lastread_number(f);

    report::print_scanning(console, "FTSC  ", ctx.run.disk.cwd);

    platform::dir_listing listing;
    if (!platform::open_listing(listing))
        return report::outcome::area_abandoned;
    auto examine = [&](const platform::listed_entry& e) {
        std::int16_t number = msg_number_of(e.name);
        if (number <= lastread)
            return;
        // A directory, fifo or device of that name is refused by the open.
        platform::file_handle m = platform::open_listed(e);
        if (!m)
            return;
        std::array<std::uint8_t, texts_size> texts{}; // a short file reads as NULs
        platform::transfer t = platform::read_bytes(m, texts);
        platform::close_file(m);
        if (t.err != 0)
            return;
        ftsc_msg_header h = decode_ftsc_msg_texts(texts);
        if (report::is_own_summary(platform::field_text(h.from_name), platform::field_text(h.subject)))
            return;
        if (!report::is_for_user(h.to_name, ctx.user))
            return;
        report::report_match(ctx, area_tag, section_open, number, platform::field_text(h.from_name),
                             platform::field_text(h.subject));
    };
    // Without the exact name the messages wait, in listing order, until the
    // listing has shown whether lastread stands there in another case. The
    // exact name wins over the first other case (a dangling link of that
    // name leaves lastread at 0).
    std::vector<platform::listed_entry> waiting;
    bool exact_listed = false;
    std::string other_case;
    platform::listed_entry entry;
    while (platform::next_entry(listing, entry) == 1) {
        if (look_in_listing) {
            exact_listed = exact_listed || entry.name == lastread_name;
            if (other_case.empty() && platform::equal_folded(entry.name, lastread_name))
                other_case = entry.name;
        }
        if (!platform::entry_matches(entry, "*.msg"))
            continue;
        if (look_in_listing)
            waiting.push_back(entry);
        else
            examine(entry);
    }
    if (look_in_listing && !exact_listed && !other_case.empty()) {
        platform::file_handle l = platform::open_native(other_case, platform::access::read);
        if (l)
            lastread = read_lastread_number(l);
    }
    for (const platform::listed_entry& e : waiting)
        examine(e);
    return report::outcome::ok;
}

} // namespace ftsc
