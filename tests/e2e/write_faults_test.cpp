// Every call of a writing run failed in turn. For each way of storing the
// summary, the run is counted once without a fault, then repeated with its
// Nth call of each kind failing (an error, and for transfers a short one):
// the run must say one fatal line (or go on), leave every old message as it
// was and the new summary whole or unreachable, and put the files back byte
// for byte where it could write at all; a second run without a fault must
// then succeed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "board.h"
#include "e2e.h"
#include "squish/records.h"
#include "squish_check.h"

namespace {

using e2e::board_dir;

const std::string summary_text = "You have received the following messages:\r\r"
                                 "\rAREA->ECHO1\n\r Msg #: From:                    Regarding:\r"
                                 "   4    From 4                    Subject 4\r"
                                 "\r Thats all folks!\r\r";

struct scenario {
    const char* name;
    std::string net_switch;
    std::vector<std::string> files; // of the net area, relative to the board
    std::function<void(const board_dir&)> make_net;
    std::uint32_t max_msgs = 0;    // of the Squish net base
};

void make_echo_area(const board_dir& b)
{
    board::make_dirs(b / "msg");
    board::write_file(b / "AREAS.BBS", "first\n$C:\\MSG\\ECHO1 ECHO1\n");
    board::squish_base echo;
    for (int i = 1; i <= 5; i++)
        echo.messages.push_back({"From " + std::to_string(i), i == 4 ? "John Smith" : "Ann Lee",
                                 "Subject " + std::to_string(i), "text\r", 0});
    board::write_squish_base(b / "msg/echo1", echo);
    board::write_file(b / "msg/echo1.sql", board::squish_lastread_bytes(3));
}

board::squish_base old_base(int n, std::uint32_t max_msgs)
{
    board::squish_base base;
    for (int i = 1; i <= n; i++)
        base.messages.push_back({"Old " + std::to_string(i), "All", "Topic " + std::to_string(i),
                                 "body " + std::to_string(i) + "\r", 0});
    base.max_msgs = max_msgs;
    return base;
}

using file_state = std::map<std::string, std::optional<std::string>>;
const std::vector<std::string> net_files = {"msg/NET.sqd", "msg/NET.sqi"};

file_state snapshot(const board_dir& b, const std::vector<std::string>& files)
{
    file_state s;
    for (const std::string& f : files)
        s[f] = board::file_exists(b / f) ? std::optional(board::read_file(b / f)) : std::nullopt;
    return s;
}

// An old message: its UID and everything of its frame but the links.
using message_key = std::pair<std::uint32_t, std::string>;

std::vector<message_key> messages_of(const support::squish_view& v)
{
    std::vector<message_key> out;
    for (const auto& m : v.messages)
        out.push_back({m.uid, m.frame_bytes.substr(12)});
    return out;
}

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
        // The messages a trim keeps are the newest ones, in order.
        ASSERT_LE(kept.size(), old.size()) << where;
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), old.end() - static_cast<std::ptrdiff_t>(kept.size()))) << where;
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
void check_squish_readable(const board_dir& b, const std::vector<message_key>& old, bool may_trim,
                           const std::string& where)
{
    if (!board::file_exists(b / "msg/NET.sqd"))
        return;
    const std::string sqd = board::read_file(b / "msg/NET.sqd");
    const std::string sqi = board::file_exists(b / "msg/NET.sqi") ? board::read_file(b / "msg/NET.sqi") : "";
    if (sqd.size() < 256) {
        EXPECT_TRUE(old.empty()) << where;
        return;
    }
    auto header = squish::decode_squish_base_header(std::span<const std::uint8_t, 256>(
        reinterpret_cast<const std::uint8_t*>(sqd.data()), 256));
    auto whole = [&](std::uint32_t at) {
        if (at == 0)
            return true;
        if (at < 256 || at + 28ull > sqd.size())
            return false;
        auto f = squish::decode_squish_frame_header(std::span<const std::uint8_t, 28>(
            reinterpret_cast<const std::uint8_t*>(sqd.data()) + at, 28));
        return at + 28ull + f.frame_length <= sqd.size();
    };
    EXPECT_TRUE(whole(header.first_frame) && whole(header.last_frame)) << where;
    EXPECT_LE(header.end_frame, sqd.size()) << where;
    std::vector<message_key> found;
    for (std::size_t at = 0; at + 12 <= sqi.size(); at += 12) {
        auto e = squish::decode_squish_index_entry(std::span<const std::uint8_t, 12>(
            reinterpret_cast<const std::uint8_t*>(sqi.data()) + at, 12));
        if (!whole(e.frame_offset) || e.frame_offset == 0)
            continue;
        auto f = squish::decode_squish_frame_header(std::span<const std::uint8_t, 28>(
            reinterpret_cast<const std::uint8_t*>(sqd.data()) + e.frame_offset, 28));
        found.push_back({e.msg_uid, sqd.substr(e.frame_offset + 12, 16 + f.frame_length)});
    }
    // A trim that got past its header has dropped the first message.
    for (std::size_t i = may_trim ? 1 : 0; i < old.size(); i++)
        EXPECT_NE(std::find(found.begin(), found.end(), old[i]), found.end()) << where << ": UID " << old[i].first;
}

