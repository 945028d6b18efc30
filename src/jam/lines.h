// The lines that the JAM scanner and writer print, each named once (the
// writer's damaged base and held lock are msgbase's); every_line lists them
// for the manual page test.
#pragma once

#include <string_view>

namespace jam::lines {

constexpr std::string_view jl1_header_open = "Error #JL1: could not open JAM header file";
constexpr std::string_view jl2_header_read = "Error #JL2: reading JAM header file";
constexpr std::string_view jl3_index_open = "Error #JL3: could not open JAM index file";
constexpr std::string_view jl4_index_read = "Error #JL4: during JAM index file read";
constexpr std::string_view js5_message_header = "Error #JS5: reading JAM message header";

constexpr std::string_view jw1_create = "Error #JW1: fatal - Could not create JAM message base";
constexpr std::string_view jw2_open = "Error #JW2: fatal - Could not open JAM message base";
constexpr std::string_view jw3_write = "Error #JW3: fatal - Could not write JAM message base";
constexpr std::string_view jw4_lookup = "Error #JW4: fatal - Could not look up JAM header file";

constexpr std::string_view every_line[] = {
    jl1_header_open, jl2_header_read, jl3_index_open, jl4_index_read, js5_message_header,
    jw1_create,      jw2_open,        jw3_write,      jw4_lookup,
};

} // namespace jam::lines
