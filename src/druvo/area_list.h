// The area list AREAS.BBS: one line at a time, at most 79 characters a read.
// An area line has a backslash before any semicolon, its path starting at
// the first byte from 'A' to 'z'; or it has no backslash at all and a '/'
// after its markers, its path a native one. A '$' before the path marks a
// Squish base, a '!' a JAM base, and the tag is the rest of the line after
// the blanks, newline included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace druvo {

constexpr std::size_t max_line_chars = 79;

enum class line_kind { end, other, area, failed };

struct area_line {
    std::string path;
    std::string tag;
    bool squish = false;
    bool jam = false;             // a '!' and no '$' before the path
    std::string squish_data_name; // path and ".sqd", for a Squish base
};

// Judges one line as read (at most 79 characters, its newline included).
line_kind split_area_line(std::string_view line, area_line& out);

// Reads the next line and judges it; a line the file ended in is never an
// area line.
line_kind read_area_line(platform::text_file& list, area_line& out);

} // namespace druvo
