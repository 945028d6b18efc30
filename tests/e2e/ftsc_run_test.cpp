// DRUVO end to end on FTSC boards: the exact console bytes, the exit code and
// the stored summary file.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"

namespace {

using support::console_line;
using support::report_line;
using support::section_header;
using e2e::banner;
using e2e::board_dir;
using e2e::closing;

const std::string usage_lines = "Require Name to be scanned for as parameter\n\n"
                                "DRUVO <first_name> <last_name> [/n[$]:path to net area] [/f:echotoss.log]\n";

std::string scanning(const std::string& dir)
{
    return "\nScanning FTSC  : " + dir + "\n";
}

const std::string header = "You have received the following messages:\r\r";
const std::string trailer = "\r Thats all folks!\r\r";

std::string summary_file(const std::string& text, const std::string& date, const std::string& to = "john smith")
{
    board::ftsc_message m{"DRUVO 2.02", to, "Mail Received", date, 9, text};
    return board::ftsc_message_bytes(m);
}

board::ftsc_message to(const std::string& name, const std::string& from = "Sysop",
                       const std::string& subject = "Hi")
{
    board::ftsc_message m;
    m.to = name;
    m.from = from;
    m.subject = subject;
    return m;
}

// A board with two areas that hold mail for John Smith, and an empty net area.
struct two_area_board : board_dir {
    two_area_board()
    {
        board::make_dirs(*this / "msg/local");
        board::make_dirs(*this / "msg/echo");
        board::make_dirs(*this / "msg/net");
        board::write_file(*this / "AREAS.BBS", "; the first line is never an area\r\n"
                                               "C:\\MSG\\LOCAL LOCAL\r\n"
                                               "C:\\MSG\\ECHO ECHO ; more\r\n"
                                               "C:\\MSG\\NET NET\r\n");
        board::write_ftsc_lastread(*this / "msg/local", 7);
        board::write_ftsc_message(*this / "msg/local", 5, to("John Smith")); // old
        board::write_ftsc_message(*this / "msg/local", 7, to("John Smith")); // old: equal
        board::write_ftsc_message(*this / "msg/local", 8, to("Ann Lee"));
        board::write_ftsc_message(*this / "msg/local", 12, to("SMITH, JOHN", "Ann Lee", "Re: hello"));
        board::write_ftsc_message(*this / "msg/echo", 3, to("john smithers", "Bob", "Modems"));
    }
};

TEST(Run, UsageWithoutTwoNames)
{
    board_dir b;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"John"}}) {
        e2e::run_output r = b.run(args);
        EXPECT_EQ(r.out, banner() + usage_lines);
        EXPECT_EQ(r.code, 3);
    }
}

TEST(Run, NoAreaList)
{
    board_dir b;
    EXPECT_EQ(b.run({"John", "Smith"}).out, banner() + "Cannot open AREAS.BBS file\n");
    board::make_dirs(b / "AREAS.BBS"); // a directory is no file
    e2e::run_output r = b.run({"John", "Smith"});
    EXPECT_EQ(r.out, banner() + "Cannot open AREAS.BBS file\n");
    EXPECT_EQ(r.code, 3);
}

TEST(Run, EmptyAreaListsEndNormally)
{
    for (const char* list : {"", "C:\\ONLY\\FIRST LINE\n", "\x1A"}) {
        board_dir b;
        board::write_file(b / "areas.bbs", list); // found in any case
        e2e::run_output r = b.run({"John", "Smith"});
        EXPECT_EQ(r.out, banner() + "<date>\n" + closing()) << list;
        EXPECT_EQ(r.code, 10);
    }
}

// What a run on the two-area board prints when it stores its summary, and
// the text it stores.
std::string stored_output(const two_area_board& b)
{
    return banner() + "<date>\n" + scanning(b / "msg/local") + console_line(12, "Ann Lee", "Re: hello") +
           scanning(b / "msg/echo") + console_line(3, "Bob", "Modems") + scanning(b / "msg/net") +
           closing("Message stored in C:\\MSG\\NET\\1.msg\n");
}

std::string stored_text()
{
    return header + section_header("LOCAL\n") + report_line(12, "Ann Lee", "Re: hello") + section_header("ECHO ; more\n") +
           report_line(3, "Bob", "Modems") + trailer;
}

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const std::string& n : e2e::listing_order(dir))
        if (n != "." && n != "..")
            names.insert(n);
    return names;
}

