// The lines that DRUVO prints and stores for a match, written out here from
// their layout rather than taken from the report code, so that a fault there
// shows in the tests that expect them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

inline std::string padded(std::string_view s, std::size_t width)
{
    std::string out(s);
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

// "Message #", the number in 3 columns, "  From: ", the sender in 25,
// "  Regarding: ", the subject, a newline.
inline std::string console_line(long long n, std::string_view from, std::string_view subject)
{
    return "Message #" + padded(std::to_string(n), 3) + "  From: " + padded(from, 25) + "  Regarding: " +
           std::string(subject) + "\n";
}

// The summary's line: three blanks, the number in 3 columns, two blanks, the
// sender in 25, a blank, the subject, a carriage return.
inline std::string report_line(long long n, std::string_view from, std::string_view subject)
{
    return "   " + padded(std::to_string(n), 3) + "  " + padded(from, 25) + " " + std::string(subject) + "\r";
}

// The header of an area's section in the summary.
inline std::string section_header(std::string_view tag)
{
    return "\rAREA->" + std::string(tag) + "\r Msg #: From:                    Regarding:\r";
}

// The summary's first line, "You have received the following messages:"
// and a carriage return, then an empty line.
inline const std::string summary_header = std::string("You have received the following messages:") + "\r" + "\r";

// The summary's last lines: an empty line, " Thats all folks!" and a
// carriage return, an empty line.
inline const std::string summary_trailer = std::string("\r") + " Thats all folks!" + "\r" + "\r";

// A whole summary: its first line, the sections, its last lines.
inline std::string whole_summary(std::string_view sections)
{
    return summary_header + std::string(sections) + summary_trailer;
}

// The line that starts the scan of an area: an empty line, "Scanning ",
// the kind in 6 columns ("FTSC", "SQUISH", "JAM"), ": ", the area's path as
// it is shown.
inline std::string scanning_line(std::string_view kind, std::string_view path)
{
    return "\nScanning " + padded(kind, 6) + ": " + std::string(path) + "\n";
}

} // namespace support
