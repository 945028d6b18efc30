// Fuzzes the fidoconfig reader: piece 0 is the main file "config", pieces
// 1 and 2 the files "a" and "b" that it may include (absent: no such file).
// The read must end, every area it gives must be one the rules allow (a
// format, a tag of one line ending in its newline, a path that is a word),
// a read that fails prints its one error line, a silent read prints nothing
// and gives the same areas, and no file stays open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "druvo/fidoconfig.h"
#include "framing.h"
#include "harness.h"

namespace {

struct config_read {
    std::vector<std::string> areas;
    druvo::area_read last = druvo::area_read::area;
    std::string printed;
};

void check_area(const druvo::area_record& a, std::size_t lines)
{
    fuzz::expect(a.format == msgbase::format::ftsc || a.format == msgbase::format::squish ||
                     a.format == msgbase::format::jam,
                 "a format");
    fuzz::expect(a.tag.size() >= 2 && a.tag.find('\n') == a.tag.size() - 1, "a tag of one line and its newline");
    fuzz::expect(!a.path.empty() && a.path[0] != '-' && a.path.find('\n') == std::string::npos,
                 "a path that is a word");
    fuzz::expect(a.path[0] == '"' || a.path.find_first_of(" \t") == std::string::npos, "a blank in a path");
    fuzz::expect(a.tag.find('\0') == std::string::npos && a.path.find('\0') == std::string::npos, "a NUL byte");
    fuzz::expect(a.shown_as_written && !a.file.empty() && a.line >= 1 && a.line <= lines, "where it was named");
}

config_read read_config(fuzz::input_run& run, druvo::fidoconfig_voice voice, std::size_t lines)
{
    config_read got;
    fuzz::console_begin(run);
    {
        druvo::fidoconfig_reader r;
        druvo::area_record a;
        got.last = druvo::open_fidoconfig(r, run.context, "config", voice);
        // Every file is read once, so there are never more areas than lines.
        while (got.last == druvo::area_read::area &&
               (got.last = druvo::next_fidoconfig_area(r, run.context, a)) == druvo::area_read::area) {
            check_area(a, lines);
            got.areas.push_back(std::to_string(static_cast<int>(a.format)) + a.path + " " + a.tag +
                                std::string(a.file) + ":" + std::to_string(a.line));
            fuzz::expect(got.areas.size() <= lines, "more areas than lines");
        }
        fuzz::expect(druvo::next_fidoconfig_area(r, run.context, a) == got.last, "the read ends for good");
        fuzz::expect_no_open_file();
    }
    got.printed = fuzz::console_end(run);
    return got;
}

bool one_error_line(const std::string& printed)
{
    return printed.find('\n') == printed.size() - 1 &&
           (printed.starts_with("Error #FC1: fatal - Could not open fidoconfig file ") ||
            printed.starts_with("Error #FC2: fatal - Could not read fidoconfig file ") ||
            printed.starts_with("Error #FC3: fatal - Error in fidoconfig "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // An include of the system's special files would read what no config
    // holds (or wait for it).
    if (input.find("/proc") != std::string_view::npos || input.find("/sys") != std::string_view::npos)
        return 0;
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    auto parts = fuzz::split_parts(data, size, 3);
    fuzz::put_optional("config", parts[0]);
    fuzz::put_optional("a", parts[1]);
    fuzz::put_optional("b", parts[2]);
    std::size_t lines = 1;
    for (const auto& p : parts)
        if (p)
            lines += static_cast<std::size_t>(std::count(p->begin(), p->end(), '\n')) + 1;

    const config_read loud = read_config(run, druvo::fidoconfig_voice::errors, lines);
    fuzz::expect(loud.last != druvo::area_read::area, "the read ends");
    if (loud.last == druvo::area_read::end)
        fuzz::expect(loud.printed.empty(), "a read that ends prints nothing");
    else
        fuzz::expect(one_error_line(loud.printed), "a read that fails prints one error line");
    fuzz::expect(parts[0] || loud.last == druvo::area_read::fatal, "a missing config fails");

    const config_read silent = read_config(run, druvo::fidoconfig_voice::silent, lines);
    fuzz::expect(silent.printed.empty(), "a silent read printed something");
    fuzz::expect(silent.areas == loud.areas && silent.last == loud.last, "a silent read differs");
    return 0;
}
