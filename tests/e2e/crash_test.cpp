// Crashes at every moment of a writing run, for each state of the net area
// that the writers meet (each row of tests/support/scenarios.cpp that the
// crash tests run, a test of its own in each mode). The kill test ends the run
// with SIGKILL before each of its system calls in turn; the replay test takes
// what a run changed on disk and builds every state that a power loss could
// leave of it (a prefix of its pieces, writes torn at 512-byte sectors, up to
// two unsynced pieces lost). Each distinct state is checked once: the files
// outside the net area are as they were, every old message is whole and the
// header names only whole frames; then a run without faults must end normally
// and leave a sound net area, every old message, the crashed run's summary at
// most once and never torn where a reader finds it, no hidden file of either
// run, and the repair line exactly when the state needed a repair; in a JAM
// base also active_msgs recounted, and the new message where the writer's own
// unfinished tail was cut. A run that ends normally must have put all it
// changed on disk. For JAM, what a reader finds in each state is tallied.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "board.h"
#include "crash_model.h"
#include "e2e.h"
#include "jam_check.h"
#include "net_areas.h"
#include "patch.h"
#include "scenarios.h"
#include "squish_check.h"
#include "squish/records.h"
#include "support.h"

namespace {

using e2e::board_dir;

// The wall clock of the crashed run and of the run after it, an hour
// apart: their summaries differ in their dates.
const std::string crashed_now = "DRUVO_FAULT_NOW=1766400000";
const std::string again_now = "DRUVO_FAULT_NOW=1766403600";
const std::string repair_line = "Repaired an unfinished append in C:\\MSG\\NET\n";
const std::string unchanged_line = "Nothing new since the last summary in ";
// More states than this would take too long to run; the test says so.
constexpr std::size_t max_states = 20000;

struct scenario_run {
    support::net_state net;
    std::string mode;
    std::vector<std::string> args;
    crash::tree initial;                   // the board before the run
    std::vector<support::message_key> old; // the messages of the Squish net base
    std::vector<std::string> old_jam;      // those of the JAM net base
    crash::run_record record;              // of a whole run
    crash::model model;                    // of that record
    std::string crashed_summary;           // each run's summary as a reader finds it
    std::string again_summary;
    std::set<std::string> seen;            // the states checked
    std::vector<std::string> shortfalls;
    std::map<std::string, int> reader_sees; // JAM: the states by what a reader finds
};

using support::net_format;

std::string parent_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The files the writer may change: the whole FTSC net area; the base's
// files and hidden names beside them.
bool in_net_area(const support::net_state& net, const std::string& path)
{
    if (net.format == net_format::ftsc)
        return parent_of(path) == "msg/net";
    if (parent_of(path) == "msg" && name_of(path)[0] == '.')
        return true;
    if (net.format == net_format::jam)
        return std::find(support::jam_net_files.begin(), support::jam_net_files.end(), path) !=
               support::jam_net_files.end();
    return path == "msg/NET.sqd" || path == "msg/NET.sqi";
}

const std::string* file_in(const crash::tree& t, const std::string& path)
{
    auto it = t.files.find(path);
    return it == t.files.end() ? nullptr : &it->second;
}

std::vector<std::string> changed_outside(const scenario_run& s, const crash::tree& now)
{
    std::vector<std::string> problems;
    for (const auto& [path, bytes] : s.initial.files) {
        const std::string* n = file_in(now, path);
        if (!in_net_area(s.net, path) && (n == nullptr || *n != bytes))
            problems.push_back(path + (n == nullptr ? " is gone" : " changed"));
    }
    for (const auto& [path, bytes] : now.files)
        if (!in_net_area(s.net, path) && file_in(s.initial, path) == nullptr)
            problems.push_back(path + " appeared outside the net area");
    return problems;
}

// What a reader lists of an FTSC area: names *.msg, not hidden.
std::vector<std::string> listed_msg_files(const crash::tree& t)
{
    std::vector<std::string> out;
    for (const auto& [path, bytes] : t.files) {
        std::string name = name_of(path);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        if (parent_of(path) == "msg/net" && name[0] != '.' && name.size() > 4 && name.ends_with(".msg"))
            out.push_back(path);
    }
    return out;
}

support::squish_view squish_of(const crash::tree& t)
{
    const std::string* sqd = file_in(t, "msg/NET.sqd");
    const std::string* sqi = file_in(t, "msg/NET.sqi");
    return support::check_squish_base(sqd != nullptr ? *sqd : "", sqi != nullptr ? *sqi : "");
}

// What the next run did with its summary: none ran yet; it stored it; or it
// found the crashed run's summary, which has the same text, to be the net
// area's last message and stored nothing.
enum class next_run { none, stored, unchanged };

// The summaries among the messages that a reader finds: each must be one
// run's whole summary; the crashed run's at most once, the next run's
// exactly once when it stored one, and none when it found the crashed
// run's there.
void count_summaries(const scenario_run& s, const std::vector<std::pair<std::string, std::string>>& found,
                     next_run next, std::vector<std::string>& problems)
{
    int crashed = 0, again = 0;
    for (const auto& [where, bytes] : found) {
        if (bytes == s.crashed_summary)
            crashed++;
        else if (next != next_run::none && bytes == s.again_summary)
            again++;
        else
            problems.push_back(where + " is listed but is no whole summary (" + std::to_string(bytes.size()) + " bytes)");
    }
    if (crashed > 1)
        problems.push_back("the crashed run's summary is there " + std::to_string(crashed) + " times");
    if (next == next_run::stored && again != 1)
        problems.push_back("the next run's summary is there " + std::to_string(again) + " times");
    if (next == next_run::unchanged && (again != 0 || crashed != 1))
        problems.push_back("the next run stored nothing, with the crashed run's summary there " +
                           std::to_string(crashed) + " times");
}

std::vector<std::pair<std::string, std::string>> new_ftsc_messages(const scenario_run& s, const crash::tree& t,
                                                                   std::vector<std::string>& problems)
{
    for (const auto& [path, bytes] : s.initial.files)
        if (in_net_area(s.net, path) && (file_in(t, path) == nullptr || *file_in(t, path) != bytes))
            problems.push_back("old message " + path + (file_in(t, path) == nullptr ? " is gone" : " changed"));
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& path : listed_msg_files(t))
        if (file_in(s.initial, path) == nullptr)
            found.push_back({path, *file_in(t, path)});
    return found;
}