TEST(Run, ScansNewMailAndStoresTheSummary)
{
    two_area_board b;
    e2e::run_output r = b.run({"John", "SMITH", "/n:C:\\MSG\\NET"});
    EXPECT_EQ(r.out, stored_output(b));
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), summary_file(stored_text(), r.date));
    EXPECT_EQ(names_in(b / "msg/net"), std::set<std::string>{"1.msg"});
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
        std::set<std::string> after;
    } cases[] = {
        {"a crashed run's work file", {}, {left, ".other"}, {"1.msg", ".other"}},
        {"a work file that a run holds", {"DRUVO_FAULT_LOCKED=1"}, {left}, {"1.msg", left}},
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
        EXPECT_EQ(names_in(b / "msg/net"), c.after) << c.what;
    }
}

std::string ignored(const std::string& arg)
{
    return "druvo: warning: argument " + arg + " is not understood and was ignored\n";
}

TEST(Run, SwitchesInEitherOrderAndTheFirstOfAKindWins)
{
    struct {
        std::vector<std::string> args;
        std::string warnings; // on standard error
    } same[] = {
        {{"John", "Smith", "/n:C:\\MSG\\NET"}, ""},
        {{"John", "Smith", "/f:TOSS.LOG", "/n:C:\\MSG\\NET"}, ""},
        {{"John", "Smith", "-N:C:\\MSG\\NET\\", "/F:TOSS.LOG"}, ""},
        {{"John", "Smith", "/n:C:\\MSG\\NET", "/n:C:\\MSG\\ECHO"}, ignored("/n:C:\\MSG\\ECHO")},
        {{"John", "Smith", "/n:C:\\MSG\\NET", "/x:ignored", "/f:position5"},
         ignored("/x:ignored") + ignored("/f:position5")},
        // Neither an alias nor the fidoconfig takes a position.
        {{"John", "Smith", "/a:Sysop", "/c", "/n:C:\\MSG\\NET", "/f:TOSS.LOG"}, ""},
    };
    std::string first;
    for (const auto& c : same) {
        const std::string& what = c.args[2];
        two_area_board b;
        board::write_file(b / "TOSS.LOG", "LOCAL\nECHO\nNET\n");
        e2e::run_output r = b.run(c.args);
        EXPECT_EQ(r.code, 10);
        std::string out = r.out;
        std::size_t at;
        while ((at = out.find(b.path())) != std::string::npos)
            out.replace(at, b.path().size(), "<board>");
        const std::string warned = c.warnings.empty() ? "" : "<stderr>" + c.warnings;
        ASSERT_GE(out.size(), warned.size()) << what;
        EXPECT_EQ(out.substr(out.size() - warned.size()), warned) << what;
        out.resize(out.size() - warned.size());
        if (first.empty())
            first = out;
        EXPECT_EQ(out, first) << what;
        EXPECT_TRUE(board::file_exists(b / "msg/net/1.msg")) << what;
        EXPECT_FALSE(board::file_exists(b / "msg/echo/4.msg")) << what;
    }
}

TEST(Run, NoSummaryWithoutANetAreaOrWithoutAMatch)
{
    two_area_board b;
    e2e::run_output r = b.run({"John", "Smith", "Junior"}); // a third word is a switch, ignored
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out.find("Message stored"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.find("<stderr>")), "<stderr>" + ignored("Junior"));
    e2e::run_output nobody = b.run({"Nobody", "Here", "/n:C:\\MSG\\NET"});
    EXPECT_EQ(nobody.out, banner() + "<date>\n" + scanning(b / "msg/local") + scanning(b / "msg/echo") +
                              scanning(b / "msg/net") + closing());
    EXPECT_EQ(e2e::listing_order(b / "msg/net").size(), 2u); // . and .. alone
}

TEST(Run, NextNumberAfterTheHighest)
{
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
        for (const std::string& n : c.names)
            EXPECT_EQ(board::read_file(b / ("msg/net/" + n)), "old");
    }
}

TEST(Run, WriterErrors)
{
    const std::string scans = "<scans>";
    struct {
        const char* what;
        std::string in_net;   // made in the net area before the run
        std::string expect;   // after the scans
    } cases[] = {
        {"a directory of the new name", "1.msg/", "Message stored in C:\\MSG\\NET\\1.msg\n"
                                                  "Error #RW2: fatal - Couldn't open netmail message\n"},
        {"a dangling link of the new name", "1.msg@", "Message stored in C:\\MSG\\NET\\1.msg\n"
                                                      "Error #RW2: fatal - Couldn't open netmail message\n"},
        {"no number left", "32767.msg", "Error #RW3: fatal - No message number left in net area\n"},
    };
    for (const auto& c : cases) {
        two_area_board b;
        std::string name = c.in_net.substr(0, c.in_net.size() - (c.in_net.back() == '/' || c.in_net.back() == '@'));
        if (c.in_net.back() == '/')
            board::make_dirs(b / ("msg/net/" + name));
        else if (c.in_net.back() == '@')
            ASSERT_EQ(::symlink("nowhere", (b / ("msg/net/" + name)).c_str()), 0);
        else
            board::write_file(b / ("msg/net/" + name), "old");
        e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"});
        std::string tail = "\n\n" + c.expect;
        ASSERT_GE(r.out.size(), tail.size()) << c.what;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what;
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_FALSE(board::file_exists(b / "nowhere")) << c.what;
    }
}

