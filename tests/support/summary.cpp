// Expected summary bytes.
#include "summary.h"

#include <cstdio>
#include <cstring>

#include "ftsc/msg_header.h"
#include "platform/text_field.h"
#include "squish/records.h"

namespace support {

std::tm december_21_1992()
{
    std::tm t{};
    // Years count from 1900 and months from 0, so 92 and 11 mean December 1992.
    t.tm_year = 92;
    t.tm_mon = 11;
    t.tm_mday = 21;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 37;
    return t;
}

std::tm time_of_date_line(const std::string& date)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    // Room for the three letters that %3s may store and their NUL. A month that matches no name
    // leaves tm_mon at 0, which is January.
    char month[4] = {};
    int year = 0;
    std::sscanf(date.c_str(), "%d %3s %d  %d:%d:%d", &t.tm_mday, month, &year, &t.tm_hour, &t.tm_min, &t.tm_sec);
    for (int i = 0; i < 12; i++)
        if (std::strcmp(month, months[i]) == 0)
            t.tm_mon = i;
    // A year of 26 gives 126, which counted from 1900 is 2026.
    t.tm_year = year + 100; // the tests run in this century
    return t;
}

std::string squish_summary_frame(std::uint32_t prev, const std::string& text, const std::string& date,
                                 const std::string& to, std::uint16_t header_size)
{
    squish::squish_frame_header f;
    f.frame_id = squish::frame_id;
    f.prev_frame = prev;
    // Counts the message header, the text and its NUL, but not the frame header, so header_size
    // does not change it: a text of 10 bytes gives 249.
    f.frame_length = static_cast<std::uint32_t>(239 + text.size());
    f.msg_length = f.frame_length;
    squish::squish_msg_header m;
    m.attr = 9;
    platform::set_text(m.from_name, "DRUVO 2.02");
    platform::set_text(m.to_name, to);
    platform::set_text(m.subject, "Mail Received");
    m.orig_addr = {1, 0, 0, 0};
    m.dest_addr = {1, 0, 0, 0};
    m.date_written = squish::pack_dos_stamp(time_of_date_line(date));
    m.date_arrived = m.date_written;
    platform::set_text(m.ftsc_date, date);
    auto fh = squish::encode_squish_frame_header(f);
    auto mh = squish::encode_squish_msg_header(m);
    std::string out(reinterpret_cast<const char*>(fh.data()), fh.size());
    // Fills a longer frame header with zeros, so that the message header starts exactly
    // header_size bytes into the frame; a header_size below the encoded size would cut the header.
    out.resize(header_size, '\0');
    out.append(reinterpret_cast<const char*>(mh.data()), mh.size());
    out += text;
    out += '\0';
    return out;
}

} // namespace support
