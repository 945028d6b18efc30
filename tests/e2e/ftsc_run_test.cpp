// DRUVO end to end on FTSC boards: the exact console bytes, the exit code and
// the stored summary file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "ftsc_board.h"

namespace {

using support::console_line;
using support::report_line;
using support::section_header;
using e2e::banner;
using e2e::board_dir;
using e2e::closing;
using e2e::sorted_names;

using support::mail_to;
using support::scanning_ftsc;
using support::two_area_board;

// Builds the expected bytes of a stored summary. The recipient defaults to lower case because the
// run stores the name that way however it was typed; the date has to come from the run itself,
// since it changes with the clock.
std::string summary_file(const std::string& text, const std::string& date, const std::string& to = "john smith")
{
    // The values are matched to members by position, so a change in the member order of
    // ftsc_message changes what this means.
    board::ftsc_message m{"DRUVO 2.02", to, "Mail Received", date, 9, text};
    return board::ftsc_message_bytes(m);
}

// What a run on the two-area board prints when it stores its summary, and
// the text it stores.
std::string stored_output(const two_area_board& b)
{
    return banner() + "<date>\n" + scanning_ftsc(b / "msg/local") + console_line(12, "Ann Lee", "Re: hello") +
           scanning_ftsc(b / "msg/echo") + console_line(3, "Bob", "Modems") + scanning_ftsc(b / "msg/net") +
           closing("Message stored in C:\\MSG\\NET\\1.msg\n");
}

std::string stored_text()
{
    return support::whole_summary(section_header("LOCAL\n") + report_line(12, "Ann Lee", "Re: hello") +
                                  section_header("ECHO ; more\n") + report_line(3, "Bob", "Modems"));
}

TEST(Run, ScansNewMailAndStoresTheSummary)
{
    two_area_board b;
    e2e::run_output r = b.run({"John", "SMITH", "/n:C:\\MSG\\NET"});
    EXPECT_EQ(r.out, stored_output(b));
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), summary_file(stored_text(), r.date));
    EXPECT_EQ(sorted_names(b / "msg/net"), std::vector<std::string>{"1.msg"});
}

// The summary is stored the same, and nothing else is left of the run: with
// a crashed run's work file in the net area (removed), with one that a
// running DRUVO holds locked (kept), and on a file system without hard links
// (the file written in place).
TEST(Run, TheWorkFileOfARunAndOfACrashedOne)
{
    const std::string left = ".druvo-00000000000000ab.tmp";
    struct {
        const char* what;
        std::vector<std::string> env;
        std::vector<std::string> in_net; // made before the run
        std::vector<std::string> after; // sorted
    } cases[] = {
        {"a crashed run's work file", {}, {left, ".other"}, {".other", "1.msg"}},
        {"a work file that a run holds", {"DRUVO_FAULT_LOCKED=1"}, {left}, {left, "1.msg"}},
        {"no hard links", {"DRUVO_FAULT=link:1:EPERM"}, {}, {"1.msg"}},
    };
    for (const auto& c : cases) {
        two_area_board b;
        for (const std::string& n : c.in_net)
            board::write_file(b / ("msg/net/" + n), "half a summ");
        e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"}, c.env, e2e::faulty_binary());
        EXPECT_EQ(r.out, stored_output(b)) << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
        EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), summary_file(stored_text(), r.date)) << c.what;
        EXPECT_EQ(sorted_names(b / "msg/net"), c.after) << c.what;
    }
}

