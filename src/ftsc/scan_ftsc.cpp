// The FTSC area scanner. Old messages are judged by their file names alone;
// of a new one only the first 144 bytes are read.
#include "ftsc/scan_ftsc.h"

#include <array>

#include "ftsc/msg_header.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"

namespace ftsc {

static std::int16_t read_lastread_number()
{
    platform::file_handle f = platform::open_file("lastread", platform::access::read);
    if (!f)
        return 0;
    std::array<std::uint8_t, 4> b{};
    platform::transfer t = platform::read_bytes(f, b);
    platform::close_file(f);
    return lastread_number_of(std::span(b).first(t.err == 0 ? t.count : 0));
}

report::scan_result scan_ftsc(report::summary_report& report, std::string_view area_tag,
                              const report::user_name& user, bool summary_enabled)
{
    bool matched = false;
    bool section_open = false;
    std::int16_t lastread = read_lastread_number();

    platform::print("\nScanning FTSC  : ");
    platform::print(platform::current_dir());
    platform::print("\n");

    platform::dir_listing listing;
    if (!platform::open_listing(listing))
        return report::scan_result::none;
    platform::listed_entry entry;
    while (platform::next_matching(listing, "*.msg", entry) == 1) {
        std::int16_t number = msg_number_of(entry.name);
        if (number <= lastread)
            continue;
        // A directory, fifo or device of that name is refused by the open.
        platform::file_handle f = platform::open_listed(entry);
        if (!f)
            continue;
        std::array<std::uint8_t, texts_size> texts{}; // a short file reads as NULs
        platform::transfer t = platform::read_bytes(f, texts);
        platform::close_file(f);
        if (t.err != 0)
            continue;
        ftsc_msg_header h = decode_ftsc_msg_texts(texts);
        if (!report::is_for_user(h.to_name, user))
            continue;
        report::report_match(number, report::field_text(h.from_name), report::field_text(h.subject),
                             area_tag, summary_enabled, section_open, report);
        matched = true;
    }
    return matched ? report::scan_result::matched : report::scan_result::none;
}

} // namespace ftsc
