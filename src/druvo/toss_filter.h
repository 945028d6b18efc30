// The toss log: the tosser's list of areas that received mail, one tag per
// line. Only area lines whose tag contains an entry are scanned, and each
// entry lets one area line through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "report/report.h"

namespace druvo {

// Entries stand one after another in text, each ended by a NUL; starts holds
// where each still unused entry begins, in the order of the log.
struct toss_filter {
    std::string text;
    std::vector<std::size_t> starts;
};

enum class toss_load {
    loaded,    // the filter is on (perhaps with no entry at all)
    not_found, // no such ordinary file: the run ends
    off,       // the log cannot be opened: every area is scanned
    failed,    // a read failed: the run ends
};

toss_load load_toss_log(report::run_context& run, std::string_view path, toss_filter& filter);

// Adds one line as read (at most 79 characters, newline included), printing
// "OVERUN" for a line of more than 75 characters before its end.
void add_toss_line(platform::console& console, toss_filter& filter, std::string_view line);

// The first entry contained in the tag is used up: true. No entry: false.
bool match_toss_log(toss_filter& filter, std::string_view area_tag);

} // namespace druvo