TEST(Run, NextNumberAfterTheHighest)
{
    // The new number is one above the highest, not the first gap: 1, 2 and 17 give 18. A name
    // without a number does not count. 40000 wraps to -25536 as a signed 16-bit number, so it is
    // not a highest number either and the count starts at 1.
    struct {
        std::vector<std::string> names;
        const char* expect;
    } cases[] = {
        {{}, "1.msg"},
        {{"1.MSG", "2.MSG", "17.MSG"}, "18.msg"},
        {{"README.MSG"}, "1.msg"},
        {{"40000.MSG"}, "1.msg"},
    };
    for (const auto& c : cases) {
        two_area_board b;
        for (const std::string& n : c.names)
            board::write_file(b / ("msg/net/" + n), "old");
        e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"});
        EXPECT_NE(r.out.find(std::string("Message stored in C:\\MSG\\NET\\") + c.expect + "\n"), std::string::npos)
            << c.expect;
        EXPECT_TRUE(board::file_exists(b / ("msg/net/" + std::string(c.expect))));
        // Storing a summary must leave the messages already there as they were.
        for (const std::string& n : c.names)
            EXPECT_EQ(board::read_file(b / ("msg/net/" + n)), "old");
    }
}

// A name taken in any way (a file, a directory, a link that leads nowhere)
// is passed over for the next number, up to 32 numbers and never past
// 32767; beyond them the run ends as for a name that is taken.
TEST(Run, WriterErrors)
{
    const std::string rw1 = "Error #RW1: fatal - Duplicate found\n";
    const std::string rw3 = "Error #RW3: fatal - No message number left in net area\n";
    struct {
        const char* what;
        std::vector<std::string> in_net; // made in the net area before the run
        std::string expect;              // after the scans
        int code;
    } cases[] = {
        {"a directory of the new name", {"1.msg/"}, "Message stored in C:\\MSG\\NET\\2.msg\n", 10},
        {"a dangling link of the new name", {"1.MSG@"}, "Message stored in C:\\MSG\\NET\\2.msg\n", 10},
        {"no number left", {"32767.msg"}, rw3, 1},
        {"the numbers after the highest taken up to 32767", {"32760.msg", "32761.msg/", "32762.msg/", "32763.msg/",
                                                               "32764.msg/", "32765.msg/", "32766.msg/", "32767.msg/"},
         rw3, 1},
        {"32 names taken", {"1.msg/"}, "C:\\MSG\\NET\\32.msg\n" + rw1, 1},
    };
    for (auto& c : cases) {
        two_area_board b;
        if (std::string_view(c.what) == "32 names taken")
            for (int n = 2; n <= 32; n++)
                c.in_net.push_back(std::to_string(n) + ".msg/");
        for (const std::string& entry : c.in_net) {
            const std::string name = entry.substr(0, entry.size() - (entry.back() == '/' || entry.back() == '@'));
            if (entry.back() == '/')
                board::make_dirs(b / ("msg/net/" + name));
            else if (entry.back() == '@')
                ASSERT_EQ(::symlink("nowhere", (b / ("msg/net/" + name)).c_str()), 0);
            else
                board::write_file(b / ("msg/net/" + name), "old");
        }
        e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"});
        const std::string tail = "\n\n" + c.expect + (c.code == 10 ? "Time taken for DRUVO to execute is <n> seconds \n\n" : "");
        ASSERT_GE(r.out.size(), tail.size()) << c.what;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_FALSE(board::file_exists(b / "nowhere")) << c.what;
    }
}

// Another program makes the name between the listing and the check: the
// next number holds the summary, and the other file stays as it is.
TEST(Run, DuplicateMadeByAnotherProgramBetweenListingAndCheck)
{
    two_area_board b;
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"}, {"DRUVO_FAULT_TOUCH=" + b / "msg/net/1.msg"},
                              e2e::faulty_binary());
    std::string tail = "\n\nMessage stored in C:\\MSG\\NET\\2.msg\nTime taken for DRUVO to execute is <n> seconds \n\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), ""); // the other program's file stays
    EXPECT_GT(board::read_file(b / "msg/net/2.msg").size(), 190u);

    // Made after the check, when the link finds the name taken: the same.
    two_area_board later;
    r = later.run({"John", "Smith", "/n:C:\\MSG\\NET"}, {"DRUVO_FAULT=link:1:EEXIST"}, e2e::faulty_binary());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(sorted_names(later / "msg/net"), std::vector<std::string>{"2.msg"});
}