TEST(Run, DuplicateMadeByAnotherProgramBetweenListingAndCheck)
{
    two_area_board b;
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"}, {"DRUVO_FAULT_TOUCH=" + b / "msg/net/1.msg"},
                              e2e::faulty_binary());
    std::string tail = "\n\nC:\\MSG\\NET\\1.msg\nError #RW1: fatal - Duplicate found\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), ""); // the other program's file stays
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
        {"link:1:EEXIST", rw2}, // another program made 1.msg after the check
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
        EXPECT_EQ(names_in(b / "msg/net"), std::set<std::string>{}) << c.fault;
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
            board::write_ftsc_message(b / "a", n, to("john smith", "From " + std::to_string(n)));
        e2e::run_output r = b.run({"John", "Smith"});
        std::string expect;
        for (const std::string& name : e2e::listing_order(b / "a")) {
            for (int n : c.reported)
                if (name == std::to_string(n) + ".msg")
                    expect += console_line(static_cast<std::int16_t>(n), "From " + std::to_string(n), "Hi");
        }
        EXPECT_EQ(r.out, banner() + "<date>\n" + scanning(b / "a") + expect + closing()) << c.what;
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
            board::write_ftsc_message(b / "a", n, to("john smith"));
        std::string expect;
        for (const std::string& name : e2e::listing_order(b / "a"))
            for (int n : c.reported)
                if (name == std::to_string(n) + ".msg")
                    expect += console_line(n, "Sysop", "Hi");
        EXPECT_EQ(b.run({"John", "Smith"}).out, banner() + "<date>\n" + scanning(b / "a") + expect + closing()) << c.what;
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
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning(b / "a") + expect + closing());
}

TEST(AreaList, LinesThatAreAndAreNotScanned)
{
    board_dir b;
    board::make_dirs(b / "a");
    board::write_file(b / "AREAS.BBS", "C:\\A FIRST_LINE_IS_SKIPPED\n"
                                       "; C:\\A COMMENT\n"
                                       "\n"
                                       "C:\\A\n"                     // no tag: the path holds the newline
                                       "C:\\NOWHERE GONE\n"         // no such directory: not a word
                                       "$C:\\NOSQUISH GONE\n"       // no such base: not a word
                                       + std::string(80, ' ') + "C:\\A SPLIT\n" // the second piece is an area line
                                       "C:\\A LAST");               // the last line without newline
    board::write_ftsc_message(b / "a", 1, to("john smith"));
    e2e::run_output r = b.run({"John", "Smith"});
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning(b / "a") + console_line(1, "Sysop", "Hi") + closing());
}

TEST(Toss, OnlyTheAreasTheLogNames)
{
    two_area_board b;
    board::write_file(b / "toss.log", "echo\r\n" + std::string(76, 'Z') + "\nLAST");
    e2e::run_output r = b.run({"John", "Smith", "/f:C:\\TOSS.LOG"});
    EXPECT_EQ(r.out, banner() + "<date>\nOVERUN\n" + scanning(b / "msg/echo") + console_line(3, "Bob", "Modems") +
                         closing() + "<stderr>druvo: warning: no area carries the tag " + std::string(76, 'Z') +
                         " of the toss log\n");
    EXPECT_EQ(r.code, 10);
}

TEST(Toss, AnEmptyLogScansNothing)
{
    two_area_board b;
    board::write_file(b / "toss.log", "\nAB\n");
    e2e::run_output r = b.run({"John", "Smith", "/f:toss.log", "/n:C:\\MSG\\NET"});
    EXPECT_EQ(r.out, banner() + "<date>\n" + closing());
    EXPECT_EQ(r.code, 10);
}

TEST(Toss, AMissingLogEndsTheRun)
{
    two_area_board b;
    board::make_dirs(b / "dir.log");
    for (const char* log : {"/f:none.log", "/f:dir.log", "/f:", "/f"}) {
        e2e::run_output r = b.run({"John", "Smith", log});
        EXPECT_EQ(r.out, banner() + "<date>\n \nCould not find echotoss log file\n"
                                    "DRUVO assumes that no mail has been TOSSED\n") << log;
        EXPECT_EQ(r.code, 1);
    }
}

