// DRUVO end to end on a board with JAM areas: the area lines that name
// them, the scan's exact output, and the summary stored with /n!:.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "jam_board.h"
#include "jam_check.h"
#include "lock_holder.h"
#include "patch.h"

namespace {

using e2e::banner;
using e2e::closing;
using e2e::sorted_names;
using support::console_line;
using support::report_line;
using support::scanning_line;
using support::section_header;

const std::string no_lastread = "Could not open LASTREAD read file\n";
const std::string two_and_four = console_line(2, "From 2", "Subject 2") + console_line(4, "From 4", "Subject 4");
const std::string two_and_four_lines = report_line(2, "From 2", "Subject 2") + report_line(4, "From 4", "Subject 4");

const std::string text = support::whole_summary(section_header("JAMECHO\n") + two_and_four_lines +
                                                section_header("SQ\n") + two_and_four_lines);

void make_board(const e2e::board_dir& b, const std::string& areas)
{
    board::make_dirs(b / "MSG");
    board::write_file(b / "AREAS.BBS", areas);
    board::write_jam_base(b / "MSG/jamecho", board::five_jam_messages());
    board::write_squish_base(b / "MSG/sq", board::five_messages());
}

TEST(JamRun, AreaLinesAndTheSummary)
{
    e2e::board_dir b;
    // A '!' marks JAM; with a '$' as well it is Squish; a JAM base without
    // its header file is passed over.
    make_board(b, "first\n!C:\\MSG\\JAMECHO JAMECHO\n$!C:\\MSG\\SQ SQ\n!C:\\MSG\\NONE NONE\n");
    e2e::run_output r = b.run({"John", "Smith", "/n!:C:\\MSG\\NET"});
    EXPECT_EQ(r.code, 10);
    const std::string jam_lines = scanning_line("JAM", "C:\\MSG\\JAMECHO") + no_lastread + two_and_four;
    const std::string squish_lines = scanning_line("SQUISH", "C:\\MSG\\SQ") + no_lastread + two_and_four;
    EXPECT_EQ(r.out, banner() + "<date>\n" + jam_lines + squish_lines + closing("Message stored in C:\\MSG\\NET\n"));
    EXPECT_EQ(board::read_file(b / "MSG/NET.jdt"), text);
    EXPECT_EQ(board::read_file(b / "MSG/NET.jdx").size(), 8u);
    const std::size_t first_end = board::read_file(b / "MSG/NET.jhr").size();

    // The second run finds the same summary the base's last message, and
    // stores nothing.
    r = b.run({"John", "Smith", "/n!:C:\\MSG\\NET"});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, banner() + "<date>\n" + jam_lines + squish_lines +
                         closing("Nothing new since the last summary in C:\\MSG\\NET\n"));
    EXPECT_EQ(board::read_file(b / "MSG/NET.jdt"), text);
    EXPECT_EQ(board::read_file(b / "MSG/NET.jhr").size(), first_end);

    // With new mail the next run appends after the first.
    board::squish_base sq = board::five_messages();
    sq.messages.push_back({"From 6", "John Smith", "Subject 6", "text\r", 0});
    board::write_squish_base(b / "MSG/sq", sq);
    r = b.run({"John", "Smith", "/n!:C:\\MSG\\NET"});
    EXPECT_EQ(r.code, 10);
    const std::string six = support::whole_summary(section_header("JAMECHO\n") + two_and_four_lines +
                                                   section_header("SQ\n") + two_and_four_lines +
                                                   report_line(6, "From 6", "Subject 6"));
    EXPECT_EQ(board::read_file(b / "MSG/NET.jdt"), text + six);
    const std::string jdx = board::read_file(b / "MSG/NET.jdx");
    ASSERT_EQ(jdx.size(), 16u);
    EXPECT_EQ(support::get_u32(jdx, support::jam_entry_offset_at(1)), first_end);
}