support::jam_view jam_of(const crash::tree& t)
{
    auto f = [&](const char* ext) {
        const std::string* p = file_in(t, std::string("msg/NET") + ext);
        return p != nullptr ? std::optional(*p) : std::nullopt;
    };
    return support::check_jam_base(f(".jhr"), f(".jdt"), f(".jdx"));
}

const std::string& jhr_of(const crash::tree& t)
{
    static const std::string none;
    const std::string* p = file_in(t, "msg/NET.jhr");
    return p != nullptr ? *p : none;
}

// The listed JAM messages that are no old one, as two runs' summaries
// compare; every old one must be listed as it was.
std::vector<std::pair<std::string, std::string>> new_jam_messages(const scenario_run& s, const support::jam_view& v,
                                                                  std::vector<std::string>& problems)
{
    if (!v.problem.empty())
        problems.push_back("a reader finds the base damaged: " + v.problem);
    std::vector<std::string> kept;
    std::vector<std::pair<std::string, std::string>> found;
    for (const support::jam_listed& m : v.listed) {
        if (std::find(s.old_jam.begin(), s.old_jam.end(), support::jam_message_key(m)) != s.old_jam.end())
            kept.push_back(support::jam_message_key(m));
        else
            found.push_back({"message " + std::to_string(m.number), support::jam_summary_key(m)});
    }
    if (kept != s.old_jam)
        problems.push_back("old messages lost: " + std::to_string(kept.size()) + " of " + std::to_string(s.old_jam.size()) +
                           " listed as they were");
    return found;
}