TEST(Run, AWriteThatFailsLeavesNoFile)
{
    // The work file's close is the run's last close; its fsync is the first
    // sync, the directory's the second.
    long last_close = two_area_board().count_calls({"John", "Smith", "/n:C:\\MSG\\NET"})["close"];
    const std::string rw2 = "Error #RW2: fatal - Couldn't open netmail message\n";
    const std::string rw4 = "Error #RW4: fatal - Couldn't write netmail message\n";
    struct {
        std::string fault;
        std::string line;
    } cases[] = {
        {"write:1:ENOSPC", rw4},
        {"write:2:EIO", rw4},
        {"write:1:short", rw4},
        {"sync:1", rw4},
        {"create:1", rw2},
        {"link:1:EIO", rw2},
        {"close:" + std::to_string(last_close), rw4},
        {"sync:2", rw4},
    };
    for (const auto& c : cases) {
        two_area_board b;
        e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"}, {"DRUVO_FAULT=" + c.fault},
                                  e2e::faulty_binary());
        std::string tail = "Message stored in C:\\MSG\\NET\\1.msg\n" + c.line;
        ASSERT_GE(r.out.size(), tail.size()) << c.fault;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.fault;
        EXPECT_EQ(r.code, 1) << c.fault;
        EXPECT_EQ(sorted_names(b / "msg/net"), std::vector<std::string>{}) << c.fault;
    }
}

TEST(Scan, WhatIsNew)
{
    struct {
        const char* what;
        std::string lastread; // bytes of the lastread file; "-" for none
        std::vector<int> numbers;
        std::vector<int> reported;
    } cases[] = {
        {"lastread 7", board::ftsc_lastread_bytes(7), {5, 7, 8, 12}, {8, 12}},
        {"no lastread", "-", {0, 1}, {1}},
        {"a short lastread", std::string("\x05\x00\x07", 3), {0, 1}, {1}},
        {"the second word", std::string("\x05\x00\x07\x00", 4), {5, 6, 8}, {8}},
        {"lastread -1", std::string("\x00\x00\xFF\xFF", 4), {0, 1}, {0, 1}},
        {"a negative number", board::ftsc_lastread_bytes(0), {40000}, {}},
    };
    for (const auto& c : cases) {
        board_dir b;
        board::make_dirs(b / "a");
        board::write_file(b / "AREAS.BBS", "first\nC:\\A A\n");
        if (c.lastread != "-")
            board::write_file(b / "a/LASTREAD", c.lastread);
        for (int n : c.numbers)
            board::write_ftsc_message(b / "a", n, mail_to("john smith", "From " + std::to_string(n)));
        e2e::run_output r = b.run({"John", "Smith"});
        std::string expect;
        for (const std::string& name : e2e::listing_order(b / "a")) {
            for (int n : c.reported)
                if (name == std::to_string(n) + ".msg")
                    expect += console_line(static_cast<std::int16_t>(n), "From " + std::to_string(n), "Hi");
        }
        EXPECT_EQ(r.out, banner() + "<date>\n" + scanning_ftsc(b / "a") + expect + closing()) << c.what;
    }
}

TEST(Scan, TheExactLastreadNameWinsOverAnotherCase)
{
    struct {
        const char* what;
        bool dangling; // lastread is a link to nothing; else it holds 3
        std::vector<int> reported;
    } cases[] = {
        {"lastread 3 beside LASTREAD 7", false, {4, 8}},
        {"a dangling lastread beside LASTREAD 7", true, {2, 4, 8}},
    };
    for (const auto& c : cases) {
        board_dir b;
        board::make_dirs(b / "a");
        board::write_file(b / "AREAS.BBS", "first\nC:\\A A\n");
        board::write_file(b / "a/LASTREAD", board::ftsc_lastread_bytes(7));
        if (c.dangling)
            ASSERT_EQ(::symlink("nowhere", (b / "a/lastread").c_str()), 0);
        else
            board::write_file(b / "a/lastread", board::ftsc_lastread_bytes(3));
        for (int n : {2, 4, 8})
            board::write_ftsc_message(b / "a", n, mail_to("john smith"));
        std::string expect;
        for (const std::string& name : e2e::listing_order(b / "a"))
            for (int n : c.reported)
                if (name == std::to_string(n) + ".msg")
                    expect += console_line(n, "Sysop", "Hi");
        EXPECT_EQ(b.run({"John", "Smith"}).out, banner() + "<date>\n" + scanning_ftsc(b / "a") + expect + closing()) << c.what;
    }
}