TEST(Faults, AFailedReadOfTheListsIsNoEndOfFile)
{
    two_area_board b;
    board::write_file(b / "toss.log", "LOCAL\n");
    // The first read is AREAS.BBS's; with the toss log, its read comes second.
    e2e::run_output list = b.run({"John", "Smith"}, {"DRUVO_FAULT=read:1"}, e2e::faulty_binary());
    EXPECT_EQ(list.out, banner() + "Error #AR1: fatal - Could not read AREAS.BBS file\n");
    EXPECT_EQ(list.code, 1);
    e2e::run_output log = b.run({"John", "Smith", "/f:toss.log"}, {"DRUVO_FAULT=read:2"}, e2e::faulty_binary());
    EXPECT_EQ(log.out, banner() + "<date>\nError #TL1: fatal - Could not read echotoss log file\n");
    EXPECT_EQ(log.code, 1);
}

// A listing that fails part way is no listing: the net area's, read for its
// highest number, ends the run with RW5 before anything is written.
TEST(Faults, ANetAreaListingThatFailsPartWay)
{
    board_dir b;
    board::make_dirs(b / "MSG/LOCAL");
    board::make_dirs(b / "MSG/NET");
    board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n");
    board::write_ftsc_message(b / "MSG/LOCAL", 12, to("John Smith", "Ann Lee", "Re: hello"));
    // The scan's reads of its listing come first; the net area's second
    // entry is the one after them and the first of its own.
    const long scan_reads = b.count_calls({"John", "Smith"})["readdir"];
    ASSERT_GT(scan_reads, 0);
    const std::string fault = "DRUVO_FAULT=readdir:" + std::to_string(scan_reads + 2);
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"}, {fault}, e2e::faulty_binary());
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning(b / "MSG/LOCAL") + console_line(12, "Ann Lee", "Re: hello") +
                         "\n\nError #RW5: fatal - Couldn't list net area\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(e2e::listing_order(b / "MSG/NET").size(), 2u); // "." and ".." alone
}

TEST(Clock, TheDateLineInLocalTimeAndTheTimeTakenInTicks)
{
    struct {
        const char* tz;
        const char* now;  // seconds since 1970
        const char* step; // ns between the two looks at the clock
        const char* date;
        int seconds;
    } cases[] = {
        {"TZ=UTC", "1734778800", "5000000000", "21 Dec 24  11:00:00", 5},       // 91 ticks
        {"TZ=UTC", "1109588829", "99000000000", "28 Feb 05  11:07:09", 100},    // 1801 ticks
        {"TZ=Asia/Tokyo", "1734778800", "0", "21 Dec 24  20:00:00", 0},
        {"TZ=UTC", "946684799", "989010990", "31 Dec 99  23:59:59", 1},         // 18 ticks
    };
    for (const auto& c : cases) {
        board_dir b;
        board::write_file(b / "AREAS.BBS", "");
        e2e::run_output r = b.run({"John", "Smith"},
                                  {c.tz, std::string("DRUVO_FAULT_NOW=") + c.now, std::string("DRUVO_FAULT_STEP_NS=") + c.step},
                                  e2e::faulty_binary());
        EXPECT_EQ(r.date, c.date) << c.now;
        EXPECT_EQ(r.seconds, std::to_string(c.seconds)) << c.now;
        EXPECT_EQ(r.out.substr(r.out.find("Time")), "Time taken for DRUVO to execute is <n> seconds \n\n") << c.now;
    }
}

TEST(Report, ASummaryOfManyMatchesKeepsWholeLinesAndItsTrailer)
{
    board_dir b;
    board::make_dirs(b / "a");
    board::make_dirs(b / "net");
    board::write_file(b / "AREAS.BBS", "first\nC:\\A A\n");
    for (int n = 1; n <= 300; n++)
        board::write_ftsc_message(b / "a", n, to("john smith", "Sender", std::string(60, 's')));
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\NET"});
    EXPECT_EQ(r.code, 10);
    std::string stored = board::read_file(b / "net/1.msg");
    EXPECT_LE(stored.size(), 190u + 16000u);
    std::string text = stored.substr(190);
    // 44 + 54 bytes of headers and 166 lines of 95 leave less than a line
    // before the room kept for the count and the trailer.
    const std::string count = " ... and 134 more messages\r";
    EXPECT_EQ(text.substr(text.size() - count.size() - trailer.size() - 1), count + trailer + std::string(1, '\0'));
    EXPECT_EQ(text.substr(text.size() - count.size() - trailer.size() - 62, 62), std::string(60, 's') + "\r" + count[0]);
}

} // namespace
