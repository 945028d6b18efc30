// Loading the toss log and matching area tags against its entries.
#include "druvo/toss_filter.h"

#include <array>

#include "druvo/area_list.h"
#include "druvo/lines.h"
#include "platform/ascii_case.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/file.h"

namespace druvo {

// An entry that ends past this position was cut by the tosser's buffer.
constexpr std::size_t overrun_after = 75;
constexpr std::size_t min_entry_chars = 3;

void add_toss_line(platform::console& console, toss_filter& filter, std::string_view line)
{
    // The length 3 keeps the NUL in the search set; without it the set would end at the newline.
    std::size_t end = line.find_first_of(std::string_view("\r\n\0", 3));
    if (end == std::string_view::npos)
        end = line.size();
    if (end > overrun_after)
        platform::print_line(console, lines::toss_line_overrun);
    // Blank lines are dropped here too; an empty entry would be found in every tag.
    if (end < min_entry_chars)
        return;
    // Offsets stay valid when text reallocates as it grows: NET, then LINUX, start at 0 and 4.
    filter.starts.push_back(filter.text.size());
    filter.text += platform::upper_cased(line.substr(0, end));
    filter.text += '\0';
}

toss_load load_toss_log(report::run_context& run, std::string_view path, toss_filter& filter)
{
    if (platform::find_file(run.disk, path).status != platform::found::yes)
        return toss_load::not_found;
    platform::text_file log;
    log.file = platform::open_file(run.disk, path, platform::access::read);
    // A log that is there but cannot be opened turns the filter off; a missing one ends the run.
    if (!log.file)
        return toss_load::off;
    std::array<char, max_line_chars> buf;
    for (;;) {
        platform::text_line line = platform::read_text_line(log, buf.data(), buf.size());
        if (line.end == platform::line_end::failed)
            return toss_load::failed;
        if (line.end == platform::line_end::end_of_file)
            return toss_load::loaded;
        add_toss_line(run.console, filter, std::string_view(buf.data(), line.length));
    }
}

bool match_toss_log(toss_filter& filter, std::string_view area_tag)
{
    for (auto it = filter.starts.begin(); it != filter.starts.end(); ++it) {
        std::string_view entry(filter.text.c_str() + *it);
        // The entry ends at its NUL and may sit anywhere in the tag: LINUX matches "LINUX
        // 2:5020/1159". A match uses the entry up, so a second area with that tag needs another
        // matching entry. The erase invalidates it, hence the return at once.
        if (area_tag.find(entry) != std::string_view::npos) {
            filter.starts.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace druvo