// What a reader finds in a crash state of a JAM base, for the tally.
std::string jam_reader_sees(const scenario_run& s, const crash::tree& t)
{
    support::jam_view v = jam_of(t);
    if (!v.exists)
        return "no base";
    const bool summary = v.listed.size() > s.old_jam.size();
    const bool stale = v.active_msgs != v.not_deleted;
    std::string what = summary ? "the old messages and the summary" : "the old messages";
    if (summary && stale)
        what += ", active_msgs stale";
    if (v.partial_entry)
        what += ", a partial index entry";
    if (support::ends_in_own_tail(v, jhr_of(t)))
        what += ", an unnamed header tail of its own";
    else if (jhr_of(t).size() > v.headers_end)
        what += ", an unnamed header tail not recognised";
    return what;
}

std::uint32_t next_uid_of(const std::string& sqd)
{
    return squish::decode_squish_base_header(
               std::span<const std::uint8_t, 256>(reinterpret_cast<const std::uint8_t*>(sqd.data()), 256))
        .next_uid;
}

// The crash state itself, before any run sees it.
std::vector<std::string> check_crash_state(const scenario_run& s, const crash::tree& t)
{
    std::vector<std::string> problems = changed_outside(s, t);
    if (s.net.format == net_format::ftsc) {
        count_summaries(s, new_ftsc_messages(s, t, problems), next_run::none, problems);
        return problems;
    }
    if (s.net.format == net_format::jam) {
        support::jam_view v = jam_of(t);
        if (!v.exists && !s.old_jam.empty())
            problems.push_back("the header file is gone");
        count_summaries(s, new_jam_messages(s, v, problems), next_run::none, problems);
        return problems;
    }
    const std::string* sqd = file_in(t, "msg/NET.sqd");
    const std::string* sqi = file_in(t, "msg/NET.sqi");
    const std::string* old_sqd = file_in(s.initial, "msg/NET.sqd");
    if (sqd == nullptr) {
        if (!s.old.empty())
            problems.push_back("the data file is gone");
        return problems;
    }
    // The first message may be gone once a trim has committed its header.
    bool committed = old_sqd != nullptr && old_sqd->size() >= 256 && sqd->size() >= 256 &&
                     next_uid_of(*sqd) != next_uid_of(*old_sqd);
    for (const std::string& p : support::unreadable_squish(*sqd, sqi != nullptr ? *sqi : "", s.old,
                                                           s.net.max_msgs != 0 && committed))
        problems.push_back(p);
    return problems;
}

void check_squish_after(const scenario_run& s, const crash::tree& after, next_run next,
                        std::vector<std::string>& problems)
{
    support::squish_view v = squish_of(after);
    if (!v.problem.empty()) {
        problems.push_back("the base is not sound after the next run: " + v.problem);
        return;
    }
    std::vector<support::message_key> kept;
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& m : v.messages) {
        support::message_key k{m.uid, m.frame_bytes.substr(12)};
        if (std::find(s.old.begin(), s.old.end(), k) != s.old.end())
            kept.push_back(k);
        else
            found.push_back({"the message of UID " + std::to_string(m.uid), m.frame_bytes.substr(12)});
    }
    // A trim keeps the newest old messages, and the base at its limit.
    bool all_kept = s.net.max_msgs != 0
                        ? std::equal(kept.begin(), kept.end(), s.old.end() - static_cast<std::ptrdiff_t>(kept.size()))
                        : kept == s.old;
    if (!all_kept || (s.net.max_msgs != 0 && v.messages.size() != s.net.max_msgs))
        problems.push_back("old messages lost: " + std::to_string(kept.size()) + " of " + std::to_string(s.old.size()) +
                           " kept, " + std::to_string(v.messages.size()) + " messages in all");
    count_summaries(s, found, next, problems);
}

