// The driver end to end: the arguments and switches, the area list and the
// toss log it reads, the summary it asks for or not, and the date line and
// the time taken from its clock. Exact console bytes and exit codes.
#include <gtest/gtest.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "ftsc_board.h"

namespace {

using e2e::banner;
using e2e::board_dir;
using e2e::closing;
using support::console_line;
using support::mail_to;
using support::scanning_ftsc;
using support::two_area_board;

const std::string usage_lines = "Require Name to be scanned for as parameter\n\n"
                                "DRUVO <first_name> <last_name> [/n[$|!]:path to net area] [/f:echotoss.log]\n";

// The board is empty, without even an AREAS.BBS, so the usage text also shows that the names are
// checked before the area list is opened. A missing list gives exit code 3 as well; only the text
// tells the two endings apart.
TEST(Driver, UsageWithoutTwoNames)
{
    board_dir b;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"John"}}) {
        e2e::run_output r = b.run(args);
        EXPECT_EQ(r.out, banner() + usage_lines);
        EXPECT_EQ(r.code, 3);
    }
}

// The message follows the banner directly: the list is opened before the date line is printed. A
// missing toss log, by contrast, is reported after the date line and with exit code 1.
TEST(Driver, NoAreaList)
{
    board_dir b;
    EXPECT_EQ(b.run({"John", "Smith"}).out, banner() + "Cannot open AREAS.BBS file\n");
    board::make_dirs(b / "AREAS.BBS"); // a directory is no file
    e2e::run_output r = b.run({"John", "Smith"});
    EXPECT_EQ(r.out, banner() + "Cannot open AREAS.BBS file\n");
    EXPECT_EQ(r.code, 3);
}

// An area list that names no area ends normally, and says so on standard
// error.
TEST(Driver, EmptyAreaListsEndNormally)
{
    // The second list has the form of a path and a tag, but it is the first line and so is
    // skipped. The third holds just the DOS end-of-file character.
    for (const char* list : {"", "C:\\ONLY\\FIRST LINE\n", "\x1A"}) {
        board_dir b;
        board::write_file(b / "areas.bbs", list); // found in any case
        e2e::run_output r = b.run({"John", "Smith"});
        // The run's output has standard error appended behind a <stderr> mark, and the date and
        // the seconds replaced by placeholders, so the whole of it can be compared exactly.
        EXPECT_EQ(r.out, banner() + "<date>\n" + closing() + "<stderr>druvo: warning: AREAS.BBS names no area\n")
            << list;
        EXPECT_EQ(r.code, 10);
    }
}

std::string ignored(const std::string& arg)
{
    return "druvo: warning: argument " + arg + " is not understood and was ignored\n";
}

// Each row must print what the first row prints, apart from its warnings. In the fifth row
// /x:ignored uses up the second place after the names, so /f:position5 comes too late. Were it
// obeyed, the run would end with code 1, since no such log exists. In the last row /a and /c use
// no place, and /f still counts as sixth argument.
TEST(Driver, SwitchesInEitherOrderAndTheFirstOfAKindWins)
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
        {{"John", "Smith", "/a:Sysop", "/c:areas.cfg", "/n:C:\\MSG\\NET", "/f:TOSS.LOG"}, ""},
    };
    std::string first;
    for (const auto& c : same) {
        const std::string& what = c.args[2];
        two_area_board b;
        // The log names all three areas of the board and areas.cfg lists the same three, so
        // neither a toss log nor a fidoconfig may change what is scanned.
        board::write_file(b / "TOSS.LOG", "LOCAL\nECHO\nNET\n");
        board::write_file(b / "areas.cfg", "EchoArea LOCAL C:\\MSG\\LOCAL -b msg\nEchoArea ECHO C:\\MSG\\ECHO -b msg\n"
                                           "NetmailArea NET C:\\MSG\\NET -b msg\n");
        e2e::run_output r = b.run(c.args);
        EXPECT_EQ(r.code, 10);
        std::string out = r.out;
        std::size_t at;
        // Every row has a board in a directory of its own, so its path must go before outputs can
        // be compared. The search restarts at the front each time and ends because the replacement
        // does not contain the path.
        while ((at = out.find(b.path())) != std::string::npos)
            out.replace(at, b.path().size(), "<board>");
        // The expected warnings are checked at the end of the output and then cut off. In a row
        // that expects none, a stray warning stays in the text and breaks the comparison with the
        // first row.
        const std::string warned = c.warnings.empty() ? "" : "<stderr>" + c.warnings;
        // Without this check an output shorter than the warnings would make the unsigned
        // subtraction below wrap around.
        ASSERT_GE(out.size(), warned.size()) << what;
        EXPECT_EQ(out.substr(out.size() - warned.size()), warned) << what;
        out.resize(out.size() - warned.size());
        if (first.empty())
            first = out;
        EXPECT_EQ(out, first) << what;
        EXPECT_TRUE(board::file_exists(b / "msg/net/1.msg")) << what;
        // ECHO already holds message 3, so a summary sent there by the second /n of the fourth row
        // would take the next number, 4.
        EXPECT_FALSE(board::file_exists(b / "msg/echo/4.msg")) << what;
    }
}

