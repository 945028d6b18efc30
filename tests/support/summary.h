// The summary message as DRUVO stores it, built from the pinned codecs: the
// expected bytes of the end-to-end tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace support {

// The start of the writers' runs in this process: 21 Dec 92 14:05:37.
std::tm december_21_1992();

// The run's start, read back from its date line ("22 Dec 26  11:31:49").
std::tm time_of_date_line(const std::string& date);

// A Squish frame holding the summary: frame header (with header_size bytes
// in all), message header and text with its NUL.
std::string squish_summary_frame(std::uint32_t prev, const std::string& text, const std::string& date,
                                 const std::string& to = "john smith", std::uint16_t header_size = 28);

} // namespace support
