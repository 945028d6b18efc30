// The summary's message header and frame.
#include "squish/message_frame.h"

#include <algorithm>

#include "msgbase/format.h"
#include "platform/text_field.h"
#include "squish/hash.h"

namespace squish {

// Nothing here depends on where the frame will lie; fields left unset, such as msg_uid and
// replies, are stored as zero.
summary_message build_message(const report::summary_report& report, const report::summary_header& header)
{
    squish_msg_header m;
    m.attr = msgbase::summary_attribute;
    platform::set_text(m.from_name, header.from);
    platform::set_text(m.to_name, header.to);
    platform::set_text(m.subject, header.subject);
    m.orig_addr = {1, 0, 0, 0};
    m.dest_addr = {1, 0, 0, 0};
    m.date_written = pack_dos_stamp(header.written);
    m.date_arrived = m.date_written;
    platform::set_text(m.ftsc_date, header.date);
    summary_message s;
    s.header = encode_squish_msg_header(m);
    s.text = report.text;
    s.text += '\0';
    // Counted after the NUL is appended: a report of 1,000 bytes gives 238 + 1,001 = 1,239.
    s.body_length = static_cast<std::uint32_t>(msg_header_size + s.text.size());
    s.name_hash = squish_hash(header.to);
    return s;
}

// header_size must be at least 28, or the message header, copied second, overwrites the end of the
// frame header.
std::vector<std::uint8_t> frame_bytes(const summary_message& s, std::uint16_t header_size, std::uint32_t prev)
{
    squish_frame_header f;
    f.frame_id = frame_id;
    // next_frame stays 0, so the frame ends the chain.
    f.prev_frame = prev;
    // Both lengths leave out the frame header and its fill.
    f.frame_length = s.body_length;
    f.msg_length = s.body_length;
    frame_header_bytes fh = encode_squish_frame_header(f);
    // With a header_size of 32, bytes 28 to 31 stay zero.
    std::vector<std::uint8_t> out(header_size + msg_header_size + s.text.size(), 0);
    std::copy(fh.begin(), fh.end(), out.begin());
    std::copy(s.header.begin(), s.header.end(), out.begin() + header_size);
    std::copy(s.text.begin(), s.text.end(), out.begin() + header_size + msg_header_size);
    return out;
}

} // namespace squish