// Both halves of the condition are tried: the first run finds mail but has no /n, the second has
// /n but finds nothing for its user.
TEST(Driver, NoSummaryWithoutANetAreaOrWithoutAMatch)
{
    two_area_board b;
    e2e::run_output r = b.run({"John", "Smith", "Junior"}); // a third word is a switch, ignored
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out.find("Message stored"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.find("<stderr>")), "<stderr>" + ignored("Junior"));
    e2e::run_output nobody = b.run({"Nobody", "Here", "/n:C:\\MSG\\NET"});
    EXPECT_EQ(nobody.out, banner() + "<date>\n" + scanning_ftsc(b / "msg/local") + scanning_ftsc(b / "msg/echo") +
                              scanning_ftsc(b / "msg/net") + closing());
    EXPECT_EQ(e2e::listing_order(b / "msg/net").size(), 2u); // . and .. alone
}

// Five of the lines mention C:\A, yet one scan of it is expected. A further scan would print its
// Scanning line again, so the exact comparison also shows that the other four start none.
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
    // The directory has no lastread file, and message 1 then counts as new.
    board::write_ftsc_message(b / "a", 1, mail_to("john smith"));
    e2e::run_output r = b.run({"John", "Smith"});
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning_ftsc(b / "a") + console_line(1, "Sysop", "Hi") + closing());
}

// The tag echo matches ECHO despite its case and the CR before the newline. The tag of 76
// characters prints OVERUN ahead of the scans, yet the warning shows it whole. LAST, which has no
// newline, gets neither a scan nor a warning. LOCAL is left out although it holds mail for the
// user.
TEST(Toss, OnlyTheAreasTheLogNames)
{
    two_area_board b;
    board::write_file(b / "toss.log", "echo\r\n" + std::string(76, 'Z') + "\nLAST");
    e2e::run_output r = b.run({"John", "Smith", "/f:C:\\TOSS.LOG"});
    EXPECT_EQ(r.out, banner() + "<date>\nOVERUN\n" + scanning_ftsc(b / "msg/echo") + console_line(3, "Bob", "Modems") +
                         closing() + "<stderr>druvo: warning: no area carries the tag " + std::string(76, 'Z') +
                         " of the toss log\n");
    EXPECT_EQ(r.code, 10);
}

// Neither the blank line nor the two-letter tag AB leads to a scan or a warning. The run still
// ends normally with code 10, and with no match /n stores nothing.
TEST(Toss, AnEmptyLogScansNothing)
{
    two_area_board b;
    board::write_file(b / "toss.log", "\nAB\n");
    e2e::run_output r = b.run({"John", "Smith", "/f:toss.log", "/n:C:\\MSG\\NET"});
    EXPECT_EQ(r.out, banner() + "<date>\n" + closing());
    EXPECT_EQ(r.code, 10);
}

// A directory, an empty path and a bare /f are all treated like a file that is not there. No
// fidoconfig is given here that could supply a log for the last two.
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

// Taken for an end of file, a failed read would look like an empty list or an empty log, and the
// run would end with code 10 as if there were no mail. The first error comes before the date line
// and the second after it, as the two files are read on either side of it.
TEST(Driver, AFailedReadOfTheListsIsNoEndOfFile)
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

// The expected seconds fit whole ticks at 18.2 a second, divided by 18 and rounded down. So 99 s
// make 1801 ticks and print as 100, and 5 s make 91 ticks and print as 5. The last step is the
// shortest in whole nanoseconds that reaches 18 ticks; one less would give 17 ticks and 0 seconds.
TEST(Clock, TheDateLineInLocalTimeAndTheTimeTakenInTicks)
{
    struct {
        const char* tz;
        const char* now;  // seconds since 1970
        const char* step; // ns between the two looks at the clock
        // This is the date at the first look at the clock: in the second row the clock then moves
        // on by 99 s, but 11:07:09 stands. The same instant appears under UTC and Tokyo, nine
        // hours apart.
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
        // An empty list leaves nothing to scan but brings the warning that the last check expects.
        board::write_file(b / "AREAS.BBS", "");
        e2e::run_output r = b.run({"John", "Smith"},
                                  {c.tz, std::string("DRUVO_FAULT_NOW=") + c.now, std::string("DRUVO_FAULT_STEP_NS=") + c.step},
                                  e2e::faulty_binary());
        EXPECT_EQ(r.date, c.date) << c.now;
        EXPECT_EQ(r.seconds, std::to_string(c.seconds)) << c.now;
        EXPECT_EQ(r.out.substr(r.out.find("Time")), "Time taken for DRUVO to execute is <n> seconds \n\n"
                                                    "<stderr>druvo: warning: AREAS.BBS names no area\n")
            << c.now;
    }
}

} // namespace
