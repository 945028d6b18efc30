// The names in an FTSC area: N.msg for each message (the number in plain
// decimal), the lastread file, the patterns that list the messages, and the
// hidden work name under which the writer stages its message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ftsc {

constexpr std::string_view lastread_name = "lastread";
// The same files either way: patterns match without regard to case.
constexpr std::string_view scan_pattern = "*.msg";
constexpr std::string_view store_pattern = "*.MSG";

// The message number of a file name: leading white space, an optional sign,
// the longest run of digits, its low 16 bits read as signed; 0 without digits.
std::int16_t msg_number_of(std::string_view file_name);

// "N.msg" in plain decimal.
std::string msg_file_name(std::int16_t number);

// A run's work file: ".druvo-", 16 hex digits of the run's stamp, ".tmp".
constexpr std::string_view work_prefix = ".druvo-";
constexpr std::string_view work_suffix = ".tmp";
std::string work_file_name(std::uint64_t run_stamp);
bool is_work_file_name(std::string_view name);

} // namespace ftsc
