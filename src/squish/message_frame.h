// The summary as a Squish message: its message header, its text with the
// NUL, and the frame that holds them, the same on every way of storing it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "squish/records.h"

namespace squish {

struct summary_message {
    msg_header_bytes header;
    std::string text;          // the report and its NUL
    std::uint32_t body_length; // message header and text: 239 + L
    std::uint32_t name_hash;
};

summary_message build_message(const report::summary_report& report, const report::summary_header& header);

// The frame as written: its header, zero fill to header_size, the message
// header and the text.
std::vector<std::uint8_t> frame_bytes(const summary_message& s, std::uint16_t header_size, std::uint32_t prev);

} // namespace squish
