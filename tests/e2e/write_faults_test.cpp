// Every call of a writing run failed in turn. For each way of storing the
// summary (each row of tests/support/scenarios.cpp that the fault loops
// run, a test of its own), the run is counted once without a fault, then
// repeated with its Nth call of each kind failing (an error, and for
// transfers a short one): the run must say one fatal line (or go on), leave
// every old message as it was and the new summary whole or unreachable, and
// put the files back byte for byte where it could write at all; a second
// run without a fault must then succeed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "board.h"
#include "e2e.h"
#include "jam_check.h"
#include "net_areas.h"
#include "expected.h"
#include "patch.h"
#include "scenarios.h"
#include "squish_check.h"

namespace {

using e2e::board_dir;

using support::file_state;
using support::jam_net_files;
using support::net_format;
using support::message_key;
using support::messages_of;
using support::net_files;
using support::snapshot;
using support::summary_text;
using support::net_state;

std::vector<std::string> error_lines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Error", 0) == 0 || line.rfind("Could not", 0) == 0 || line.rfind("Cannot", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> hidden_files(const std::string& dir)
{
    std::vector<std::string> out;
    for (const std::string& name : e2e::listing_order(dir))
        if (name[0] == '.' && name != "." && name != "..")
            out.push_back(name);
    return out;
}

struct tally {
    int points = 0, went_on = 0, restored = 0, failed_whole = 0, persistent = 0;
};

// Checks a Squish net base after a run: sound, every old message there (or,
// after a trim that happened, the old ones that a trim keeps), every summary
// whole.
void check_squish_after(const board_dir& b, const file_state& before, const std::vector<message_key>& old,
                        bool may_trim, const std::string& where)
{
    if (snapshot(b, net_files) == before)
        return; // nothing changed, whatever was there
    support::squish_view v = support::check_squish_files(b / "msg/NET");
    ASSERT_EQ(v.problem, "") << where;
    std::vector<message_key> now = messages_of(v);
    std::vector<message_key> kept;
    for (const auto& m : now)
        if (std::find(old.begin(), old.end(), m) != old.end())
            kept.push_back(m);
    if (may_trim) {
        // The messages a trim keeps are the spared ones at the front and the
        // newest ones, in order.
        ASSERT_LE(kept.size(), old.size()) << where;
        const std::size_t spared = std::min<std::size_t>(v.header.skip_msg, kept.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(spared), old.begin())) << where;
        EXPECT_TRUE(std::equal(kept.begin() + static_cast<std::ptrdiff_t>(spared), kept.end(),
                               old.end() - static_cast<std::ptrdiff_t>(kept.size() - spared)))
            << where;
    } else {
        EXPECT_EQ(kept, old) << where;
    }
    for (const auto& m : v.messages)
        if (std::find(old.begin(), old.end(), message_key{m.uid, m.frame_bytes.substr(12)}) == old.end()) {
            EXPECT_EQ(m.subject, "Mail Received") << where;
            EXPECT_EQ(m.text, summary_text) << where;
        }
}

// After a failure that kept failing (so nothing could be put back): the
// header names only frames that are wholly there, and every old message is
// still found through the index.
void check_squish_readable(const board_dir& b, std::vector<message_key> old, bool may_trim, bool repaired,
                           const std::string& where)
{
    if (!board::file_exists(b / "msg/NET.sqd"))
        return;
    const std::string sqd = board::read_file(b / "msg/NET.sqd");
    const std::string sqi = board::file_exists(b / "msg/NET.sqi") ? board::read_file(b / "msg/NET.sqi") : "";
    // A trim that got past its header has dropped the message after the
    // spared ones; a repair may have finished an earlier trim that dropped
    // the one before it.
    if (may_trim && sqd.size() >= 256) {
        const std::size_t spared = support::get_u32(sqd, support::skip_msg_at);
        const std::size_t from = std::min(spared, old.size());
        old.erase(old.begin() + static_cast<std::ptrdiff_t>(from),
                  old.begin() + static_cast<std::ptrdiff_t>(std::min(old.size(), from + (repaired ? 2 : 1))));
    }
    for (const std::string& p : support::unreadable_squish(sqd, sqi, old, false))
        ADD_FAILURE() << where << ": " << p;
}

