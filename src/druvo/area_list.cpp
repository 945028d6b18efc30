// Reading and splitting area lines.
#include "druvo/area_list.h"

#include <array>

namespace druvo {

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

line_kind split_area_line(std::string_view line, area_line& out)
{
    out = area_line{};
    // The line is a C string: nothing after a NUL byte counts.
    line = line.substr(0, line.find('\0'));
    std::size_t mark = line.find_first_of("\\;");
    if (mark == std::string_view::npos || line[mark] == ';')
        return line_kind::other;

    std::size_t start = 0;
    while (static_cast<unsigned char>(line[start]) < 'A' || static_cast<unsigned char>(line[start]) > 'z') {
        if (line[start] == '$')
            out.squish = true;
        if (line[start] == '!')
            out.jam = true;
        start++;
    }
    std::string_view rest = line.substr(start);
    std::size_t blank = rest.find_first_of(" \t");
    if (blank == std::string_view::npos) {
        // No tag of its own: the path runs to the end, newline included.
        out.path.assign(rest);
        out.tag.assign(rest);
    } else {
        out.path.assign(rest.substr(0, blank));
        std::size_t tag = blank;
        while (tag < rest.size() && is_blank(rest[tag]))
            tag++;
        out.tag.assign(rest.substr(tag));
    }
    if (out.squish)
        out.squish_data_name = out.path + ".sqd";
    out.jam = out.jam && !out.squish;
    return line_kind::area;
}

line_kind read_area_line(platform::text_file& list, area_line& out)
{
    std::array<char, max_line_chars> buf;
    platform::text_line line = platform::read_text_line(list, buf.data(), buf.size());
    if (line.end == platform::line_end::failed)
        return line_kind::failed;
    if (line.end == platform::line_end::end_of_file)
        return line_kind::end;
    return split_area_line(std::string_view(buf.data(), line.length), out);
}

} // namespace druvo