void run_every_fault(const scenario& sc, bool squish)
{
    auto fresh = [&](board_dir& b) {
        make_echo_area(b);
        sc.make_net(b);
    };
    const std::vector<std::string> args = {"John", "Smith", sc.net_switch};
    std::map<std::string, long> counts;
    std::vector<message_key> old;
    {
        board_dir b;
        fresh(b);
        if (squish && board::file_exists(b / "msg/NET.sqd"))
            old = messages_of(support::check_squish_files(b / "msg/NET"));
        counts = b.count_calls(args);
    }
    ASSERT_GT(counts["write"], 0) << sc.name;
    tally t;
    for (const auto& [kind, count] : counts) {
        std::vector<std::string> hows = {"EIO"};
        if (kind == "write" || kind == "stdout")
            hows = {"ENOSPC", "short"};
        if (kind == "read")
            hows = {"EIO", "short"};
        // A fault that keeps failing leaves the writer nothing to put back with.
        if (squish && (kind == "write" || kind == "seek"))
            hows.push_back("EIO:always");
        for (long n = 1; n <= count; n++) {
            for (const std::string& how : hows) {
                const std::string fault = kind + ":" + std::to_string(n) + ":" + how;
                const std::string where = std::string(sc.name) + " with " + fault;
                board_dir b;
                fresh(b);
                const file_state before = snapshot(b, sc.files);
                e2e::run_output r = b.run(args, {"DRUVO_FAULT=" + fault}, e2e::faulty_binary());
                const bool persistent = how.find("always") != std::string::npos;
                t.points++;
                std::vector<std::string> errors = error_lines(r.out);
                if (r.code == 10) {
                    t.went_on++;
                    // DRUVO_FAULTS_VERBOSE=1 lists these; set to one fault, it shows that run.
                    if (const char* v = std::getenv("DRUVO_FAULTS_VERBOSE"))
                        std::cout << "went on: " << fault << (errors.empty() ? "" : " " + errors[0]) << "\n"
                                  << (v == fault ? r.out : "");
                    EXPECT_LE(errors.size(), 1u) << where << "\n" << r.out;
                } else if (r.code == 3) {
                    EXPECT_EQ(errors, std::vector<std::string>{"Cannot open AREAS.BBS file"}) << where;
                } else {
                    ASSERT_EQ(r.code, 1) << where << "\n" << r.out;
                    if (kind != "stdout") {
                        ASSERT_EQ(errors.size(), 1u) << where << "\n" << r.out;
                        EXPECT_NE(errors[0].find("fatal - "), std::string::npos) << where;
                        EXPECT_EQ(r.out.substr(r.out.size() - errors[0].size() - 1), errors[0] + "\n") << where;
                    }
                    if (persistent) {
                        t.persistent++;
                    } else if (snapshot(b, sc.files) == before) {
                        t.restored++;
                    } else {
                        t.failed_whole++;
                        if (std::getenv("DRUVO_FAULTS_VERBOSE"))
                            std::cout << "whole: " << fault << " " << (errors.empty() ? "" : errors[0]) << "\n";
                    }
                }
                if (squish && persistent) {
                    check_squish_readable(b, old, sc.max_msgs != 0, where + "\n" + r.out);
                } else if (squish) {
                    check_squish_after(b, before, old, sc.max_msgs != 0, where + "\n" + r.out);
                } else {
                    for (const auto& [file, content] : before) {
                        if (content) {
                            EXPECT_EQ(board::read_file(b / file), *content) << where;
                        }
                    }
                    if (board::file_exists(b / "msg/net/3.msg")) {
                        // Whole, with the header line unless the net area
                        // could not be entered at the start.
                        std::string stored = board::read_file(b / "msg/net/3.msg");
                        ASSERT_GE(stored.size(), 190u) << where;
                        std::string text = stored.substr(190);
                        if (text != summary_text + std::string(1, '\0')) {
                            EXPECT_EQ("You have received the following messages:\r\r" + text,
                                      summary_text + std::string(1, '\0')) << where;
                        }
                    }
                }
                // A second run without a fault succeeds on what is left.
                e2e::run_output again = b.run(args);
                EXPECT_EQ(again.code, 10) << where << "\n" << again.out;
                EXPECT_EQ(error_lines(again.out).size(), 0u) << where << "\n" << again.out;
                if (squish)
                    check_squish_after(b, {}, old, sc.max_msgs != 0, where + ", then again");
                if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure())
                    return;
            }
        }
    }
    std::cout << "[ faults   ] " << sc.name << ": " << t.points << " fault points, " << t.went_on
              << " went on, " << t.restored << " failed with the files as they were, " << t.failed_whole
              << " failed after the summary was whole, " << t.persistent << " kept failing\n";
}

