// The summary as a JAM message: its text, its header with the three
// subfields, and its index entry.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "jam/records.h"
#include "report/report.h"

namespace jam {

struct jam_summary {
    std::string text;                  // the report with its trailer, no NUL
    std::vector<std::uint8_t> subfields; // sender, receiver (the whole name), subject
    std::string receiver;              // the whole name, as the receiver subfield holds it
    std::uint32_t receiver_crc = 0;
    std::uint32_t date = 0;            // the run's start
};

// A broken-down local time as seconds since 1970, counted as if local time
// were UTC (as JAM's dates are); the low 32 bits.
std::uint32_t seconds_since_1970(const std::tm& t);

jam_summary build_summary(const report::summary_report& report, const report::summary_header& header);

// The header and its subfields as they go at the end of .jhr.
std::vector<std::uint8_t> summary_header_bytes(const jam_summary& s, std::uint32_t msg_num, std::uint32_t txt_offset);

// The header block of a new base, before its first message.
jam_header_block new_header_block(std::uint32_t date_created);

} // namespace jam
