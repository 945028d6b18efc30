// The area list AREAS.BBS: one line at a time, at most 79 characters a read.
// An area line has a backslash before any semicolon, its path starting at
// the first byte from 'A' to 'z'; or it has no backslash at all and a '/'
// after its markers, its path a native one. A format's marker before the
// path ('$' Squish, '!' JAM) tells the format, and the tag is the rest of
// the line after the blanks, newline included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "druvo/area_record.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "report/status.h"

namespace druvo {

constexpr std::string_view area_list_name = "AREAS.BBS";
constexpr std::size_t max_line_chars = 79;

enum class line_kind { end, other, area, failed };

// Judges one line as read (at most 79 characters, its newline included).
line_kind split_area_line(std::string_view line, area_record& out);

// The area list of the current directory, open, and the lines read so far.
struct area_list_reader {
    platform::text_file list;
    std::uint32_t lines = 0;
    bool quiet = false; // prints not even its error line (a read-ahead)
};

// Opens AREAS.BBS; false when it does not open.
bool open_area_list(area_list_reader& r, platform::disk& disk);

// Reads the next line and judges it; a line the file ended in is never an
// area line.
line_kind read_area_line(area_list_reader& r, area_record& out);

// The first line, which is never an area; its read failing ends the run
// (the line is printed).
area_read skip_first_line(area_list_reader& r, platform::console& console);

// The next area line of the list, passing over the other lines.
area_read next_listed_area(area_list_reader& r, platform::console& console, area_record& out);

} // namespace druvo