// The messages of a JAM net base that are no old one.
int new_jam_messages(const board_dir& b, const std::vector<std::string>& old)
{
    int n = 0;
    for (const support::jam_listed& m : support::check_jam_files(b / "msg/NET").listed)
        n += std::find(old.begin(), old.end(), support::jam_message_key(m)) == old.end() ? 1 : 0;
    return n;
}

// Checks a JAM net base after a run that changed it: every named entry
// readable, every old message listed as it was, the new summaries (one a
// run that stored it) listed whole, and active_msgs the messages listed.
void check_jam_after(const board_dir& b, const file_state& before, const std::vector<std::string>& old,
                     int summaries_wanted, const std::string& where)
{
    if (snapshot(b, jam_net_files) == before)
        return;
    support::jam_view v = support::check_jam_files(b / "msg/NET");
    ASSERT_EQ(v.problem, "") << where;
    std::vector<std::string> kept;
    int summaries = 0;
    for (const support::jam_listed& m : v.listed) {
        if (std::find(old.begin(), old.end(), support::jam_message_key(m)) != old.end()) {
            kept.push_back(support::jam_message_key(m));
            continue;
        }
        summaries++;
        EXPECT_TRUE(support::is_jam_summary(m)) << where;
        EXPECT_EQ(m.text, summary_text) << where;
        EXPECT_EQ(support::get_u32(m.header, support::jam_msg_num_at), m.number) << where;
    }
    EXPECT_EQ(kept, old) << where;
    EXPECT_EQ(summaries, summaries_wanted) << where;
    EXPECT_EQ(v.active_msgs, v.not_deleted) << where;
}

// After a failure that kept failing: every old message still listed, and
// nothing listed that is not a whole summary.
void check_jam_readable(const board_dir& b, const std::vector<std::string>& old, const std::string& where)
{
    support::jam_view v = support::check_jam_files(b / "msg/NET");
    if (!v.exists) {
        EXPECT_TRUE(old.empty()) << where << ": the header file is gone";
        return;
    }
    EXPECT_EQ(v.problem, "") << where;
    std::vector<std::string> now = support::jam_message_keys(v);
    for (const std::string& k : old)
        EXPECT_NE(std::find(now.begin(), now.end(), k), now.end()) << where << ": an old message is not listed";
    for (const support::jam_listed& m : v.listed) {
        if (std::find(old.begin(), old.end(), support::jam_message_key(m)) == old.end()) {
            EXPECT_EQ(m.text, summary_text) << where << ": message " << m.number << " is no whole summary";
        }
    }
}

// What every faulted run of a scenario shares: its arguments, the old
// messages of a Squish or JAM net base, and how many calls of each kind a
// run without a fault makes.
struct fault_plan {
    const net_state& sc;
    net_format format;
    std::vector<std::string> args;
    std::vector<message_key> old;
    std::vector<std::string> old_jam;
    std::map<std::string, long> counts;
    std::vector<std::string> hidden; // in the net area's directory before the run
};

fault_plan plan_faults(const net_state& sc)
{
    fault_plan p{sc, sc.format, {"John", "Smith", sc.net_switch}, {}, {}, {}, {}};
    board_dir b;
    support::make_board(b, p.sc);
    if (p.format == net_format::squish && board::file_exists(b / "msg/NET.sqd"))
        p.old = messages_of(support::check_squish_files(b / "msg/NET"));
    if (p.format == net_format::jam)
        p.old_jam = support::jam_message_keys(support::check_jam_files(b / "msg/NET"));
    p.hidden = hidden_files(b / support::net_dir(sc));
    p.counts = b.count_calls(p.args);
    return p;
}

// How each call of a kind is failed: an error, a short transfer, and for
// the Squish and JAM writers a fault that keeps failing, which leaves them
// nothing to put back with.
std::vector<std::string> ways_to_fail(const std::string& kind, net_format format)
{
    std::vector<std::string> hows = {"EIO"};
    if (kind == "write" || kind == "stdout")
        hows = {"ENOSPC", "short"};
    if (kind == "read")
        hows = {"EIO", "short"};
    if (format == net_format::squish && (kind == "write" || kind == "seek"))
        hows.push_back("EIO:always");
    if (format == net_format::jam && (kind == "write" || kind == "seek" || kind == "truncate"))
        hows.push_back("EIO:always");
    return hows;
}

