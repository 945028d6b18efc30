// Fuzzes the Squish writer on an existing base: pieces 0 and 1 are the data
// file and the index of the net area (each may be absent), piece 2 the
// summary text. The writer must refuse the base with an error line and
// leave both files as they were, or store the summary in a base that the
// invariant checker passes, with every old message of a sound base still
// there (a trim drops at most the one after the spared messages).
//
// DRUVO_FUZZ_WRITER=lenient passes a damaged base that the writer accepts
// and leaves damaged, as long as it had not been sound before.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>

#include "framing.h"
#include "harness.h"
#include "report/report.h"
#include "squish/save_squish.h"
#include "squish_check.h"

namespace {

bool same_message(const support::stored_message& a, const support::stored_message& b)
{
    return a.frame == b.frame && a.uid == b.uid && a.hash == b.hash && a.from == b.from && a.to == b.to &&
           a.subject == b.subject && a.text == b.text;
}

// The checker's verdict; a base that makes it throw is not sound either.
support::squish_view check(const std::optional<std::string>& sqd, const std::optional<std::string>& sqi)
{
    try {
        return support::check_squish_base(sqd.value_or(""), sqi.value_or(""));
    } catch (const std::exception& e) {
        support::squish_view v;
        v.problem = std::string("the checker threw: ") + e.what();
        return v;
    }
}

bool lenient()
{
    const char* mode = std::getenv("DRUVO_FUZZ_WRITER");
    return mode != nullptr && std::string_view(mode) == "lenient";
}

std::string describe(const std::optional<std::string>& f)
{
    return f ? std::to_string(f->size()) + " bytes" : "absent";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::clear_dir();
    auto parts = fuzz::split_parts(data, size, 3);
    fuzz::put_optional("NET.sqd", parts[0]);
    fuzz::put_optional("NET.sqi", parts[1]);
    const std::optional<std::string> old_sqd = fuzz::get_file("NET.sqd"), old_sqi = fuzz::get_file("NET.sqi");
    const support::squish_view old = check(old_sqd, old_sqi);

    report::summary_report r;
    r.text.assign(parts[2] ? parts[2]->substr(0, 15000) : report::report_header);
    for (char& c : r.text)
        if (c == '\0')
            c = ' ';
    const std::string text = r.text + std::string(report::report_trailer);
    const report::user_name user = report::make_user_name("john", "smith");
    std::tm start{};
    start.tm_year = 124;
    start.tm_mon = 11;
    start.tm_mday = 21;
    start.tm_hour = 11;

    fuzz::console_begin();
    bool stored = squish::save_squish(r, "NET", user, "21 Dec 24  11:00:00", start);
    std::string printed = fuzz::console_end();
    fuzz::expect_no_open_file();
    const std::optional<std::string> new_sqd = fuzz::get_file("NET.sqd"), new_sqi = fuzz::get_file("NET.sqi");
    auto lines = fuzz::lines_of(printed);

    if (!stored) {
        fuzz::expect(lines.size() == 1 && (lines[0].rfind("Error #", 0) == 0 || lines[0].rfind("Error DL7", 0) == 0),
                     "a refusal prints one error line: " + printed);
        fuzz::expect(new_sqd == old_sqd && new_sqi == old_sqi,
                     "a refusal (" + std::string(lines[0]) + ") changed the base: data file " + describe(old_sqd) +
                         " -> " + describe(new_sqd) + ", index " + describe(old_sqi) + " -> " + describe(new_sqi));
        return 0;
    }
    fuzz::expect(!lines.empty() && lines.back() == "Message stored in NET", "the stored line: " + printed);
    fuzz::expect(lines.size() == 1 || (lines.size() == 2 && lines[0] == "Repaired an unfinished append in NET"),
                 "what else was printed: " + printed);
    support::squish_view now = check(new_sqd, new_sqi);
    if (!now.problem.empty() && !old.problem.empty() && lenient())
        return 0;
    fuzz::expect(now.problem.empty(), "the base stored in is not sound: " + now.problem +
                                          (old.problem.empty() ? " (it was sound)" : " (before: " + old.problem + ")"));
    fuzz::expect(!now.messages.empty(), "no message");
    const support::stored_message& last = now.messages.back();
    fuzz::expect(last.to == "john smith" && last.from == "DRUVO 2.02" && last.subject == "Mail Received" &&
                     last.text == text,
                 "the last message is not the summary");
    if (!old_sqd || old_sqd->size() < 256) {
        fuzz::expect(now.messages.size() == 1, "a new base holds one message");
        return 0;
    }
    if (!old.problem.empty())
        return 0;
    // Every old message stays, save at most the one a trim drops.
    const auto& was = old.messages;
    const auto& is = now.messages;
    std::size_t kept = is.size() - 1;
    fuzz::expect(kept == was.size() || kept + 1 == was.size(), "messages lost: " + std::to_string(was.size()) +
                                                                    " became " + std::to_string(kept));
    const bool trim_due = old.header.max_msgs != 0 &&
                          static_cast<std::int32_t>(old.header.max_msgs) < static_cast<std::int32_t>(was.size() + 1);
    std::size_t dropped = kept == was.size() ? was.size() : old.header.skip_msg;
    fuzz::expect(kept == was.size() || (trim_due && dropped < was.size()), "a message dropped without a trim");
    for (std::size_t i = 0, j = 0; i < was.size(); i++) {
        if (i == dropped)
            continue;
        fuzz::expect(same_message(was[i], is[j]), "old message " + std::to_string(i) + " changed");
        j++;
    }
    return 0;
}
