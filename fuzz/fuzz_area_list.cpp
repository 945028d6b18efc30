// Fuzzes the area list: the input is AREAS.BBS. Every read must be the one
// that the text-mode rules give (a native area line read whole), the walk
// must end, and every area line must split into a path and a tag taken from
// the line itself.
#include <cstddef>
#include <cstdint>

#include "druvo/area_list.h"
#include "harness.h"
#include "text_model.h"

namespace {

// A line with a backslash is an area line when no ';' comes before its
// first backslash; a line without one, when its first byte other than a
// blank, '$' or '!' is '/' (a native path).
bool is_native_area(std::string_view c_line)
{
    std::size_t first = c_line.find_first_not_of(" \t$!");
    return first != std::string_view::npos && c_line[first] == '/';
}

void check_split(std::string_view line, druvo::line_kind kind, const druvo::area_record& a)
{
    std::string_view c_line = line.substr(0, line.find('\0'));
    std::size_t mark = c_line.find_first_of("\\;");
    bool native = c_line.find('\\') == std::string_view::npos;
    bool area = native ? is_native_area(c_line) : c_line[mark] == '\\';
    fuzz::expect((kind == druvo::line_kind::area) == area, "an area line is one with a backslash before any ';', "
                                                            "or one without a backslash whose path starts with '/'");
    if (!area)
        return;
    if (native)
        fuzz::expect(!a.path.empty() && a.path[0] == '/', "a native path starts with '/'");
    else
        fuzz::expect(!a.path.empty() && static_cast<unsigned char>(a.path[0]) >= 'A' &&
                         static_cast<unsigned char>(a.path[0]) <= 'z',
                     "the path starts at a byte from 'A' to 'z'");
    fuzz::expect(native == a.shown_as_written, "a native path is shown as written, a DOS path upper-cased");
    // A native tag is the first word after the path, then the line's newline.
    const bool ends_line = !a.tag.empty() && a.tag.back() == '\n';
    const std::string_view word = native && ends_line ? std::string_view(a.tag).substr(0, a.tag.size() - 1) : a.tag;
    fuzz::expect(c_line.find(a.path) != std::string_view::npos && c_line.find(word) != std::string_view::npos,
                 "path and tag come from the line");
    fuzz::expect(!native || word.find_first_of(" \t\n") == std::string_view::npos, "a native tag is one word");
    fuzz::expect(!native || ends_line == (!c_line.empty() && c_line.back() == '\n'),
                 "a native tag ends with the line's newline");
    // Without a blank the tag is the rest of the line; a native path then
    // stops before the newline.
    bool no_blank = a.tag.find_first_of(" \t") == std::string::npos && a.tag.rfind(a.path, 0) == 0;
    fuzz::expect(a.path == a.tag || native || no_blank || a.path.size() + a.tag.size() < c_line.size(),
                 "path and tag overlap");
    fuzz::expect(a.path.find_first_of(" \t") == std::string::npos, "a blank in the path");
    std::size_t newline = c_line.find('\n');
    bool one_line = newline == std::string_view::npos || newline + 1 == c_line.size();
    fuzz::expect(!native || !one_line || a.path.find('\n') == std::string::npos, "a newline in a native path");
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
    druvo::area_record whole;
    check_split(file, druvo::split_area_line(file, whole), whole);

    fuzz::console_begin(run);
    druvo::area_list_reader list;
    fuzz::expect(druvo::open_area_list(list, run.disk), "AREAS.BBS does not open");
    const std::vector<fuzz::model_line> pieces = fuzz::text_lines(file);
    for (std::size_t i = 0; i < pieces.size(); i++) {
        druvo::area_record got;
        druvo::line_kind kind = druvo::read_area_line(list, got);
        fuzz::model_line want = pieces[i];
        druvo::area_record a;
        druvo::line_kind k = want.at_end ? druvo::line_kind::end : druvo::split_area_line(want.text, a);
        // A native area line's first piece of 79 characters takes the rest
        // of its line; the file ending first leaves no area line.
        const std::string_view first(want.text.data(), std::min(want.text.find('\0'), want.text.size()));
        if (k == druvo::line_kind::area && want.text.size() == 79 && want.text.back() != '\n' &&
            first.find('\\') == std::string_view::npos) {
            while (!want.at_end && want.text.back() != '\n' && i + 1 < pieces.size()) {
                want.text += pieces[++i].text;
                want.at_end = pieces[i].at_end;
            }
            k = want.at_end ? druvo::line_kind::end : druvo::split_area_line(want.text, a);
        }
        if (want.at_end) {
            fuzz::expect(kind == druvo::line_kind::end, "the read that meets the end ends the list");
            break;
        }
        check_split(want.text, k, a);
        fuzz::expect(kind == k && got.path == a.path && got.tag == a.tag && got.format == a.format,
                     "the line read differs from the text-mode line");
    }
    platform::close_file(list.list.file);
    fuzz::expect(fuzz::console_end(run).empty(), "the area list printed something");
    fuzz::expect_no_open_file();
    return 0;
}
