// The summary message's bytes.
#include "jam/summary.h"

#include <algorithm>

#include "jam/crc.h"

namespace jam {

namespace {

// The data follows its header directly, with no terminator or padding, so the length in the header
// is the sole mark of where the next subfield begins.
void append_subfield(std::vector<std::uint8_t>& out, std::uint16_t kind, std::string_view data)
{
    subfield_header_bytes h = encode_jam_subfield_header({kind, 0, static_cast<std::uint32_t>(data.size())});
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), data.begin(), data.end());
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the very end of a counted year.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is shifted first to round down: year -1
    // gives era -1 and yoe 399, keeping yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is
    // 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

} // namespace

std::uint32_t seconds_since_1970(const std::tm& t)
{
    // The month may lie outside 0..11 in a time that was not normalised.
    std::int64_t year = std::int64_t{t.tm_year} + 1900 + t.tm_mon / 12;
    std::int64_t month = t.tm_mon % 12;
    // The remainder keeps the sign of tm_mon: -1 gives month -1 and no change of year above, which
    // becomes month 11 of the previous year.
    if (month < 0) {
        month += 12;
        year--;
    }
    // Counting from the first of the month lets a tm_mday past its end carry over: day 32 of
    // January comes out as 1 February.
    std::int64_t days = days_from_civil(year, month + 1, 1) + t.tm_mday - 1;
    std::int64_t s = days * 86400 + std::int64_t{t.tm_hour} * 3600 + std::int64_t{t.tm_min} * 60 + t.tm_sec;
    return static_cast<std::uint32_t>(s);
}

jam_summary build_summary(const report::summary_report& report, const report::summary_header& header)
{
    jam_summary s;
    s.text = report.text;
    append_subfield(s.subfields, subfield_sender, header.from);
    append_subfield(s.subfields, subfield_receiver, header.to);
    append_subfield(s.subfields, subfield_subject, header.subject);
    s.receiver = header.to;
    // Taken over the same whole name that the receiver subfield holds, so the two agree.
    s.receiver_crc = jam_crc(header.to);
    s.date = seconds_since_1970(header.written);
    return s;
}

std::vector<std::uint8_t> summary_header_bytes(const jam_summary& s, std::uint32_t msg_num, std::uint32_t txt_offset)
{
    jam_msg_header m;
    m.signature = signature;
    m.revision = 1;
    // Must equal the number of bytes copied behind the fixed header below, since readers take the
    // subfields' extent from it.
    m.subfield_len = static_cast<std::uint32_t>(s.subfields.size());
    m.msgid_crc = no_crc;
    m.reply_crc = no_crc;
    m.date_written = s.date;
    m.date_processed = s.date;
    m.msg_num = msg_num;
    m.attribute = attribute_private | attribute_sent;
    m.txt_offset = txt_offset;
    m.txt_len = static_cast<std::uint32_t>(s.text.size());
    m.password_crc = no_crc;
    msg_header_bytes h = encode_jam_msg_header(m);
    std::vector<std::uint8_t> out(h.size() + s.subfields.size());
    // The inner copy returns the position just past the header, where the subfields then go; out
    // already has its full size.
    std::copy(s.subfields.begin(), s.subfields.end(), std::copy(h.begin(), h.end(), out.begin()));
    return out;
}

jam_header_block new_header_block(std::uint32_t date_created)
{
    jam_header_block b;
    b.signature = signature;
    b.date_created = date_created;
    b.password_crc = no_crc;
    // A message's number is this base plus its index position, so the entry at position 0 is
    // message 1.
    b.base_msg_num = 1;
    return b;
}

} // namespace jam
