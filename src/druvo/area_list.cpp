// Reading and splitting area lines.
#include "druvo/area_list.h"

#include <array>
#include <optional>

#include "druvo/lines.h"
#include "platform/console.h"

namespace druvo {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The path runs from rest's first byte to the first blank; the tag is what
// follows the blanks after it. Without a blank the path runs to the end of
// the line (newline included, as a DOS line has it) and the tag is the same.
void split_path_and_tag(std::string_view rest, std::size_t path_end, area_record& out)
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

// The markers seen before the path, one bit a format.
struct markers {
    std::array<bool, msgbase::format_count> seen{};
};

// Whether c is a format's marker; noted when it is.
bool note_marker(char c, markers& m)
{
    const std::optional<msgbase::format> f = msgbase::format_of_marker(c);
    if (f)
        m.seen[static_cast<std::size_t>(*f)] = true;
    return f.has_value();
}

// The format of the first marker in the table's order; *.MSG without one.
void finish_area(const markers& m, area_record& out)
{
    out.format = msgbase::format::ftsc;
    for (std::size_t f = 0; f < msgbase::format_count; f++)
        if (m.seen[f]) {
            out.format = static_cast<msgbase::format>(f);
            return;
        }
}

// A line with a backslash before any ';': the path starts at the first byte
// from 'A' to 'z'.
line_kind split_dos_line(std::string_view line, area_record& out)
{
    std::size_t mark = line.find_first_of("\\;");
    if (line[mark] == ';')
        return line_kind::other;
    markers m;
    std::size_t start = 0;
    while (static_cast<unsigned char>(line[start]) < 'A' || static_cast<unsigned char>(line[start]) > 'z')
        note_marker(line[start++], m);
    std::string_view rest = line.substr(start);
    split_path_and_tag(rest, rest.size(), out);
    finish_area(m, out);
    return line_kind::area;
}

// The tag of a native line: the first word after the path and the newline
// (the links and comments after it are no part of it), or, without a word,
// the path and the newline.
void take_first_word(area_record& out)
{
    const bool newline = !out.tag.empty() && out.tag.back() == '\n';
    const std::size_t end = out.tag.find_first_of(" \t\n");
    if (end != std::string::npos)
        out.tag.resize(end);
    if (out.tag.empty())
        out.tag = out.path;
    if (newline)
        out.tag += '\n';
}

// A line without a backslash, as Husky's fconf2areasbbs writes them
// ("$/var/spool/fido/echo/linux LINUX 2:5020/1159"): an area line when its
// first byte other than a blank or a marker is '/'. A ';' after it is part
// of the path or the tag. Without a tag the path stops before the newline,
// which no POSIX path of a board holds. Its path is shown as written.
line_kind split_native_line(std::string_view line, area_record& out)
{
    markers m;
    std::size_t start = 0;
    while (start < line.size() && (note_marker(line[start], m) || is_blank(line[start])))
        start++;
    if (start == line.size() || line[start] != '/') {
        out = area_record{};
        return line_kind::other;
    }
    // The path ends at a blank or at the line's end, its newline.
    std::string_view rest = line.substr(start);
    const std::size_t path_end = std::min(rest.find_first_of(" \t\n"), rest.size());
    out.path.assign(rest.substr(0, path_end));
    std::size_t tag = path_end;
    while (tag < rest.size() && is_blank(rest[tag]))
        tag++;
    out.tag.assign(rest.substr(tag));
    take_first_word(out);
    finish_area(m, out);
    out.shown_as_written = true;
    return line_kind::area;
}

// A line without a backslash before its NUL (a C string ends there).
bool is_native(std::string_view line)
{
    return line.substr(0, line.find('\0')).find('\\') == std::string_view::npos;
}

} // namespace

line_kind split_area_line(std::string_view line, area_record& out)
{
    out = area_record{};
    // The line is a C string: nothing after a NUL byte counts.
    line = line.substr(0, line.find('\0'));
    if (is_native(line))
        return split_native_line(line, out);
    return split_dos_line(line, out);
}

bool open_area_list(area_list_reader& r, platform::disk& disk)
{
    r.list.file = platform::open_file(disk, area_list_name, platform::access::read);
    r.lines = 0;
    return static_cast<bool>(r.list.file);
}

namespace {

// A native area line is read whole: the rest of the line after its first
// piece belongs to it, whatever its length; one that the file ends in
// before its newline is never an area line.
line_kind read_rest_of_native_line(area_list_reader& r, std::string_view piece, area_record& out)
{
    std::string line(piece);
    std::string rest;
    switch (platform::read_whole_line(r.list, rest)) {
    case platform::line_end::failed: return line_kind::failed;
    case platform::line_end::end_of_file: return line_kind::end;
    case platform::line_end::newline:
    case platform::line_end::full: break;
    }
    line += rest;
    return split_area_line(line, out);
}

} // namespace

line_kind read_area_line(area_list_reader& r, area_record& out)
{
    std::array<char, max_line_chars> buf;
    platform::text_line line = platform::read_text_line(r.list, buf.data(), buf.size());
    if (line.end == platform::line_end::failed)
        return line_kind::failed;
    if (line.end == platform::line_end::end_of_file)
        return line_kind::end;
    r.lines++;
    const std::string_view piece(buf.data(), line.length);
    line_kind kind = split_area_line(piece, out);
    if (kind == line_kind::area && line.end == platform::line_end::full && is_native(piece))
        kind = read_rest_of_native_line(r, piece, out);
    out.file = area_list_name;
    out.line = r.lines;
    return kind;
}

area_read skip_first_line(area_list_reader& r, platform::console& console)
{
    area_record first_line;
    if (read_area_line(r, first_line) != line_kind::failed)
        return area_read::area;
    if (!r.quiet)
        platform::print_line(console, lines::ar1_area_list_read);
    return area_read::fatal;
}

area_read next_listed_area(area_list_reader& r, platform::console& console, area_record& out)
{
    for (;;) {
        switch (read_area_line(r, out)) {
        case line_kind::failed:
            if (!r.quiet)
                platform::print_line(console, lines::ar1_area_list_read);
            return area_read::fatal;
        case line_kind::end: return area_read::end;
        case line_kind::area: return area_read::area;
        case line_kind::other: break;
        }
    }
}

} // namespace druvo
