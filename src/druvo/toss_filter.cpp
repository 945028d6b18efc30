// Loading the toss log, binding its entries to the areas whose tags they
// are, and matching the areas of the walk against them.
#include "druvo/toss_filter.h"

#include <algorithm>
#include <array>
#include <numeric>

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
    std::size_t end = line.find_first_of(std::string_view("\r\n\0", 3));
    if (end == std::string_view::npos)
        end = line.size();
    if (end > overrun_after)
        platform::print_line(console, lines::toss_line_overrun);
    if (end < min_entry_chars)
        return;
    filter.entries.push_back({filter.text.size(), end});
    filter.text += platform::upper_cased(line.substr(0, end));
    filter.text += '\0';
}

toss_load load_toss_log(report::run_context& run, std::string_view path, toss_filter& filter)
{
    if (platform::find_file(run.disk, path).status != platform::found::yes)
        return toss_load::not_found;
    platform::text_file log;
    log.file = platform::open_file(run.disk, path, platform::access::read);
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

std::string_view entry_text(const toss_filter& filter, const toss_entry& entry)
{
    return std::string_view(filter.text).substr(entry.start, entry.length);
}

std::string_view tag_first_word(std::string_view area_tag)
{
    return area_tag.substr(0, area_tag.find_first_of(" \t\r\n"));
}

namespace {

// The entries by their text, ties in the log's order; made at the first
// binding, when the log is loaded whole.
void sort_entries(toss_filter& filter)
{
    filter.by_text.resize(filter.entries.size());
    std::iota(filter.by_text.begin(), filter.by_text.end(), std::size_t{0});
    std::stable_sort(filter.by_text.begin(), filter.by_text.end(), [&](std::size_t a, std::size_t b) {
        return entry_text(filter, filter.entries[a]) < entry_text(filter, filter.entries[b]);
    });
}

// The entry bound to the area of that ordinal; null when there is none.
toss_entry* bound_to(toss_filter& filter, std::uint64_t ordinal)
{
    auto it = std::lower_bound(filter.bindings.begin(), filter.bindings.end(), ordinal,
                               [&](std::size_t e, std::uint64_t o) { return filter.entries[e].bound < o; });
    if (it == filter.bindings.end() || filter.entries[*it].bound != ordinal)
        return nullptr;
    return &filter.entries[*it];
}

} // namespace

void bind_toss_entries(toss_filter& filter, std::uint64_t ordinal, std::string_view area_tag)
{
    if (filter.by_text.size() != filter.entries.size())
        sort_entries(filter);
    if (!filter.bindings.empty() && filter.entries[filter.bindings.back()].bound == ordinal)
        return; // that area has its entry
    const std::string word = platform::upper_cased(tag_first_word(area_tag));
    auto before = [&](std::size_t e, const std::string& w) { return entry_text(filter, filter.entries[e]) < w; };
    auto it = std::lower_bound(filter.by_text.begin(), filter.by_text.end(), word, before);
    for (; it != filter.by_text.end() && entry_text(filter, filter.entries[*it]) == word; ++it) {
        toss_entry& e = filter.entries[*it];
        if (e.bound == no_area) {
            e.bound = ordinal;
            filter.bindings.push_back(*it);
            return;
        }
    }
}

bool match_toss_log(toss_filter& filter, std::uint64_t ordinal, std::string_view area_tag)
{
    if (toss_entry* bound = bound_to(filter, ordinal)) {
        bound->used = true;
        return true;
    }
    for (toss_entry& e : filter.entries) {
        if (e.bound == no_area && !e.used && area_tag.find(entry_text(filter, e)) != std::string_view::npos) {
            e.used = true;
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> unused_toss_entries(const toss_filter& filter)
{
    std::vector<std::string_view> unused;
    for (const toss_entry& e : filter.entries)
        if (!e.used)
            unused.push_back(entry_text(filter, e));
    return unused;
}

void warn_unused_toss_entries(const toss_filter& filter)
{
    for (std::string_view entry : unused_toss_entries(filter)) {
        std::string text(lines::unused_toss_entry_before);
        text += entry;
        text += lines::unused_toss_entry_after;
        platform::print_warning(text);
    }
}

} // namespace druvo