TEST(WriteFaults, TheFtscSummary)
{
    scenario sc{"FTSC summary", "/n:C:\\MSG\\NET", {"msg/net/1.msg", "msg/net/2.msg", "msg/net/3.msg"},
                [](const board_dir& b) {
                    board::make_dirs(b / "msg/net");
                    board::write_ftsc_message(b / "msg/net", 1, {});
                    board::write_ftsc_message(b / "msg/net", 2, {});
                }};
    run_every_fault(sc, false);
}

TEST(WriteFaults, ANewSquishBase)
{
    run_every_fault({"Squish base created new", "/n$:C:\\MSG\\NET", net_files, [](const board_dir&) {}}, true);
}

TEST(WriteFaults, WayAAppends)
{
    run_every_fault({"Way A", "/n$:C:\\MSG\\NET", net_files,
                     [](const board_dir& b) { board::write_squish_base(b / "msg/NET", old_base(3, 0)); }},
                    true);
}

TEST(WriteFaults, WayBGivesTheFirstMessage)
{
    run_every_fault({"Way B", "/n$:C:\\MSG\\NET", net_files,
                     [](const board_dir& b) {
                         board::write_squish_base(b / "msg/NET", old_base(0, 0));
                         board::write_file(b / "msg/NET.sqi", std::string(36, 'x'));
                     }},
                    true);
}

TEST(WriteFaults, WayCReplacesAShortDataFile)
{
    run_every_fault({"Way C", "/n$:C:\\MSG\\NET", net_files,
                     [](const board_dir& b) {
                         board::write_file(b / "msg/NET.sqd", std::string(200, 'j'));
                         board::write_file(b / "msg/NET.sqi", std::string(30, 'i'));
                     }},
                    true);
}

TEST(WriteFaults, ATrimWithTheIndexShift)
{
    scenario sc{"trim at max_msgs", "/n$:C:\\MSG\\NET", net_files,
                [](const board_dir& b) { board::write_squish_base(b / "msg/NET", old_base(5, 5)); }, 5};
    run_every_fault(sc, true);
}

} // namespace
