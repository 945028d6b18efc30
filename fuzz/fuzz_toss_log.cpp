// Fuzzes the toss log: piece 0 is the log (absent: no log), piece 1 a list of
// area tags, one a line. The loaded entries, the OVERUN lines and every
// answer of the matcher must be those that the log's rules give.
#include <cstddef>
#include <cstdint>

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
        // The length of 3 keeps the NUL in the search set; without it the literal would end at
        // that NUL.
        std::size_t end = l.text.find_first_of(std::string_view("\r\n\0", 3));
        if (end == std::string::npos)
            end = l.text.size();
        // The length counts the bytes before the first CR, LF or NUL: 75 print nothing, 76 print
        // the line, and the overlong text still becomes an entry.
        if (end > 75)
            overruns += "OVERUN\n";
        if (end >= 3)
            entries.push_back(upper(l.text.substr(0, end)));
    }
    fuzz::expect(printed == overruns, "the OVERUN lines");
    fuzz::expect(filter.starts.size() == entries.size(), "the number of entries");
    // Each start is an offset into one shared buffer and is read as a C string, so a missing NUL
    // between entries would show here as a wrong entry.
    for (std::size_t i = 0; i < entries.size(); i++)
        fuzz::expect(filter.text.c_str() + filter.starts[i] == entries[i], "entry " + std::to_string(i));

    std::string_view tags = parts[1] ? *parts[1] : std::string_view();
    while (!tags.empty()) {
        std::size_t nl = tags.find('\n');
        // The tag keeps its newline, so even a blank line is at least one byte long and the loop
        // moves on.
        std::string_view tag = tags.substr(0, nl == std::string_view::npos ? tags.size() : nl + 1);
        tags.remove_prefix(tag.size());
        bool want = false;
        // Entries are in upper case but the tag is taken as it stands. The first entry in log
        // order found anywhere in the tag wins and is used up: NET answers NETMAIL, and a later
        // INTERNET then needs another entry.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (tag.find(*it) != std::string_view::npos) {
                entries.erase(it);
                want = true;
                break;
            }
        fuzz::expect(druvo::match_toss_log(filter, tag) == want, "the answer for a tag");
        fuzz::expect(filter.starts.size() == entries.size(), "one entry used up per hit");
    }
    return 0;
}
