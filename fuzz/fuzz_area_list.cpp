// Fuzzes the area list: the input is AREAS.BBS. Every read must be the one
// that the text-mode rules give, the walk must end, and every area line must
// split into a path and a tag taken from the line itself.
#include <cstddef>
#include <cstdint>

#include "druvo/area_list.h"
#include "harness.h"
#include "text_model.h"

namespace {

void check_split(std::string_view line, druvo::line_kind kind, const druvo::area_line& a)
{
    std::string_view c_line = line.substr(0, line.find('\0'));
    std::size_t mark = c_line.find_first_of("\\;");
    bool area = mark != std::string_view::npos && c_line[mark] == '\\';
    fuzz::expect((kind == druvo::line_kind::area) == area, "an area line is one with a backslash before any ';'");
    if (!area)
        return;
    fuzz::expect(!a.path.empty() && static_cast<unsigned char>(a.path[0]) >= 'A' &&
                     static_cast<unsigned char>(a.path[0]) <= 'z',
                 "the path starts at a byte from 'A' to 'z'");
    fuzz::expect(c_line.find(a.path) != std::string_view::npos && c_line.find(a.tag) != std::string_view::npos,
                 "path and tag come from the line");
    fuzz::expect(a.path == a.tag || a.path.size() + a.tag.size() < c_line.size(), "path and tag overlap");
    fuzz::expect(a.path.find_first_of(" \t") == std::string::npos, "a blank in the path");
    fuzz::expect(a.squish_data_name == (a.squish ? a.path + ".sqd" : std::string()), "the data file name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    std::string_view file(reinterpret_cast<const char*>(data), size);
    fuzz::put_file("AREAS.BBS", file);

    // The splitter alone, on the whole input as one line of any length.
    druvo::area_line whole;
    check_split(file, druvo::split_area_line(file, whole), whole);

    fuzz::console_begin(run);
    platform::text_file list;
    list.file = platform::open_file(run.disk, "AREAS.BBS", platform::access::read);
    fuzz::expect(static_cast<bool>(list.file), "AREAS.BBS does not open");
    for (const fuzz::model_line& want : fuzz::text_lines(file)) {
        druvo::area_line got;
        druvo::line_kind kind = druvo::read_area_line(list, got);
        if (want.at_end) {
            fuzz::expect(kind == druvo::line_kind::end, "the read that meets the end ends the list");
            break;
        }
        druvo::area_line a;
        druvo::line_kind k = druvo::split_area_line(want.text, a);
        check_split(want.text, k, a);
        fuzz::expect(kind == k && got.path == a.path && got.tag == a.tag && got.squish == a.squish,
                     "the line read differs from the text-mode line");
    }
    platform::close_file(list.file);
    fuzz::expect(fuzz::console_end(run).empty(), "the area list printed something");
    fuzz::expect_no_open_file();
    return 0;
}
