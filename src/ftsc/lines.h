// The lines that the FTSC summary writer prints, each named once;
// every_line lists them for the manual page test.
#pragma once

#include <string_view>

namespace ftsc::lines {

constexpr std::string_view rw1_duplicate = "Error #RW1: fatal - Duplicate found";
constexpr std::string_view rw2_open = "Error #RW2: fatal - Couldn't open netmail message";
constexpr std::string_view rw3_no_number = "Error #RW3: fatal - No message number left in net area";
constexpr std::string_view rw4_write = "Error #RW4: fatal - Couldn't write netmail message";
constexpr std::string_view rw5_list = "Error #RW5: fatal - Couldn't list net area";

constexpr std::string_view every_line[] = {rw1_duplicate, rw2_open, rw3_no_number, rw4_write, rw5_list};

} // namespace ftsc::lines
