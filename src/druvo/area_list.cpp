// Reading and splitting area lines.
#include "druvo/area_list.h"

#include <array>

namespace druvo {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The path runs from rest's first byte to the first blank; the tag is what
// follows the blanks after it. Without a blank the path runs to the end of
// the line (newline included, as a DOS line has it) and the tag is the same.
void split_path_and_tag(std::string_view rest, std::size_t path_end, area_line& out)
{
    std::size_t blank = rest.find_first_of(" \t");
    if (blank == std::string_view::npos) {
        out.path.assign(rest.substr(0, path_end));
        out.tag.assign(rest);
        return;
    }
    out.path.assign(rest.substr(0, blank));
    std::size_t tag = blank;
    while (tag < rest.size() && is_blank(rest[tag]))
        tag++;
    out.tag.assign(rest.substr(tag));
}

// The markers before the path: '$' a Squish base, '!' (and no '$') a JAM
// base.
void note_marker(char c, area_line& out)
{
    if (c == '$')
        out.squish = true;
    if (c == '!')
        out.jam = true;
}

void finish_area(area_line& out)
{
    if (out.squish)
        out.squish_data_name = out.path + ".sqd";
    out.jam = out.jam && !out.squish;
}

// A line with a backslash before any ';': the path starts at the first byte
// from 'A' to 'z'.
line_kind split_dos_line(std::string_view line, area_line& out)
{
    std::size_t mark = line.find_first_of("\\;");
    if (line[mark] == ';')
        return line_kind::other;
    std::size_t start = 0;
    while (static_cast<unsigned char>(line[start]) < 'A' || static_cast<unsigned char>(line[start]) > 'z')
        note_marker(line[start++], out);
    std::string_view rest = line.substr(start);
    split_path_and_tag(rest, rest.size(), out);
    finish_area(out);
    return line_kind::area;
}

// A line without a backslash, as Husky's fconf2areasbbs writes them
// ("$/var/spool/fido/echo/linux LINUX 2:5020/1159"): an area line when its
// first byte other than a blank, '$' or '!' is '/'. A ';' after it is part
// of the path or the tag. Without a tag the path stops before the newline,
// which no POSIX path of a board holds.
line_kind split_native_line(std::string_view line, area_line& out)
{
    std::size_t start = 0;
    while (start < line.size() && (is_blank(line[start]) || line[start] == '$' || line[start] == '!'))
        note_marker(line[start++], out);
    if (start == line.size() || line[start] != '/') {
        out = area_line{};
        return line_kind::other;
    }
    std::string_view rest = line.substr(start);
    split_path_and_tag(rest, rest.find('\n'), out);
    finish_area(out);
    return line_kind::area;
}

} // namespace

line_kind split_area_line(std::string_view line, area_line& out)
{
    out = area_line{};
    // The line is a C string: nothing after a NUL byte counts.
    line = line.substr(0, line.find('\0'));
    if (line.find('\\') == std::string_view::npos)
        return split_native_line(line, out);
    return split_dos_line(line, out);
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