TEST(Scan, ShortAndOddMessageFiles)
{
    board_dir b;
    board::make_dirs(b / "a");
    board::make_dirs(b / "a/9.msg"); // a directory is no message, nor a link to one,
    ::symlink("9.msg", (b / "a/10.msg").c_str());
    ::mkfifo((b / "a/11.msg").c_str(), 0666); // and a fifo stalls nothing
    board::write_file(b / "AREAS.BBS", "first\nC:\\A A\n");
    // 46 bytes: the sender and the start of the recipient, the rest NUL.
    board::write_file(b / "a/1.msg", std::string("Short\0", 6) + std::string(30, '\0') + "john smith");
    // Texts without a NUL within their fields end at the field.
    std::string full(36, 'F');
    full += "john smith" + std::string(26, 'x') + std::string(72, 'S');
    board::write_file(b / "a/2.msg", full);
    board::write_file(b / "a/3.msg", "");
    e2e::run_output r = b.run({"John", "Smith"});
    std::string one = console_line(1, "Short", "");
    std::string two = console_line(2, std::string(36, 'F'), std::string(72, 'S'));
    std::string expect;
    for (const std::string& name : e2e::listing_order(b / "a"))
        expect += name == "1.msg" ? one : name == "2.msg" ? two : "";
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning_ftsc(b / "a") + expect + closing());
}

// A listing that fails part way is no listing: the net area's, read for its
// highest number, ends the run with RW5 before anything is written.
TEST(Faults, ANetAreaListingThatFailsPartWay)
{
    board_dir b;
    board::make_dirs(b / "MSG/LOCAL");
    board::make_dirs(b / "MSG/NET");
    board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n");
    board::write_ftsc_message(b / "MSG/LOCAL", 12, mail_to("John Smith", "Ann Lee", "Re: hello"));
    // The scan's reads of its listing come first; the net area's second
    // entry is the one after them and the first of its own.
    const long scan_reads = b.count_calls({"John", "Smith"})["readdir"];
    ASSERT_GT(scan_reads, 0);
    const std::string fault = "DRUVO_FAULT=readdir:" + std::to_string(scan_reads + 2);
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"}, {fault}, e2e::faulty_binary());
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning_ftsc(b / "MSG/LOCAL") + console_line(12, "Ann Lee", "Re: hello") +
                         "\n\nError #RW5: fatal - Couldn't list net area\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(e2e::listing_order(b / "MSG/NET").size(), 2u); // "." and ".." alone
}

TEST(Report, ASummaryOfManyMatchesKeepsWholeLinesAndItsTrailer)
{
    board_dir b;
    board::make_dirs(b / "a");
    board::make_dirs(b / "net");
    board::write_file(b / "AREAS.BBS", "first\nC:\\A A\n");
    for (int n = 1; n <= 300; n++)
        board::write_ftsc_message(b / "a", n, mail_to("john smith", "Sender", std::string(60, 's')));
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\NET"});
    EXPECT_EQ(r.code, 10);
    std::string stored = board::read_file(b / "net/1.msg");
    EXPECT_LE(stored.size(), 190u + 16000u);
    std::string text = stored.substr(190);
    // 44 + 54 bytes of headers and 166 lines of 95 leave less than a line
    // before the room kept for the count and the trailer.
    const std::string count = " ... and 134 more messages\r";
    const std::string& trailer = support::summary_trailer;
    EXPECT_EQ(text.substr(text.size() - count.size() - trailer.size() - 1), count + trailer + std::string(1, '\0'));
    EXPECT_EQ(text.substr(text.size() - count.size() - trailer.size() - 62, 62), std::string(60, 's') + "\r" + count[0]);
}

} // namespace
