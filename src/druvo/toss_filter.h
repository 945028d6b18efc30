// The toss log: the tosser's list of areas that received mail, one tag per
// line. Before the walk each entry is bound to the first area whose tag's
// first word it is (letters A to Z in either case) and that no earlier entry
// took; during the walk an area is scanned when an entry is bound to it, or
// when an entry bound to none and not yet used occurs in its tag, which uses
// that entry up. The filter's memory grows with the log alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "report/report.h"

namespace druvo {

// An entry bound to the area of that ordinal.
struct toss_binding {
    std::uint64_t ordinal = 0;
    std::size_t entry = 0;
};

// The entries stand one after another in text, upper-cased, each ended by a
// NUL; starts holds where each begins, in the order of the log, and used
// and bound a bit each. by_text holds the entries' indices sorted by their
// text (ties in the log's order), made by the first binding, and bindings
// the entries bound so far, by rising ordinal: a few words an entry, and no
// more bindings than entries.
struct toss_filter {
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<bool> used;  // it has let an area through
    std::vector<bool> bound; // it is bound to an area
    std::vector<std::size_t> by_text;
    std::vector<toss_binding> bindings;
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

// The text of the entry at that place of the log.
std::string_view entry_text(const toss_filter& filter, std::size_t entry);

// The tag's first word: up to its first blank, CR or newline.
std::string_view tag_first_word(std::string_view area_tag);

// Before the walk, for each area in the order of the walk, with ordinals
// rising (the nth area of the walk, from 0) and its tag as the walk will
// give it: binds to it the first entry, in the log's order, that its tag's
// first word equals and that is bound to no area yet.
void bind_toss_entries(toss_filter& filter, std::uint64_t ordinal, std::string_view area_tag);

// During the walk, for each area with the ordinal its binding had: whether
// it is scanned. An entry bound to it, or else the first entry bound to
// none and not used yet that its tag contains (bytes compared exactly), is
// used up: true. Neither: false.
bool match_toss_log(toss_filter& filter, std::uint64_t ordinal, std::string_view area_tag);

// After the walk: the entries that let no area through, in the log's order.
std::vector<std::string_view> unused_toss_entries(const toss_filter& filter);

// Their warnings, "no area carries the tag %s of the toss log", one an entry.
void warn_unused_toss_entries(const toss_filter& filter);

} // namespace druvo
