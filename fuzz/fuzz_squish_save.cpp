// Fuzzes the Squish writer on an existing base: pieces 0 and 1 are the data
// file and the index of the net area (each may be absent), piece 2 the
// summary text. The writer must refuse the base with an error line and
// leave both files as they were; or store the summary so that every message
// readable before is still readable (but those that a trim drops), the new
// one is reached by the index and by the chain, and the invariant checker
// finds no damage that was not there before.
#include <algorithm>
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

std::string describe(const std::optional<std::string>& f)
{
    return f ? std::to_string(f->size()) + " bytes" : "absent";
}

// The new frame is the header's last_frame, the index's last entry with the
// UID that next_uid gave, and linked behind the frame before it.
void expect_reached(const support::squish_view& old, const support::squish_view& now, const std::string& sqd,
                    const std::string& sqi)
{
    const std::uint32_t at = old.header.end_frame;
    fuzz::expect(now.header.last_frame == at, "last_frame is not the new frame");
    fuzz::expect(sqi.size() >= 12, "no index entry");
    auto e = squish::decode_squish_index_entry(
        std::span<const std::uint8_t, 12>(reinterpret_cast<const std::uint8_t*>(sqi.data()) + sqi.size() - 12, 12));
    fuzz::expect(e.frame_offset == at && e.msg_uid == old.header.next_uid, "the last entry is not the new one's");
    auto frame = [&](std::uint32_t f) {
        return squish::decode_squish_frame_header(
            std::span<const std::uint8_t, 28>(reinterpret_cast<const std::uint8_t*>(sqd.data()) + f, 28));
    };
    const std::uint32_t prev = frame(at).prev_frame;
    if (prev == 0)
        fuzz::expect(now.header.first_frame == at, "the new frame is first, but not first_frame");
    else
        fuzz::expect(prev + 28ull <= sqd.size() && frame(prev).next_frame == at, "the frame before the new one does not link to it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    auto parts = fuzz::split_parts(data, size, 3);
    fuzz::put_optional("NET.sqd", parts[0]);
    fuzz::put_optional("NET.sqi", parts[1]);
    const std::optional<std::string> old_sqd = fuzz::get_file("NET.sqd"), old_sqi = fuzz::get_file("NET.sqi");
    const support::squish_view old = check(old_sqd, old_sqi);

    fuzz::summary_input in;
    fuzz::prepare_summary(in, parts[2]);
    const std::string& text = in.stored_text;

    fuzz::console_begin(run);
    const bool stored = squish::save_squish(run.context, in.report, "NET", in.header) == report::outcome::ok;
    std::string printed = fuzz::console_end(run);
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
    const bool repaired = lines.size() == 2;
    support::squish_view now = check(new_sqd, new_sqi);
    const bool new_base = !old_sqd || old_sqd->size() < 256;
    const std::uint32_t new_frame = new_base ? 256 : old.header.end_frame;
    auto last = std::find_if(now.messages.begin(), now.messages.end(),
                             [&](const support::stored_message& m) { return m.frame == new_frame; });
    fuzz::expect(last != now.messages.end(), "the new frame is no message of the index");
    fuzz::expect(last->to == "john smith" && last->from == "DRUVO 2.02" && last->subject == "Mail Received" &&
                     last->text == text,
                 "the new message is not the summary");
    if (new_base) {
        fuzz::expect(now.problem.empty() && now.messages.size() == 1, "a new base holds one sound message: " + now.problem);
        return 0;
    }
    const std::vector<std::string> added = support::new_findings(old, now);
    fuzz::expect(added.empty(), "new damage: " + (added.empty() ? "" : added[0]));
    expect_reached(old, now, *new_sqd, new_sqi.value_or(""));
    // Every old message stays, save those a trim drops: one, and one more
    // when the repair finished an earlier trim.
    const bool trim_due = old.header.max_msgs != 0 &&
                          static_cast<std::int32_t>(old.header.max_msgs) < static_cast<std::int32_t>(old.header.msg_count + 1);
    std::size_t lost = 0;
    for (const support::stored_message& m : old.messages)
        if (std::none_of(now.messages.begin(), now.messages.end(),
                         [&](const support::stored_message& n) { return same_message(m, n); }))
            lost++;
    fuzz::expect(lost == 0 || (trim_due && lost <= (repaired ? 2u : 1u)),
                 std::to_string(lost) + " old messages lost" + (trim_due ? " in a trim" : ""));
    return 0;
}