// The next run on a JAM state: every old message and one summary of its
// own, active_msgs recounted, the new header where the cut of the writer's
// own tail leaves the file's end (at the end of the file when there was no
// such tail) and its text at the end of the text file.
void check_jam_after(const scenario_run& s, const crash::tree& state, const crash::tree& after, next_run next,
                     std::vector<std::string>& problems)
{
    support::jam_view v = jam_of(after);
    count_summaries(s, new_jam_messages(s, v, problems), next, problems);
    if (v.active_msgs != v.not_deleted)
        problems.push_back("active_msgs is " + std::to_string(v.active_msgs) + " of " + std::to_string(v.not_deleted) +
                           " messages not deleted");
    if (v.listed.empty() || next == next_run::unchanged)
        return;
    const support::jam_listed& last = v.listed.back();
    const support::jam_view was = jam_of(state);
    const std::string* jdt = file_in(state, "msg/NET.jdt");
    const std::uint64_t header_at = !was.exists                           ? support::jam_block_size
                                    : support::ends_in_own_tail(was, jhr_of(state)) ? was.headers_end
                                                                                      : jhr_of(state).size();
    const std::uint64_t text_at = was.exists && jdt != nullptr ? jdt->size() : 0;
    if (last.hdr_offset != header_at || support::get_u32(last.header, support::jam_txt_offset_at) != text_at)
        problems.push_back("the new message's header is at " + std::to_string(last.hdr_offset) + " (not " +
                           std::to_string(header_at) + "), its text at " +
                           std::to_string(support::get_u32(last.header, support::jam_txt_offset_at)) + " (not " +
                           std::to_string(text_at) + ")");
    if (support::get_u32(last.header, support::jam_msg_num_at) != last.number)
        problems.push_back("the new message's msg_num is not its number");
}

// A state needs a repair when the next run appends to it and the checker
// does not find it sound (Squish); when its index ends in a piece of an
// entry or its header file in the writer's own unfinished header (JAM).
bool needs_repair(const scenario_run& s, const crash::tree& state)
{
    if (s.net.format == net_format::jam) {
        support::jam_view v = jam_of(state);
        return v.exists && (v.partial_entry || support::ends_in_own_tail(v, jhr_of(state)));
    }
    const std::string* sqd = file_in(state, "msg/NET.sqd");
    return s.net.format == net_format::squish && sqd != nullptr && sqd->size() > 256 && !squish_of(state).problem.empty();
}

std::string repair_problem(const scenario_run& s, const crash::tree& state)
{
    return s.net.format == net_format::jam ? "a partial entry or its own unnamed header" : squish_of(state).problem;
}

std::vector<std::string> check_next_run(const scenario_run& s, const crash::tree& state, const e2e::run_output& r,
                                        const crash::tree& after)
{
    std::vector<std::string> problems;
    if (r.code != 10) {
        std::string out = r.out.substr(0, r.out.find_last_not_of('\n') + 1);
        problems.push_back("the next run ended with exit code " + std::to_string(r.code) + ": " +
                           out.substr(out.rfind('\n') + 1));
    }
    for (const std::string& p : changed_outside(s, after))
        problems.push_back(p);
    for (const auto& [path, bytes] : after.files)
        if (parent_of(path) == support::net_dir(s.net) && name_of(path)[0] == '.' && file_in(s.initial, path) == nullptr)
            problems.push_back("the hidden file " + path + " is left after the next run");
    const next_run next = r.out.find(unchanged_line) != std::string::npos ? next_run::unchanged : next_run::stored;
    if (s.net.format == net_format::squish)
        check_squish_after(s, after, next, problems);
    else if (s.net.format == net_format::jam)
        check_jam_after(s, state, after, next, problems);
    else
        count_summaries(s, new_ftsc_messages(s, after, problems), next, problems);
    bool printed = r.out.find(repair_line) != std::string::npos;
    if (needs_repair(s, state) && !printed)
        problems.push_back("no repair line, though the state needed a repair (" + repair_problem(s, state) + ")");
    if (!needs_repair(s, state) && printed)
        problems.push_back("a repair line, though the state needed none");
    return problems;
}

// Checks a state that stands on disk in b, unless an equal one was checked.
void check_state(scenario_run& s, const board_dir& b, const crash::tree& state, const std::string& what)
{
    std::vector<std::string> problems;
    if (s.net.format == net_format::jam)
        s.reader_sees[jam_reader_sees(s, state)]++;
    for (const std::string& p : check_crash_state(s, state))
        problems.push_back("crashed: " + p);
    e2e::run_output r = b.run(s.args, {again_now}, e2e::faulty_binary());
    for (const std::string& p : check_next_run(s, state, r, crash::read_tree(b.path())))
        problems.push_back("next run: " + p);
    if (problems.empty())
        return;
    std::string line = s.net.name + (", " + s.mode + ": ") + what + ":";
    for (const std::string& p : problems)
        line += "\n      " + p;
    s.shortfalls.push_back(line);
}

