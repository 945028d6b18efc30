// The areas of a fidoconfig (/c) end to end: where the config is found, the
// lines of a config that cannot be used (each before any area is scanned,
// nothing written), the toss log of its ImportLog, and the Scanning lines
// of its areas.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"

namespace {

using e2e::banner;
using e2e::board_dir;
using e2e::closing;
using support::console_line;
using support::scanning_line;

// LOCAL (*.MSG) and ECHO (Squish) hold mail for John Smith; fido.cfg names
// them, with a netmail area NET (*.MSG) for the summary.
struct config_board : board_dir {
    config_board()
    {
        board::make_dirs(*this / "msg/local");
        board::make_dirs(*this / "msg/net");
        board::write_ftsc_lastread(*this / "msg/local", 0);
        board::write_ftsc_message(*this / "msg/local", 1, {"Ann Lee", "John Smith", "Hello", "", 0, "x\r"});
        board::write_squish_base(*this / "msg/echo", board::five_messages());
        board::write_file(*this / "msg/echo.sql", board::squish_lastread_bytes(0));
        write_config("");
    }
    // fido.cfg: the three areas, then more lines.
    void write_config(const std::string& more) const
    {
        board::write_file(*this / "fido.cfg", "NetmailArea NET " + *this / "msg/net" + " -b msg\n" +
                                                  "EchoArea LOCAL " + *this / "msg/local" + " -b msg\n" +
                                                  "EchoArea ECHO " + *this / "msg/echo" + " -b squish\n" + more);
    }
    std::string scans() const
    {
        return scanning_line("FTSC", e2e::resolved(*this / "msg/net")) +
               scanning_line("FTSC", e2e::resolved(*this / "msg/local")) + console_line(1, "Ann Lee", "Hello") +
               scanning_line("SQUISH", *this / "msg/echo") + console_line(2, "From 2", "Subject 2") +
               console_line(4, "From 4", "Subject 4");
    }
};

// Where the config comes from: the path of /c, else FIDOCONFIG; an empty
// FIDOCONFIG counts as none. AREAS.BBS is not opened.
TEST(Fidoconfig, TheFileOfTheSwitchElseFidoconfig)
{
    config_board b;
    const std::string whole = banner() + "<date>\n" + b.scans() + closing();
    EXPECT_EQ(b.run({"John", "Smith", "/c:" + b / "fido.cfg"}).out, whole);
    EXPECT_EQ(b.run({"John", "Smith", "/c"}, {"FIDOCONFIG=" + b / "fido.cfg"}).out, whole);
    EXPECT_EQ(b.run({"John", "Smith", "-C:"}, {"FIDOCONFIG=" + b / "fido.cfg"}).out, whole);
    // A DOS path, through the drive's mapping.
    EXPECT_EQ(b.run({"John", "Smith", "/c:C:\\FIDO.CFG"}).out, whole);
    struct stat st;
    if (::stat("/etc/fido/config", &st) != 0) {
        e2e::run_output r = b.run({"John", "Smith", "/c"}, {"FIDOCONFIG="});
        EXPECT_EQ(r.out, banner() + "<date>\nError #FC1: fatal - Could not open fidoconfig file /etc/fido/config\n");
        EXPECT_EQ(r.code, 1);
    }
}

// A config that cannot be used ends the run with its line before any area
// is scanned, and nothing is written; /f with no path wants an ImportLog.
TEST(Fidoconfig, LinesOfAConfigThatCannotBeUsed)
{
    struct {
        const char* what;
        std::string more;             // the config's lines after the areas
        std::vector<std::string> args; // after the names
        std::vector<std::string> env;
        std::string line;             // after the date line
    } cases[] = {
        {"no such config", "", {"/c:nowhere.cfg", "/n:C:\\MSG\\NET"}, {},
         "Error #FC1: fatal - Could not open fidoconfig file nowhere.cfg\n"},
        {"an include that is not there", "include missing.cfg\n", {"/c:fido.cfg", "/n:C:\\MSG\\NET"}, {},
         "Error #FC1: fatal - Could not open fidoconfig file missing.cfg\n"},
        {"a read that fails", "", {"/c:fido.cfg", "/n:C:\\MSG\\NET"}, {"DRUVO_FAULT=read:1:EIO"},
         "Error #FC2: fatal - Could not read fidoconfig file fido.cfg\n"},
        {"an endif without its if", "endif\n", {"/c:fido.cfg", "/n:C:\\MSG\\NET"}, {},
         "Error #FC3: fatal - Error in fidoconfig fido.cfg line 4\n"},
        {"an area without its path", "EchoArea LONELY\n", {"/c:fido.cfg", "/n:C:\\MSG\\NET"}, {},
         "Error #FC3: fatal - Error in fidoconfig fido.cfg line 4\n"},
        {"/f without a path, and no ImportLog", "", {"/c:fido.cfg", "/f", "/n:C:\\MSG\\NET"}, {},
         "Error #FC4: fatal - The fidoconfig names no ImportLog\n"},
    };
    for (const auto& c : cases) {
        config_board b;
        b.write_config(c.more);
        std::vector<std::string> args = {"John", "Smith"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::run_output r = b.run(args, c.env, e2e::faulty_binary());
        EXPECT_EQ(r.out, banner() + "<date>\n" + c.line) << c.what;
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(e2e::listing_order(b / "msg/net").size(), 2u) << c.what << ": nothing stored";
    }
}

// /f with no path takes the ImportLog's file: only the areas it names are
// scanned, whole tags in any case, and the summary names them alone.
TEST(Fidoconfig, TheTossLogOfItsImportLog)
{
    config_board b;
    b.write_config("ImportLog " + b / "import.log" + "\n");
    board::write_file(b / "import.log", "echo\n");
    e2e::run_output r = b.run({"John", "Smith", "/f:", "/c:fido.cfg", "/n:C:\\MSG\\NET"});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning_line("SQUISH", b / "msg/echo") +
                         console_line(2, "From 2", "Subject 2") + console_line(4, "From 4", "Subject 4") +
                         closing("Message stored in C:\\MSG\\NET\\1.msg\n"));
    const std::string stored = board::read_file(b / "msg/net/1.msg");
    EXPECT_EQ(stored.substr(190), support::whole_summary(support::section_header("ECHO\n") +
                                                         support::report_line(2, "From 2", "Subject 2") +
                                                         support::report_line(4, "From 4", "Subject 4")) +
                                      std::string(1, '\0'));
    // A path of /f wins over the ImportLog.
    board::write_file(b / "other.log", "LOCAL\n");
    r = b.run({"John", "Smith", "/f:other.log", "/c:fido.cfg"});
    EXPECT_EQ(r.out, banner() + "<date>\n" + scanning_line("FTSC", e2e::resolved(b / "msg/local")) +
                         console_line(1, "Ann Lee", "Hello") + closing());
}

// A command in backquotes is never run: the config's line that would make
// a file leaves none, and says so once.
TEST(Fidoconfig, ACommandInBackquotesIsNotRun)
{
    config_board b;
    b.write_config("set STAMP=`touch " + b / "ran" + "`\n");
    e2e::run_output r = b.run({"John", "Smith", "/c:fido.cfg"});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, banner() + "<date>\n" + b.scans() + closing() +
                         "<stderr>druvo: warning: fidoconfig fido.cfg line 4: a command in backquotes was not run\n");
    EXPECT_FALSE(board::file_exists(b / "ran"));
}

} // namespace
