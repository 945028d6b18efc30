// Reads a fidoconfig with DRUVO's reader and prints what it gives, for the
// hostile tests to run under their bounds:
//   druvo-fidoconfig-probe [--count] PATH
// One line an area ("FORMAT PATH TAG FILE:LINE", the tag without its
// newline), or with --count the number of areas and the last one; then
// "end" or "fatal", after what the reader printed itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "druvo/fidoconfig.h"
#include "platform/console.h"
#include "platform/dir.h"

namespace {

std::string_view format_name(msgbase::format f)
{
    return f == msgbase::format::ftsc ? "msg" : f == msgbase::format::squish ? "squish" : "jam";
}

std::string describe(const druvo::area_record& a)
{
    return std::string(format_name(a.format)) + " " + a.path + " " +
           a.tag.substr(0, a.tag.size() - 1) + " " + std::string(a.file) + ":" + std::to_string(a.line);
}

} // namespace

int main(int argc, char** argv)
{
    const bool count = argc == 3 && std::string_view(argv[1]) == "--count";
    if (argc != 2 && !count)
        return 2;
    platform::console console;
    platform::console_init(console);
    platform::disk disk;
    platform::init_current_dir(disk);
    report::run_context run{console, disk};
    druvo::fidoconfig_reader r;
    druvo::area_record a;
    std::uint64_t areas = 0;
    std::string last;
    druvo::area_read got = druvo::open_fidoconfig(r, run, argv[argc - 1], druvo::fidoconfig_voice::warnings_and_errors);
    while (got == druvo::area_read::area && (got = druvo::next_fidoconfig_area(r, run, a)) == druvo::area_read::area) {
        areas++;
        last = describe(a);
        if (!count)
            platform::print_line(console, last);
    }
    if (count)
        platform::print_line(console, std::to_string(areas) + " areas, the last " + last);
    platform::print_line(console, got == druvo::area_read::end ? "end" : "fatal");
    return platform::console_flush(console) ? 0 : 1;
}
