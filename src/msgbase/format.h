// The three formats of a message area, and what the driver, the scanners and
// the writers know of each as data: the marker that an area line and the net
// switch carry, the label of its "Scanning" line, and the extensions of its
// files. Each format's own file names are built in its file_names.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace msgbase {

enum class format : std::uint8_t {
    ftsc,   // a directory of N.msg files and its lastread file
    squish, // NAME.sqd, .sqi, .sql
    jam,    // NAME.jhr, .jdt, .jdx, .jlr
};
constexpr std::size_t format_count = 3;

struct format_facts {
    // Before the path of an area line, and after the letter of the net
    // switch (/n$:, /n!:); none for *.MSG. On an area line that holds both,
    // the format that comes first in `formats` wins.
    char marker;
    std::string_view scanning_label; // "Scanning ", the label, ": "
    // The files of a base, appended to its path in lower case; the first is
    // the one whose presence makes the base, and whose byte 0 is its lock.
    std::array<std::string_view, 4> extensions;
    std::size_t file_count;
};

constexpr std::array<format_facts, format_count> formats = {{
    {'\0', "FTSC  ", {}, 0},
    {'$', "SQUISH", {".sqd", ".sqi", ".sql"}, 3},
    {'!', "JAM   ", {".jhr", ".jdt", ".jdx", ".jlr"}, 4},
}};

constexpr const format_facts& facts(format f)
{
    return formats[static_cast<std::size_t>(f)];
}

// The format whose marker c is; none for a character that marks none.
constexpr std::optional<format> format_of_marker(char c)
{
    for (std::size_t f = 0; f < format_count; f++)
        if (c != '\0' && c == formats[f].marker)
            return static_cast<format>(f);
    return std::nullopt;
}

// The attribute word of every summary DRUVO stores, as FTS-0001 has it and
// Squish keeps it: private (bit 0) and sent (bit 3).
constexpr std::uint16_t summary_attribute = 0x0009;

} // namespace msgbase