// The exit code and the error line of a faulted run, counted in the tally:
// it went on, or it failed with one fatal line last, the files as they were
// or the summary whole.
void check_ending(const board_dir& b, const fault_plan& p, const std::string& fault, const std::string& kind,
                  bool persistent, const file_state& before, const e2e::run_output& r, tally& t,
                  const std::string& where)
{
    t.points++;
    std::vector<std::string> errors = error_lines(r.out);
    if (r.code == 10) {
        t.went_on++;
        // DRUVO_FAULTS_VERBOSE=1 lists these; set to one fault, it shows that run.
        if (const char* v = std::getenv("DRUVO_FAULTS_VERBOSE"))
            std::cout << "went on: " << fault << (errors.empty() ? "" : " " + errors[0]) << "\n"
                      << (v == fault ? r.out : "");
        EXPECT_LE(errors.size(), 1u) << where << "\n" << r.out;
        return;
    }
    if (r.code == 3) {
        EXPECT_EQ(errors, std::vector<std::string>{"Cannot open AREAS.BBS file"}) << where;
        return;
    }
    ASSERT_EQ(r.code, 1) << where << "\n" << r.out;
    if (kind != "stdout") {
        ASSERT_EQ(errors.size(), 1u) << where << "\n" << r.out;
        EXPECT_NE(errors[0].find("fatal - "), std::string::npos) << where;
        EXPECT_EQ(r.out.substr(r.out.size() - errors[0].size() - 1), errors[0] + "\n") << where;
    }
    if (persistent) {
        t.persistent++;
    } else if (snapshot(b, p.sc.files) == before) {
        t.restored++;
    } else {
        t.failed_whole++;
        if (std::getenv("DRUVO_FAULTS_VERBOSE"))
            std::cout << "whole: " << fault << " " << (errors.empty() ? "" : errors[0]) << "\n";
    }
}

// An FTSC net area after a faulted run: the old files as they were, the
// summary whole if it is there, and no work file left (unless its removal
// was what failed).
void check_ftsc_after(const board_dir& b, const std::string& kind, const file_state& before,
                      const std::string& where)
{
    for (const auto& [file, content] : before) {
        if (content) {
            EXPECT_EQ(board::read_file(b / file), *content) << where;
        }
    }
    if (board::file_exists(b / "msg/net/3.msg")) {
        // Whole, with the header line unless the net area could not be
        // entered at the start.
        std::string stored = board::read_file(b / "msg/net/3.msg");
        ASSERT_GE(stored.size(), 190u) << where;
        std::string text = stored.substr(190);
        if (text != summary_text + std::string(1, '\0')) {
            EXPECT_EQ(support::summary_header + text, summary_text + std::string(1, '\0'))
                << where;
        }
    }
    if (kind != "remove") {
        EXPECT_EQ(hidden_files(b / "msg/net"), std::vector<std::string>{}) << where;
    }
}

// The net area after a faulted run, as its format asks.
void check_files_after(const board_dir& b, const fault_plan& p, const std::string& kind, bool persistent,
                       const file_state& before, const e2e::run_output& r, const std::string& where)
{
    if (p.format == net_format::ftsc) {
        check_ftsc_after(b, kind, before, where);
        return;
    }
    if (p.format == net_format::jam) {
        if (persistent)
            check_jam_readable(b, p.old_jam, where + "\n" + r.out);
        else
            check_jam_after(b, before, p.old_jam, 1, where + "\n" + r.out);
        // A hidden file of the run goes, unless its removal was what failed;
        // one left by a stopped run may go with it.
        if (kind != "remove") {
            for (const std::string& h : hidden_files(b / "msg")) {
                EXPECT_NE(std::find(p.hidden.begin(), p.hidden.end(), h), p.hidden.end()) << where << ": " << h;
            }
        }
        return;
    }
    if (persistent) {
        check_squish_readable(b, p.old, p.sc.max_msgs != 0,
                              r.out.find("Repaired an unfinished append") != std::string::npos, where + "\n" + r.out);
        return;
    }
    check_squish_after(b, before, p.old, p.sc.max_msgs != 0, where + "\n" + r.out);
    // Hidden files go, unless their removal was what failed.
    if (kind != "remove") {
        EXPECT_EQ(hidden_files(b / "msg"), std::vector<std::string>{}) << where;
    }
}

