// The lines of the JAM summary writer, each named once.
#pragma once

#include <string_view>

namespace jam {

constexpr std::string_view jw1_create = "Error #JW1: fatal - Could not create JAM message base";
constexpr std::string_view jw2_open = "Error #JW2: fatal - Could not open JAM message base";
constexpr std::string_view jw3_write = "Error #JW3: fatal - Could not write JAM message base";
constexpr std::string_view jw4_lookup = "Error #JW4: fatal - Could not look up JAM header file";
constexpr std::string_view dw30_damaged = "Error #DW30: fatal - Damaged message base";
constexpr std::string_view dw31_locked = "Error #DW31: fatal - Message base is locked by another program";

// Each followed by the net area's path and a newline.
constexpr std::string_view repaired_prefix = "Repaired an unfinished append in ";
constexpr std::string_view stored_prefix = "Message stored in ";

} // namespace jam
