// The lines that the Squish and the JAM writer share, each named once:
// a base that either writer finds damaged, and a lock that another program
// holds too long. every_line lists them for the manual page test.
#pragma once

#include <string_view>

namespace msgbase::lines {

constexpr std::string_view dw30_damaged = "Error #DW30: fatal - Damaged message base";
constexpr std::string_view dw31_locked = "Error #DW31: fatal - Message base is locked by another program";

constexpr std::string_view every_line[] = {dw30_damaged, dw31_locked};

} // namespace msgbase::lines
