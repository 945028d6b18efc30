// Fuzzes the toss log: piece 0 is the log (absent: no log), piece 1 a list of
// area tags, one a line. The loaded entries, the OVERUN lines, the entries'
// binding to whole tags, every answer of the matcher and the entries left
// unused must be those that the log's rules give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "druvo/toss_filter.h"
#include "framing.h"
#include "harness.h"
#include "text_model.h"

namespace {

// Changes only the 26 ASCII letters, so no locale matters and bytes from 0x80 up stay as they are.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    auto parts = fuzz::split_parts(data, size, 2);
    fuzz::put_optional("TOSS.LOG", parts[0]);

    fuzz::console_begin(run);
    druvo::toss_filter filter;
    druvo::toss_load loaded = druvo::load_toss_log(run.context, "TOSS.LOG", filter);
    std::string printed = fuzz::console_end(run);
    fuzz::expect_no_open_file();
    if (!parts[0]) {
        fuzz::expect(loaded == druvo::toss_load::not_found && printed.empty(), "a missing log is not found");
        return 0;
    }
    fuzz::expect(loaded == druvo::toss_load::loaded, "a log that exists loads");

    std::vector<std::string> entries;
    std::string overruns;
    for (const fuzz::model_line& l : fuzz::text_lines(*parts[0])) {
        if (l.at_end)
            break;
        std::size_t end = l.text.find_first_of(std::string_view("\r\n\0", 3));
        if (end == std::string::npos)
            end = l.text.size();
        if (end > 75)
            overruns += "OVERUN\n";
        if (end >= 3)
            entries.push_back(upper(l.text.substr(0, end)));
    }
    fuzz::expect(printed == overruns, "the OVERUN lines");
    fuzz::expect(filter.starts.size() == entries.size(), "the number of entries");
    for (std::size_t i = 0; i < entries.size(); i++)
        fuzz::expect(druvo::entry_text(filter, i) == entries[i], "entry " + std::to_string(i));

    std::vector<std::string_view> tags;
    for (std::string_view rest = parts[1] ? *parts[1] : std::string_view(); !rest.empty();) {
        std::size_t nl = rest.find('\n');
        tags.push_back(rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1));
        rest.remove_prefix(tags.back().size());
    }
    // The model binds entry by entry, in the log's order, to the first tag
    // whose first word is the entry and that no earlier entry took.
    const std::size_t none = SIZE_MAX;
    std::vector<std::size_t> bound(entries.size(), none);
    std::vector<bool> taken(tags.size(), false), used(entries.size(), false);
    for (std::size_t e = 0; e < entries.size(); e++)
        for (std::size_t t = 0; t < tags.size() && bound[e] == none; t++)
            if (!taken[t] && upper(tags[t].substr(0, tags[t].find_first_of(" \t\r\n"))) == entries[e]) {
                bound[e] = t;
                taken[t] = true;
            }
    for (std::size_t t = 0; t < tags.size(); t++)
        druvo::bind_toss_entries(filter, t, tags[t]);
    for (std::size_t t = 0; t < tags.size(); t++) {
        bool want = false;
        for (std::size_t e = 0; e < entries.size() && !want; e++)
            if (bound[e] == t)
                want = used[e] = true;
        for (std::size_t e = 0; e < entries.size() && !want; e++)
            if (bound[e] == none && !used[e] && tags[t].find(entries[e]) != std::string_view::npos)
                want = used[e] = true;
        fuzz::expect(druvo::match_toss_log(filter, t, tags[t]) == want, "the answer for a tag");
    }
    std::vector<std::string_view> unused;
    for (std::size_t e = 0; e < entries.size(); e++)
        if (!used[e])
            unused.push_back(entries[e]);
    fuzz::expect(druvo::unused_toss_entries(filter) == unused, "the entries that let no area through");
    return 0;
}