bool first_time(scenario_run& s, const crash::tree& state)
{
    return s.seen.insert(crash::fingerprint(state)).second;
}

// The summary that a whole run adds, as a reader finds it: an FTSC file's
// bytes, a Squish frame but its links.
std::string summary_added(const scenario_run& s, const crash::tree& after)
{
    if (s.net.format == net_format::squish) {
        support::squish_view v = squish_of(after);
        return v.messages.empty() ? "" : v.messages.back().frame_bytes.substr(12);
    }
    if (s.net.format == net_format::jam) {
        support::jam_view v = jam_of(after);
        return v.listed.empty() ? "" : support::jam_summary_key(v.listed.back());
    }
    for (const std::string& path : listed_msg_files(after))
        if (file_in(s.initial, path) == nullptr)
            return *file_in(after, path);
    return "";
}

// The board, its old messages, a record of a whole run and the summaries
// of the two runs of each state.
scenario_run prepare(const support::net_state& net, const std::string& mode)
{
    scenario_run s{net, mode, {"John", "Smith", net.net_switch}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    support::temp_dir scratch;
    board_dir b;
    support::make_board(b, s.net);
    s.initial = crash::read_tree(b.path());
    if (net.format == net_format::squish && file_in(s.initial, "msg/NET.sqd") != nullptr)
        s.old = support::messages_of(squish_of(s.initial));
    if (net.format == net_format::jam)
        s.old_jam = support::jam_message_keys(jam_of(s.initial));
    e2e::run_output r = b.run(s.args, {crashed_now, "DRUVO_RECORD=" + scratch / "record"}, e2e::faulty_binary());
    EXPECT_EQ(r.code, 10) << r.out;
    s.record = crash::read_record(scratch / "record", b.path());
    s.model = crash::build_model(s.initial, s.record);
    s.crashed_summary = summary_added(s, crash::read_tree(b.path()));
    board_dir again;
    support::make_board(again, s.net);
    again.run(s.args, {again_now}, e2e::faulty_binary());
    s.again_summary = summary_added(s, crash::read_tree(again.path()));
    EXPECT_NE(s.crashed_summary, "") << net.name;
    EXPECT_NE(s.again_summary, "") << net.name;
    EXPECT_NE(s.crashed_summary, s.again_summary) << net.name;
    return s;
}

void report(scenario_run& s, const std::string& counted)
{
    std::cout << "[ crash    ] " << s.net.name << ", " << s.mode << ": " << counted << ", " << s.seen.size()
              << " distinct states checked, " << s.shortfalls.size() << " shortfalls\n";
    for (const auto& [what, n] : s.reader_sees)
        std::cout << "[ crash    ]   " << n << " states: a reader finds " << what << "\n";
    if (s.shortfalls.empty())
        return;
    std::string all;
    for (const std::string& line : s.shortfalls)
        all += "\n  " + line;
    ADD_FAILURE() << s.shortfalls.size() << " crash states of " << s.net.name << " (" << s.mode << ") fall short:" << all;
}

// The first change that the nth call or one after it made.
std::string next_change(const scenario_run& s, long n)
{
    for (const crash::change& c : s.model.changes)
        if (c.call >= n)
            return std::string(c.call == n ? ", which would " : ", the next change: ") + crash::describe(c);
    return "";
}

void kill_at_every_call(const support::net_state& net)
{
    scenario_run s = prepare(net, "kill");
    if (::testing::Test::HasFailure())
        return;
    const long calls = static_cast<long>(s.record.calls.size());
    for (long n = 1; n <= calls; n++) {
        board_dir b;
        support::make_board(b, s.net);
        e2e::run_output r = b.run(s.args, {crashed_now, "DRUVO_FAULT=any:" + std::to_string(n) + ":kill"},
                                  e2e::faulty_binary());
        crash::tree state = crash::read_tree(b.path());
        if (!first_time(s, state))
            continue;
        std::string what = "killed before call " + std::to_string(n) + " (" + s.record.calls[static_cast<std::size_t>(n - 1)] +
                           next_change(s, n) + ")";
        if (r.code != 128 + 9)
            what += ", though the run ended with exit code " + std::to_string(r.code);
        check_state(s, b, state, what);
    }
    report(s, std::to_string(calls) + " calls");
}

void replay_every_crash(const support::net_state& net)
{
    scenario_run s = prepare(net, "replay");
    if (::testing::Test::HasFailure())
        return;
    const crash::model& m = s.model;
    for (const std::string& p : m.problems)
        ADD_FAILURE() << net.name << ": " << p;
    // A run that ended normally has all it changed on disk: a power loss
    // after it takes nothing back.
    std::string unsynced;
    for (const crash::piece& p : m.pieces)
        if (p.synced_by == SIZE_MAX)
            unsynced += "\n      " + crash::describe(m, p);
    if (!unsynced.empty())
        s.shortfalls.push_back(net.name + std::string(", replay: the run ended normally with changes not on disk:") +
                               unsynced);
    std::vector<crash::crash_state> states = crash::crash_states(m, max_states);
    ASSERT_LE(states.size(), max_states) << net.name << ": more crash states than the bound";
    for (const crash::crash_state& c : states) {
        crash::tree state = crash::tree_after(m, c);
        if (!first_time(s, state))
            continue;
        board_dir b;
        crash::write_tree(b.path(), state);
        check_state(s, b, state, crash::describe(m, c));
    }
    report(s, std::to_string(m.pieces.size()) + " pieces, " + std::to_string(states.size()) + " crash states");
}

// The model on a record of its own: a write across a sector boundary of a
// synced file, then a file written under a hidden name, linked to its own
// name, the hidden name removed and the directory synced.
TEST(CrashModel, SectorsSyncsAndNamesByInode)
{
    support::temp_dir top;
    const std::string d = std::filesystem::canonical(top.path).string() + "/d/";
    board::write_file(top / "record", "open\t1:1\t" + d + "a\n"
                                      "call\twrite\n"
                                      "write\t1:1\t500\t" + std::string(60, 'e') + "\n"
                                      "sync\t1:1\n"
                                      "create\t1:2\t" + d + ".t\n"
                                      "write\t1:2\t0\t78\n"
                                      "link\t" + d + ".t\t" + d + "n\n"
                                      "remove\t" + d + ".t\n"
                                      "syncdir\t" + d.substr(0, d.size() - 1) + "\n");
    crash::tree initial{{{"d/a", "old"}}, {"d"}};
    crash::model m = crash::build_model(initial, crash::read_record(top / "record", top.path));
    ASSERT_EQ(m.problems, std::vector<std::string>{});
    std::vector<std::string> pieces;
    for (const crash::piece& p : m.pieces)
        pieces.push_back(crash::describe(m, p));
    EXPECT_EQ(pieces, (std::vector<std::string>{"write d/a [500, 512)", "write d/a [512, 530)", "create d/.t",
                                                "write d/.t [0, 1)", "link d/.t to d/n", "remove d/.t"}));
    EXPECT_EQ(m.changes[0].call, 0);
    EXPECT_EQ(m.changes[1].call, 1);
    // Unsynced after each piece: none; the first; both; then (the file
    // synced) the names and the hidden file's write: 1, 2, 3, 4 of them.
    EXPECT_EQ(crash::crash_states(m).size(), 1u + 2 + 4 + 2 + 4 + 7 + 11);

    const std::string a = "old" + std::string(497, '\0') + std::string(30, '\xee');
    struct {
        crash::crash_state state;
        std::map<std::string, std::string> files;
    } cases[] = {
        {{1, {}}, {{"d/a", "old" + std::string(497, '\0') + std::string(12, '\xee')}}},
        {{2, {0}}, {{"d/a", "old" + std::string(509, '\0') + std::string(18, '\xee')}}},
        {{5, {}}, {{"d/a", a}, {"d/.t", "x"}, {"d/n", "x"}}},
        {{6, {3}}, {{"d/a", a}, {"d/n", ""}}},
        {{6, {4}}, {{"d/a", a}}},
        {{6, {2, 5}}, {{"d/a", a}, {"d/n", "x"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crash::tree_after(m, c.state).files, c.files) << crash::describe(m, c.state);
}

// The changes of a whole JAM run, in order, each file's synced before the
// next file is changed: an append's text, header, index entry (the commit)
// and header block; a new base's hidden header file (locked first), the
// other hidden files, then the renames, the header file's last.
TEST(JamOrder, EachStepIsOnDiskBeforeTheNext)
{
    const board::jam_files old = board::jam_base_bytes(support::jam_old_messages());
    const std::string jdt = std::to_string(old.jdt.size()), jhr = std::to_string(old.jhr.size()),
                      jdx = std::to_string(old.jdx.size()), text = std::to_string(support::summary_text.size());
    // The summary's header: 76 bytes and three subfields ("DRUVO 2.02",
    // "John Smith", "Mail Received"), each with its 8 bytes.
    const std::size_t header = 76 + 8 + 10 + 8 + 10 + 8 + 13;
    struct {
        support::net_state net;
        std::vector<std::string> steps;
    } cases[] = {
        {support::jam_append(),
         {"write " + text + " bytes at " + jdt + " of msg/NET.jdt", "sync msg/NET.jdt",
          "write " + std::to_string(header) + " bytes at " + jhr + " of msg/NET.jhr",
          "sync msg/NET.jhr", "write 8 bytes at " + jdx + " of msg/NET.jdx", "sync msg/NET.jdx",
          "write 1024 bytes at 0 of msg/NET.jhr", "sync msg/NET.jhr"}},
        {support::jam_new_base(),
         {"create msg/.NET.jhr.new", "create msg/.NET.jdt.new", "truncate msg/.NET.jdt.new to 0",
          "write " + text + " bytes at 0 of msg/.NET.jdt.new",
          "sync msg/.NET.jdt.new", "create msg/.NET.jdx.new", "truncate msg/.NET.jdx.new to 0",
          "write 8 bytes at 0 of msg/.NET.jdx.new", "sync msg/.NET.jdx.new", "create msg/.NET.jlr.new",
          "truncate msg/.NET.jlr.new to 0", "sync msg/.NET.jlr.new", "truncate msg/.NET.jhr.new to 0",
          "write " + std::to_string(1024 + header) + " bytes at 0 of msg/.NET.jhr.new", "sync msg/.NET.jhr.new",
          "rename msg/.NET.jdt.new to msg/NET.jdt", "rename msg/.NET.jdx.new to msg/NET.jdx",
          "rename msg/.NET.jlr.new to msg/NET.jlr", "sync the directory msg", "rename msg/.NET.jhr.new to msg/NET.jhr",
          "sync the directory msg"}},
    };
    for (const auto& c : cases) {
        scenario_run s = prepare(c.net, "order");
        std::vector<std::string> steps;
        for (const crash::change& ch : s.model.changes)
            if (ch.what != crash::op::open && (in_net_area(c.net, ch.path) || ch.path == "msg"))
                steps.push_back(crash::describe(ch));
        EXPECT_EQ(steps, c.steps) << c.net.name;
    }
}

// Each row of the registry that the crash tests run, killed and replayed:
// "CrashKill.BeforeEveryCall/JamAppend", "CrashReplay.EveryPowerLoss/JamAppend".
struct CrashKill : ::testing::TestWithParam<support::scenario> {};
struct CrashReplay : ::testing::TestWithParam<support::scenario> {};

TEST_P(CrashKill, BeforeEveryCall)
{
    kill_at_every_call(GetParam().make());
}

TEST_P(CrashReplay, EveryPowerLoss)
{
    replay_every_crash(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(, CrashKill, ::testing::ValuesIn(support::scenarios_for(support::run_by::crash_tests)),
                         support::scenario_name);
INSTANTIATE_TEST_SUITE_P(, CrashReplay, ::testing::ValuesIn(support::scenarios_for(support::run_by::crash_tests)),
                         support::scenario_name);

} // namespace
