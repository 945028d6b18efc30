// The lines that every scanner or every writer prints alike, each named once;
// every_line lists them for the manual page test.
#pragma once

#include <string_view>

namespace report::lines {

// A base without a lastread file: scanned as if nothing had been read.
constexpr std::string_view no_lastread = "Could not open LASTREAD read file";

// Each followed by the net area's path (or the stored file's) and a newline.
constexpr std::string_view stored_prefix = "Message stored in ";
constexpr std::string_view repaired_prefix = "Repaired an unfinished append in ";
constexpr std::string_view unchanged_prefix = "Nothing new since the last summary in ";

// The warning of a file of an area that cannot be opened or read for another
// reason than that there is none: cannot_read, the POSIX path, ": ", the
// system's reason.
constexpr std::string_view cannot_read = "cannot read ";

constexpr std::string_view every_line[] = {no_lastread, stored_prefix, repaired_prefix, unchanged_prefix, cannot_read};

} // namespace report::lines
