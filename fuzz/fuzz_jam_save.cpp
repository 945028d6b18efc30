// Fuzzes the JAM writer on a base: pieces 0 to 3 are the header, text,
// index and lastread files of the net area (each may be absent), piece 4
// the summary text. The writer must refuse the base with one error line and
// leave every file as it was; or store the summary so that every message a
// reader listed before is listed as it was, no named header is damaged
// that was not before, the new message is the index's last entry, whole,
// behind every header the index named, and the header block keeps its
// fields but the two counts: active_msgs recounted, mod_counter raised.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "framing.h"
#include "harness.h"
#include "jam/save_jam.h"
#include "jam_check.h"
#include "report/report.h"

namespace {

constexpr const char* extensions[] = {".jhr", ".jdt", ".jdx", ".jlr"};

using files = std::vector<std::optional<std::string>>;

files read_files()
{
    files f;
    for (const char* ext : extensions)
        f.push_back(fuzz::get_file(std::string("NET") + ext));
    return f;
}

std::string describe(const files& before, const files& after)
{
    std::string out;
    for (std::size_t i = 0; i < before.size(); i++)
        if (before[i] != after[i])
            out += std::string(" ") + extensions[i] + " " + (before[i] ? std::to_string(before[i]->size()) : "absent") +
                   " -> " + (after[i] ? std::to_string(after[i]->size()) : "absent");
    return out;
}

support::jam_view view_of(const files& f)
{
    return support::check_jam_base(f[0], f[1], f[2]);
}

// Whether a finding of the checker is about a header that an entry places
// inside the header block ("entry k (header at N): ..."), whose bytes an
// append changes.
bool in_block(const std::string& finding)
{
    const std::size_t at = finding.find("(header at ");
    return at != std::string::npos && std::stoul(finding.substr(at + 11)) < 1024;
}

// The header block keeps every byte but active_msgs (recounted) and
// mod_counter (raised by one).
void expect_block_kept(const std::string& old_jhr, const std::string& jhr, const support::jam_view& old,
                       const support::jam_view& now)
{
    fuzz::expect(jhr.compare(0, 8, old_jhr, 0, 8) == 0 && jhr.compare(16, 1024 - 16, old_jhr, 16, 1024 - 16) == 0,
                 "the header block changed beyond its counts");
    fuzz::expect(now.mod_counter == static_cast<std::uint32_t>(old.mod_counter + 1), "mod_counter not raised by one");
    // Counted before the append wrote (an entry that named a header past the
    // old end may name the new one now), and the new message.
    fuzz::expect(now.active_msgs == old.not_deleted + 1, "active_msgs is not the messages not deleted");
}

void expect_appended(const files& before, const files& after, const std::string& text)
{
    const support::jam_view old = view_of(before), now = view_of(after);
    fuzz::expect(after[0].has_value() && after[2].has_value(), "the stored base lacks its header or index file");
    const std::string& jdx = *after[2];
    fuzz::expect(jdx.size() % 8 == 0 && jdx.size() / 8 == old.entries + 1, "the index is not the old one and one entry");
    fuzz::expect(before[2].value_or("").compare(0, old.entries * 8, jdx, 0, old.entries * 8) == 0, "an old entry changed");
    fuzz::expect(!now.listed.empty() && now.listed.back().number == static_cast<std::uint32_t>(now.base_msg_num + old.entries),
                 "the last entry is not listed");
    const support::jam_listed& m = now.listed.back();
    fuzz::expect(support::is_jam_summary(m) && m.to == "john smith" && m.text == text, "the new message is not the summary");
    fuzz::expect(m.hdr_offset >= old.headers_end, "the new header lies over a header the index named");
    fuzz::expect(after[0]->compare(1024, old.headers_end - 1024, *before[0], 1024, old.headers_end - 1024) == 0,
                 "a named header's bytes changed");
    fuzz::expect(before[1].value_or("") == after[1]->substr(0, before[1].value_or("").size()), "the old texts changed");
    // A header that an entry places inside the header block is read as the
    // block's bytes, whose counts the append must change: it stays listed.
    const std::vector<std::string> keys = support::jam_message_keys(now);
    for (const support::jam_listed& m : old.listed) {
        const bool in_block = m.hdr_offset < 1024;
        fuzz::expect(in_block ? std::any_of(now.listed.begin(), now.listed.end(),
                                            [&](const support::jam_listed& n) { return n.number == m.number; })
                              : std::find(keys.begin(), keys.end(), support::jam_message_key(m)) != keys.end(),
                     "old message " + std::to_string(m.number) + " is no longer listed as it was");
    }
    // A named header that was damaged may be damaged otherwise now that the
    // file is longer; an entry that was sound must stay so.
    auto entry_of = [](const std::string& f) { return f.substr(0, f.find(':')); };
    for (const std::string& f : now.findings)
        fuzz::expect(in_block(f) || std::any_of(old.findings.begin(), old.findings.end(),
                                                [&](const std::string& o) { return entry_of(o) == entry_of(f); }),
                     "new damage: " + f);
    expect_block_kept(*before[0], *after[0], old, now);
    fuzz::expect(after[3] == before[3], "the lastread file changed");
}

void expect_created(const files& before, const files& after, const std::string& text)
{
    fuzz::expect(after[3] == (before[3] ? before[3] : std::optional<std::string>("")),
                 "a new base's lastread file is not the one there was, or empty");
    const support::jam_view now = view_of(after);
    fuzz::expect(now.problem.empty() && now.listed.size() == 1 && now.entries == 1, "a new base holds one sound message");
    fuzz::expect(support::is_jam_summary(now.listed[0]) && now.listed[0].text == text, "the new message is not the summary");
    fuzz::expect(after[1]->size() == text.size(), "the text file of a new base holds more than the summary");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    auto parts = fuzz::split_parts(data, size, 5);
    for (std::size_t i = 0; i < 4; i++)
        fuzz::put_optional(std::string("NET") + extensions[i], parts[i]);
    const files before = read_files();

    fuzz::summary_input in;
    fuzz::prepare_summary(in, parts[4]);
    const std::string& text = in.stored_text;

    fuzz::console_begin(run);
    const bool stored = jam::save_jam(run.context, in.report, "NET", in.header) == report::outcome::ok;
    std::string printed = fuzz::console_end(run);
    fuzz::expect_no_open_file();
    const files after = read_files();
    auto lines = fuzz::lines_of(printed);

    if (!stored) {
        fuzz::expect(lines.size() == 1 && lines[0].rfind("Error #", 0) == 0, "a refusal prints one error line: " + printed);
        fuzz::expect(after == before, "a refusal (" + std::string(lines[0]) + ") changed the base:" + describe(before, after));
        return 0;
    }
    fuzz::expect(!lines.empty() && lines.back() == "Message stored in NET", "the stored line: " + printed);
    fuzz::expect(lines.size() == 1 || (lines.size() == 2 && lines[0] == "Repaired an unfinished append in NET"),
                 "what else was printed: " + printed);
    if (!before[0]) {
        expect_created(before, after, text);
        return 0;
    }
    expect_appended(before, after, text);
    return 0;
}