// Whether a summary stands in a Squish or FTSC net area: a message of
// DRUVO's own that is no old one.
bool holds_a_summary(const board_dir& b, const fault_plan& p)
{
    if (p.format == net_format::ftsc) {
        for (const std::string& name : e2e::listing_order(b / "msg/net"))
            if (name.ends_with(".msg") && name != "1.msg" && name != "2.msg")
                return true;
        return false;
    }
    if (!board::file_exists(b / "msg/NET.sqd"))
        return false;
    for (const auto& m : support::check_squish_files(b / "msg/NET").messages)
        if (m.subject == "Mail Received" && m.text == summary_text)
            return true;
    return false;
}

// A second run without a fault succeeds on what the faulted one left: it
// stores its summary, or, where the faulted run's summary is the last
// message, says so and stores nothing.
void check_run_again(const board_dir& b, const fault_plan& p, const std::string& where)
{
    const int stored = p.format == net_format::jam ? new_jam_messages(b, p.old_jam) : 0;
    const bool was_stored = p.format == net_format::jam ? stored > 0 : holds_a_summary(b, p);
    e2e::run_output again = b.run(p.args);
    EXPECT_EQ(again.code, 10) << where << "\n" << again.out;
    EXPECT_EQ(error_lines(again.out).size(), 0u) << where << "\n" << again.out;
    const bool unchanged = again.out.find("Nothing new since the last summary in ") != std::string::npos;
    EXPECT_TRUE(!unchanged || was_stored) << where << ": nothing stored, though no summary was there\n" << again.out;
    if (p.format == net_format::squish) {
        check_squish_after(b, {}, p.old, p.sc.max_msgs != 0, where + ", then again");
        EXPECT_EQ(hidden_files(b / "msg"), std::vector<std::string>{}) << where << ", then again";
    } else if (p.format == net_format::jam) {
        check_jam_after(b, {}, p.old_jam, stored + (unchanged ? 0 : 1), where + ", then again");
        EXPECT_EQ(hidden_files(b / "msg"), std::vector<std::string>{}) << where << ", then again";
    } else {
        EXPECT_EQ(hidden_files(b / "msg/net"), std::vector<std::string>{}) << where << ", then again";
    }
}

// The run with the nth call of a kind failed in one way, on a fresh board.
void run_one_fault(const fault_plan& p, const std::string& kind, long n, const std::string& how, tally& t)
{
    const std::string fault = kind + ":" + std::to_string(n) + ":" + how;
    const std::string where = std::string(p.sc.name) + " with " + fault;
    const bool persistent = how.find("always") != std::string::npos;
    board_dir b;
    support::make_board(b, p.sc);
    const file_state before = snapshot(b, p.sc.files);
    e2e::run_output r = b.run(p.args, {"DRUVO_FAULT=" + fault}, e2e::faulty_binary());
    check_ending(b, p, fault, kind, persistent, before, r, t, where);
    if (::testing::Test::HasFatalFailure())
        return;
    check_files_after(b, p, kind, persistent, before, r, where);
    if (::testing::Test::HasFatalFailure())
        return;
    check_run_again(b, p, where);
}

void run_every_fault(const net_state& sc)
{
    fault_plan p = plan_faults(sc);
    ASSERT_GT(p.counts["write"], 0) << sc.name;
    tally t;
    for (const auto& [kind, count] : p.counts)
        for (long n = 1; n <= count; n++)
            for (const std::string& how : ways_to_fail(kind, p.format)) {
                run_one_fault(p, kind, n, how, t);
                if (::testing::Test::HasFailure())
                    return;
            }
    std::cout << "[ faults   ] " << sc.name << ": " << t.points << " fault points, " << t.went_on
              << " went on, " << t.restored << " failed with the files as they were, " << t.failed_whole
              << " failed after the summary was whole, " << t.persistent << " kept failing\n";
}

// Each row of the registry that the fault loops run:
// "WriteFaults.EveryCall/SquishAppend".
struct WriteFaults : ::testing::TestWithParam<support::scenario> {};

TEST_P(WriteFaults, EveryCall)
{
    run_every_fault(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(, WriteFaults, ::testing::ValuesIn(support::scenarios_for(support::run_by::fault_loops)),
                         support::scenario_name);

} // namespace