// AREAS.BBS as fconf2areasbbs writes it, native paths with '$' before a
// Squish base, '!' before a JAM base and nothing before a *.MSG directory,
// beside a comment and a DOS line; the summary goes to a JAM net area named
// by a native path too. No drive is named, so no warning.
TEST(JamRun, NativeAreaLines)
{
    e2e::board_dir b;
    board::make_dirs(b / "msg/local");
    board::make_dirs(b / "msg/jam");
    board::write_jam_base(b / "msg/jam/echo", board::five_jam_messages());
    board::write_squish_base(b / "msg/linux", board::five_messages());
    board::write_ftsc_message(b / "msg/local", 1, {"Ann Lee", "John Smith", "Hello", "", 0, "x\r"});
    board::write_file(b / "AREAS.BBS", "; generated from the fidoconfig\n"
                                       "; /not/an/area NOTE\n" +
                                           ("$" + b / "msg/linux" + " LINUX 2:5020/1159\n") +
                                           ("!" + b / "msg/jam/echo" + " ECHO\n") + (b / "msg/local" + " LOCAL\n") +
                                           "!C:\\MSG\\JAM\\ECHO DOSECHO\n");
    const std::string net = b / "msg/jam/net";
    e2e::run_output r = b.run({"John", "Smith", "/n!:" + net});
    EXPECT_EQ(r.code, 10);
    // Native paths are shown as written; their tags are the first word.
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning_line("SQUISH", b / "msg/linux") + no_lastread +
                         two_and_four + scanning_line("JAM", b / "msg/jam/echo") + no_lastread +
                         two_and_four + scanning_line("FTSC", e2e::resolved(b / "msg/local")) +
                         console_line(1, "Ann Lee", "Hello") + scanning_line("JAM", "C:\\MSG\\JAM\\ECHO") +
                         no_lastread + two_and_four + closing("Message stored in " + net + "\n"));
    EXPECT_EQ(board::read_file(net + ".jdt"),
              support::whole_summary(section_header("LINUX\n") + two_and_four_lines +
                                     section_header("ECHO\n") + two_and_four_lines + section_header("LOCAL\n") +
                                     report_line(1, "Ann Lee", "Hello") + section_header("DOSECHO\n") +
                                     two_and_four_lines));
}

TEST(JamRun, AFatalWriterLineEndsTheRun)
{
    e2e::board_dir b;
    make_board(b, "first\n!C:\\MSG\\JAMECHO JAMECHO\n");
    board::write_file(b / "MSG/NET.jhr", "short");
    e2e::run_output r = b.run({"John", "Smith", "/n!:C:\\MSG\\NET"});
    EXPECT_EQ(r.code, 1);
    const std::string tail = "\n\nError #DW30: fatal - Damaged message base\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(board::read_file(b / "MSG/NET.jhr"), "short");
}

// A base whose lock another program holds, or a new base whose hidden
// header file another run holds: after the 5 seconds of the wait (which
// the twin's clock passes at once), DW31 and every file as it was. The
// wait tries the lock every 100 ms of that clock: 51 times.
TEST(JamRun, ALockHeldByAnotherProgram)
{
    for (bool new_base : {false, true}) {
        e2e::board_dir b;
        make_board(b, "first\n!C:\\MSG\\JAMECHO JAMECHO\n");
        if (new_base)
            board::write_file(b / "MSG/.NET.jhr.new", "");
        else
            board::write_jam_base(b / "MSG/NET", board::five_jam_messages());
        const auto before = support::jam_files_of(b / "MSG/NET");
        const std::vector<std::string> names = sorted_names(b / "MSG");
        support::lock_holder lock(b / (new_base ? "MSG/.NET.jhr.new" : "MSG/NET.jhr"));
        e2e::run_output r =
            b.run({"John", "Smith", "/n!:C:\\MSG\\NET"}, {"DRUVO_FAULT_STEP_NS=0"}, e2e::faulty_binary());
        const std::string tail = "\n\nError #DW31: fatal - Message base is locked by another program\n";
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail) << new_base;
        EXPECT_EQ(r.code, 1) << new_base;
        EXPECT_EQ(support::jam_files_of(b / "MSG/NET"), before) << new_base;
        EXPECT_EQ(sorted_names(b / "MSG"), names) << new_base;
        EXPECT_EQ(b.count_calls({"John", "Smith", "/n!:C:\\MSG\\NET"}, {"DRUVO_FAULT_STEP_NS=0"})["lock"], 51)
            << new_base;
    }
}

} // namespace
