// Loading the toss log, binding its entries to the areas whose tags they
// are, and matching the areas of the walk against them.
#include "druvo/toss_filter.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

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

// Cuts the line at its first CR, LF or NUL and stores it upper-cased with a NUL after it:
// "abc\r\n" adds the four bytes "ABC\0". The index of an entry is the same in starts, used and
// bound, so the three must grow together.
void add_toss_line(platform::console& console, toss_filter& filter, std::string_view line)
{
    std::size_t end = line.find_first_of(std::string_view("\r\n\0", 3));
    if (end == std::string_view::npos)
        end = line.size();
    // Only a warning: the entry is still stored at its full length. An end of 75 passes silently,
    // 76 prints the line.
    if (end > overrun_after)
        platform::print_line(console, lines::toss_line_overrun);
    // Drops blank lines as well; an empty entry would be found in every tag by the substring
    // search of match_toss_log.
    if (end < min_entry_chars)
        return;
    // Taken before the text is appended, so that it is the offset of this entry's first character.
    filter.starts.push_back(filter.text.size());
    filter.used.push_back(false);
    filter.bound.push_back(false);
    filter.text += platform::upper_cased(line.substr(0, end));
    filter.text += '\0';
}

toss_load load_toss_log(report::run_context& run, std::string_view path, toss_filter& filter)
{
    // Looked up before opening, so that a missing log and one that cannot be opened give different
    // results.
    if (platform::find_file(run.disk, path).status != platform::found::yes)
        return toss_load::not_found;
    platform::text_file log;
    log.file = platform::open_file(run.disk, path, platform::access::read);
    if (!log.file)
        return toss_load::off;
    std::array<char, max_line_chars> buf;
    for (;;) {
        platform::text_line line = platform::read_text_line(log, buf.data(), buf.size());
        // Entries added before the failure stay in the filter.
        if (line.end == platform::line_end::failed)
            return toss_load::failed;
        if (line.end == platform::line_end::end_of_file)
            return toss_load::loaded;
        add_toss_line(run.console, filter, std::string_view(buf.data(), line.length));
    }
}

std::string_view entry_text(const toss_filter& filter, std::size_t entry)
{
    // With the text "ABC\0DEFG\0" and starts 0 and 4, entry 0 ends at 4 and has 4 - 1 - 0 = 3
    // characters; the last entry ends at the text's size, 9, and has 9 - 1 - 4 = 4. The view
    // points into filter.text, so adding a line can invalidate it.
    const std::size_t end = entry + 1 < filter.starts.size() ? filter.starts[entry + 1] : filter.text.size();
    return std::string_view(filter.text).substr(filter.starts[entry], end - 1 - filter.starts[entry]);
}

std::string_view tag_first_word(std::string_view area_tag)
{
    return area_tag.substr(0, area_tag.find_first_of(" \t\r\n"));
}

namespace {

// The entries by their text, ties in the log's order; made at the first
// binding, when the log is loaded whole. Sorted in place: no second copy.
void sort_entries(toss_filter& filter)
{
    filter.by_text.resize(filter.starts.size());
    std::iota(filter.by_text.begin(), filter.by_text.end(), std::size_t{0});
    std::sort(filter.by_text.begin(), filter.by_text.end(), [&](std::size_t a, std::size_t b) {
        const std::string_view ta = entry_text(filter, a), tb = entry_text(filter, b);
        // std::sort is not stable, so the index decides between equal entries.
        return ta < tb || (ta == tb && a < b);
    });
}

// The entry bound to the area of that ordinal, or none.
std::optional<std::size_t> bound_to(const toss_filter& filter, std::uint64_t ordinal)
{
    // The binary search needs bindings in ascending ordinal; bind_toss_entries only appends, so
    // areas must be bound in walk order.
    auto it = std::lower_bound(filter.bindings.begin(), filter.bindings.end(), ordinal,
                               [](const toss_binding& b, std::uint64_t o) { return b.ordinal < o; });
    if (it == filter.bindings.end() || it->ordinal != ordinal)
        return std::nullopt;
    return it->entry;
}

} // namespace

void bind_toss_entries(toss_filter& filter, std::uint64_t ordinal, std::string_view area_tag)
{
    if (filter.by_text.size() != filter.starts.size())
        sort_entries(filter);
    if (!filter.bindings.empty() && filter.bindings.back().ordinal == ordinal)
        return; // that area has its entry
    const std::string word = platform::upper_cased(tag_first_word(area_tag));
    auto before = [&](std::size_t e, const std::string& w) { return entry_text(filter, e) < w; };
    // Finds the first of the equal entries; the loop then skips those already bound, so a tag
    // logged twice can serve two areas, the earlier line first.
    auto it = std::lower_bound(filter.by_text.begin(), filter.by_text.end(), word, before);
    for (; it != filter.by_text.end() && entry_text(filter, *it) == word; ++it) {
        if (!filter.bound[*it]) {
            filter.bound[*it] = true;
            filter.bindings.push_back({ordinal, *it});
            return;
        }
    }
}

bool match_toss_log(toss_filter& filter, std::uint64_t ordinal, std::string_view area_tag)
{
    // A bound entry matches its own area however often it is asked for; used is not tested here.
    if (std::optional<std::size_t> e = bound_to(filter, ordinal)) {
        filter.used[*e] = true;
        return true;
    }
    // Otherwise the first entry in log order that is neither bound nor used and occurs anywhere in
    // the tag is taken, and spent: "FIDO" matches "FIDO.GENERAL" once and no later area. The
    // result therefore depends on the order of the calls.
    for (std::size_t e = 0; e < filter.starts.size(); e++) {
        if (!filter.bound[e] && !filter.used[e] && area_tag.find(entry_text(filter, e)) != std::string_view::npos) {
            filter.used[e] = true;
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> unused_toss_entries(const toss_filter& filter)
{
    std::vector<std::string_view> unused;
    // A bound entry whose area was never matched counts as unused too.
    for (std::size_t e = 0; e < filter.starts.size(); e++)
        if (!filter.used[e])
            unused.push_back(entry_text(filter, e));
    return unused;
}

void warn_unused_toss_entries(const toss_filter& filter)
{
    std::string text;
    for (std::size_t e = 0; e < filter.starts.size(); e++) {
        if (filter.used[e])
            continue;
        text.assign(lines::unused_toss_entry_before);
        text += entry_text(filter, e);
        text += lines::unused_toss_entry_after;
        platform::print_warning(text);
    }
}

} // namespace druvo
