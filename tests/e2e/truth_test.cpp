// DRUVO tells its user what went wrong and what it left out: a net area that
// cannot take the summary, its own summaries in a scanned net area, a summary
// too long for its message, the information switches, and the warnings on
// standard error. End to end: exact bytes and exit codes.
#include <gtest/gtest.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "ftsc_board.h"
#include "summary.h"

namespace {

using support::console_line;
using support::mail_to;
using support::report_line;
using support::section_header;
using e2e::banner;
using e2e::board_dir;
using e2e::closing;

const std::string& header = support::summary_header;
const std::string& trailer = support::summary_trailer;
const std::string rw7 = "Error #RW7: fatal - Could not enter net area\n";

// LOCAL holds mail for John Smith, among it a reply to a summary and a
// message of that subject from someone else; NET is an FTSC net area and
// SQNET a Squish net area, both areas of the list too.
struct net_board : board_dir {
    net_board()
    {
        board::make_dirs(*this / "msg/local");
        board::make_dirs(*this / "msg/net");
        board::write_file(*this / "AREAS.BBS", "first\n"
                                               "C:\\MSG\\LOCAL LOCAL\n"
                                               "C:\\MSG\\NET NET\n"
                                               "$C:\\MSG\\SQNET SQNET\n");
        board::write_ftsc_lastread(*this / "msg/local", 0);
        board::write_ftsc_lastread(*this / "msg/net", 0);
        board::write_file(*this / "msg/sqnet.sql", board::squish_lastread_bytes(0));
        board::write_ftsc_message(*this / "msg/local", 1, mail_to("John Smith", "DRUVO 2.02", "Re: Mail Received"));
        board::write_ftsc_message(*this / "msg/local", 2, mail_to("John Smith", "Sysop", "Mail Received"));
    }
    std::string scans(bool squish_net_there) const
    {
        std::string local;
        for (const std::string& name : e2e::listing_order(*this / "msg/local")) {
            if (name == "1.msg")
                local += console_line(1, "DRUVO 2.02", "Re: Mail Received");
            if (name == "2.msg")
                local += console_line(2, "Sysop", "Mail Received");
        }
        return support::scanning_ftsc(*this / "msg/local") + local + support::scanning_ftsc(*this / "msg/net") +
               (squish_net_there ? support::scanning_line("SQUISH", "C:\\MSG\\SQNET") : "");
    }
    std::string local_section() const
    {
        std::string lines;
        for (const std::string& name : e2e::listing_order(*this / "msg/local")) {
            if (name == "1.msg")
                lines += report_line(1, "DRUVO 2.02", "Re: Mail Received");
            if (name == "2.msg")
                lines += report_line(2, "Sysop", "Mail Received");
        }
        return section_header("LOCAL\n") + lines;
    }
};

std::string unusable(const std::string& net, const std::string& reason)
{
    return "druvo: warning: the net area " + net + " cannot be used: " + reason + "\n";
}

// A net area that cannot be entered is told at the start, on standard
// error; when a summary is due, the run ends with RW7.
TEST(Truth, ANetAreaThatCannotBeEnteredWhenTheSummaryIsDueIsAFatalError)
{
    struct {
        const char* what;
        std::vector<std::string> args;
        bool due; // a message for the user was found
        std::string err = "";
    } cases[] = {
        {"a misspelt net area", {"John", "Smith", "/n:C:\\MSG\\NOPE"}, true,
         "<stderr>" + unusable("C:\\MSG\\NOPE", "No such file or directory")},
        {"a switch split in two", {"John", "Smith", "/n", "C:\\MSG\\NET"}, true,
         "<stderr>druvo: warning: argument C:\\MSG\\NET is not understood and was ignored\n" +
             unusable("", "No such file or directory")},
        {"the empty path", {"John", "Smith", "/n:"}, true, "<stderr>" + unusable("", "No such file or directory")},
        {"a file, not a directory", {"John", "Smith", "/n:C:\\AREAS.BBS"}, true,
         "<stderr>" + unusable("C:\\AREAS.BBS", "Not a directory")},
        {"nothing found: nothing is due, and it is told at once", {"Nobody", "Here", "/n:C:\\MSG\\NOPE"}, false,
         "<stderr>" + unusable("C:\\MSG\\NOPE", "No such file or directory")},
    };
    for (const auto& c : cases) {
        net_board b;
        e2e::run_output r = b.run(c.args);
        std::string scans = b.scans(false);
        if (!c.due) {
            std::size_t at;
            while ((at = scans.find("Message #")) != std::string::npos)
                scans.erase(at, scans.find('\n', at) + 1 - at);
        }
        EXPECT_EQ(r.out, banner() + "<date>\n" + scans + (c.due ? "\n\n" + rw7 : closing()) + c.err) << c.what;
        EXPECT_EQ(r.code, c.due ? 1 : 10) << c.what;
        EXPECT_EQ(e2e::listing_order(b / "msg/net").size(), 3u) << c.what; // ., .. and lastread
        EXPECT_FALSE(board::file_exists(b / "msg/SQNET.sqd")) << c.what;
    }
}

// The scans pass over the summaries of earlier runs, also in a net area
// that is an area of the list; and a run with the same mail as the last
// stores no second summary.
TEST(Truth, NoSummaryReportsAnEarlierOne)
{
    const std::string same = "Nothing new since the last summary in ";
    struct {
        const char* what;
        const char* net_switch;
        std::vector<std::string> stored; // what each run says of its summary
    } cases[] = {
        {"an FTSC net area", "/n:C:\\MSG\\NET",
         {"Message stored in C:\\MSG\\NET\\1.msg", same + "C:\\MSG\\NET\\1.msg", same + "C:\\MSG\\NET\\1.msg"}},
        {"a Squish net area", "/n$:C:\\MSG\\SQNET",
         {"Message stored in C:\\MSG\\SQNET", same + "C:\\MSG\\SQNET", same + "C:\\MSG\\SQNET"}},
    };
    for (const auto& c : cases) {
        net_board b;
        const bool squish = c.net_switch[2] == '$';
        const std::string text = header + b.local_section() + trailer;
        for (std::size_t run = 0; run < c.stored.size(); run++) {
            e2e::run_output r = b.run({"John", "Smith", c.net_switch});
            // The base that the first run creates is scanned from the second on.
            EXPECT_EQ(r.out, banner() + "<date>\n" + b.scans(squish && run > 0) + closing(c.stored[run] + "\n"))
                << c.what << ", run " << run + 1;
            EXPECT_EQ(r.code, 10);
            if (run > 0) {
                EXPECT_FALSE(board::file_exists(b / "msg/net/2.msg")) << c.what;
                continue;
            }
            if (!squish) {
                board::ftsc_message m{"DRUVO 2.02", "john smith", "Mail Received", r.date, 9, text};
                EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), board::ftsc_message_bytes(m)) << c.what;
            } else {
                const std::string sqd = board::read_file(b / "msg/SQNET.sqd");
                const std::string frame = support::squish_summary_frame(0, text, r.date);
                ASSERT_GE(sqd.size(), frame.size());
                // The last frame's link back differs from run to run: compare
                // from its frame length on.
                EXPECT_EQ(sqd.substr(sqd.size() - frame.size() + 12), frame.substr(12))
                    << c.what << ", run " << run + 1;
            }
        }
    }
}

TEST(Truth, AFullSummarySaysHowManyMessagesItLeftOut)
{
    // 300 matches of 95-byte report lines in a Squish area, in index order:
    // the header (44 bytes), the section (54) and 166 lines fit beside the
    // room kept for the count line and the trailer.
    board_dir b;
    board::make_dirs(b / "msg/net");
    board::write_file(b / "AREAS.BBS", "first\n$C:\\MSG\\MANY MANY\n");
    board::squish_base base;
    for (int i = 0; i < 300; i++)
        base.messages.push_back({"Sender", "John Smith", std::string(60, 's'), "Hi\r", 0});
    board::write_squish_base(b / "msg/many", base);
    board::write_file(b / "msg/many.sql", board::squish_lastread_bytes(0));
    std::string text = header + section_header("MANY\n");
    for (int n = 1; n <= 166; n++)
        text += report_line(n, "Sender", std::string(60, 's'));
    // The room: 16,000 bytes less the NUL, the trailer and the longest count
    // line (34 bytes, for ten digits).
    const std::size_t room = 16000 - 1 - trailer.size() - 34;
    ASSERT_LE(text.size(), room);
    ASSERT_GT(text.size() + 95, room);
    // 300 - 166 = 134. This line takes 27 bytes, 7 fewer than the 34 kept, because the room is
    // reckoned for ten digits and not three.
    text += " ... and 134 more messages\r" + trailer;

    // Both runs use the same board. NET is not in AREAS.BBS, so the summary stored by the first
    // run is not scanned by the second, and both must find all 300 messages again.
    for (const char* net : {"/n:C:\\MSG\\NET", "/n$:C:\\MSG\\NET"}) {
        e2e::run_output r = b.run({"John", "Smith", net});
        EXPECT_EQ(r.code, 10) << net;
        // The limit applies to the stored summary only; the console still lists every match.
        std::string console;
        for (int n = 1; n <= 300; n++)
            console += console_line(n, "Sender", std::string(60, 's'));
        const std::string stored = net[2] == '$' ? "C:\\MSG\\NET" : "C:\\MSG\\NET\\1.msg";
        EXPECT_EQ(r.out, banner() + "<date>\n\nScanning SQUISH: C:\\MSG\\MANY\n" + console +
                             closing("Message stored in " + stored + "\n"))
            << net;
        if (net[2] == '$') {
            // In a newly made base the first frame starts at byte 256, and the comparison runs to
            // the end of the file, so nothing may follow the frame.
            EXPECT_EQ(board::read_file(b / "msg/NET.sqd").substr(256), support::squish_summary_frame(0, text, r.date));
        } else {
            board::ftsc_message m{"DRUVO 2.02", "john smith", "Mail Received", r.date, 9, text};
            EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), board::ftsc_message_bytes(m));
        }
    }
}

TEST(Truth, MessageStoredInJoinsANativePathWithASlash)
{
    struct {
        // The four cases pair each separator style with and without one at the end. The shown path
        // keeps the style it was given and never doubles the separator.
        std::string net; // after "/n:"; <board> stands for the board's directory
        std::string shown;
    } cases[] = {
        {"C:\\MSG\\NET", "C:\\MSG\\NET\\1.msg"},
        {"C:\\MSG\\NET\\", "C:\\MSG\\NET\\1.msg"},
        {"<board>/msg/net", "<board>/msg/net/1.msg"},
        {"<board>/msg/net/", "<board>/msg/net/1.msg"},
    };
    for (const auto& c : cases) {
        net_board b;
        auto board_path = [&](std::string s) {
            // Finding the marker at position 0 is a prefix test, so a DOS path is returned as it
            // is.
            if (s.rfind("<board>", 0) == 0)
                s.replace(0, 7, b.path());
            return s;
        };
        e2e::run_output r = b.run({"John", "Smith", "/n:" + board_path(c.net)});
        EXPECT_EQ(r.out, banner() + "<date>\n" + b.scans(false) + closing("Message stored in " + board_path(c.shown) + "\n"))
            << c.net;
        EXPECT_TRUE(board::file_exists(b / "msg/net/1.msg")) << c.net;
    }
}

bool is_ascii_text(const std::string& s)
{
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80 || (ch < ' ' && ch != '\n'))
            return false;
    return true;
}

TEST(Truth, TheInformationSwitchesAnswerAloneOnStandardOutput)
{
    const std::string usage = "DRUVO <first_name> <last_name> [/n[$|!]:path to net area] [/f:echotoss.log]\n";
    board_dir empty; // no AREAS.BBS: a run would end with exit code 3
    support::run_result version = support::run_program(e2e::druvo_binary(), {"--version"}, empty.path());
    EXPECT_EQ(version.out, "DRUVO 2.02\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.code, 0);

    for (const char* help : {"--help", "-h"}) {
        support::run_result r = support::run_program(e2e::druvo_binary(), {help}, empty.path());
        EXPECT_EQ(r.code, 0) << help;
        EXPECT_EQ(r.err, "") << help;
        EXPECT_EQ(r.out.substr(0, usage.size()), usage) << help;
        EXPECT_TRUE(is_ascii_text(r.out)) << help;
        EXPECT_EQ(r.out.back(), '\n') << help;
        for (const char* named : {"/n:", "/n$:", "/f:", "--help", "-h", "--version", "DRUVO_DRIVE_X", "DRUVO_CONSOLE",
                                  "DRUVO_CHARSET", "LC_ALL", "LC_CTYPE", "LANG", "10", "AREAS.BBS"})
            EXPECT_NE(r.out.find(named), std::string::npos) << help << " does not name " << named;
        std::size_t longest = 0;
        for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
            longest = std::max(longest, end - at);
        EXPECT_LE(longest, 79u) << help;
    }

    // Anything else is the command line of a run, as it always was.
    const std::string usage_lines = "Require Name to be scanned for as parameter\n\n" + usage;
    struct {
        std::vector<std::string> args;
        std::string out;
        int code;
    } runs[] = {
        {{"-H"}, banner() + usage_lines, 3},
        {{"--Version"}, banner() + usage_lines, 3},
        {{"-help"}, banner() + usage_lines, 3},
        {{"--help", "--version"}, banner() + "Cannot open AREAS.BBS file\n", 3},
        {{"John", "--help"}, banner() + "Cannot open AREAS.BBS file\n", 3},
    };
    for (const auto& c : runs) {
        support::run_result r = support::run_program(e2e::druvo_binary(), c.args, empty.path());
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(r.code, c.code) << c.args[0];
    }
}

// s with "<board>" standing for the board's directory.
std::string with_board(std::string s, const board_dir& b)
{
    for (std::size_t at; (at = s.find("<board>")) != std::string::npos;)
        s.replace(at, 7, b.path());
    return s;
}

std::string drive_warning(char x)
{
    return std::string("druvo: warning: drive ") + x + ": has no mapping (DRUVO_DRIVE_" + x + " is not set)\n";
}

const std::string no_area = "druvo: warning: no area of AREAS.BBS was found\n";

std::string ignored(const std::string& arg)
{
    return "druvo: warning: argument " + arg + " is not understood and was ignored\n";
}

std::string untossed(const std::string& entry)
{
    return "druvo: warning: no area carries the tag " + entry + " of the toss log\n";
}

// A row of the warnings' tables: the area list, the run, and what it prints
// on each stream.
struct warning_case {
    const char* what;
    std::string areas;            // AREAS.BBS after its first line
    std::vector<std::string> env; // <board> stands for the board's directory
    std::vector<std::string> args;
    std::string scans;            // standard output after the date line and before the closing
    std::string err;              // <board> as in env
};

// Runs a row on its board, made but for its area list, and checks both
// streams and the exit code.
void expect_warning_case(const warning_case& c, const board_dir& b, const std::string& binary,
                         std::vector<std::string> env)
{
    board::write_file(b / "AREAS.BBS", "first\n" + c.areas);
    for (const std::string& e : c.env)
        env.push_back(with_board(e, b));
    support::run_result r = support::run_program(binary, c.args, b.path(), env);
    EXPECT_EQ(e2e::marked(r.out), banner() + "<date>\n" + with_board(c.scans, b) + closing()) << c.what;
    EXPECT_EQ(r.err, with_board(c.err, b)) << c.what;
    EXPECT_EQ(r.code, 10) << c.what;
}

TEST(Truth, WarningsGoToStandardErrorAndStandardOutputKeepsItsBytes)
{
    const warning_case cases[] = {
        {"a clean run", "C:\\MSG\\A A\n", {"DRUVO_DRIVE_C=<board>"}, {"John", "Smith"},
         "\nScanning FTSC  : <board>/msg/a\n", ""},
        {"a run that finds no mail", "C:\\MSG\\A A\n\\MSG\\A A\nMSG\\A A\n", {"DRUVO_DRIVE_C=<board>"},
         {"Nobody", "Here"}, "\nScanning FTSC  : <board>/msg/a\n\nScanning FTSC  : <board>/msg/a\n\nScanning FTSC  : <board>/msg/a\n", ""},
        {"drive C unset, and so no area found", "C:\\MSG\\A A\nC:\\MSG\\B B\n", {}, {"John", "Smith"}, "",
         drive_warning('C') + no_area},
        {"set to the empty text", "C:\\MSG\\A A\n", {"DRUVO_DRIVE_C="}, {"John", "Smith"}, "",
         drive_warning('C') + no_area},
        {"once a letter, the net area's first, in upper case; only area lines count",
         "c:\\MSG\\A A\nD:\\MSG\\A A\nC:\\MSG\\A A\nF:X Y\n; G:\\MSG\\A A\n", {}, {"John", "Smith", "/n:e:\\NET"}, "",
         drive_warning('E') + unusable("e:\\NET", "No such file or directory") + drive_warning('C') +
             drive_warning('D') + no_area},
        {"an area that is found is enough", "C:\\MSG\\NONE NONE\nMSG\\A A\n", {}, {"John", "Smith"},
         "\nScanning FTSC  : <board>/msg/a\n", drive_warning('C')},
        {"areas the toss log passes over are not looked up; its entry that no area carries",
         "MSG\\NONE NONE\n", {}, {"John", "Smith", "/f:toss.log"}, "", untossed("TOSSED")},
        {"one that it names is", "MSG\\NONE NONE\nMSG\\GONE TOSSED\n", {}, {"John", "Smith", "/f:toss.log"}, "", no_area},
        {"the command line's in its order, the net area's drive where its switch stands", "C:\\MSG\\A A\n",
         {"DRUVO_DRIVE_C=<board>"}, {"John", "Smith", "Junior", "/n$:q:\\NET", "/n:C:\\OTHER", "/a:", "/a:Sysop", "/cx"},
         "\nScanning FTSC  : <board>/msg/a\n", ignored("Junior") + drive_warning('Q') + ignored("/n:C:\\OTHER") + ignored("/cx")},
        {"the net area's drive before the arguments after it", "C:\\MSG\\A A\n", {"DRUVO_DRIVE_C=<board>"},
         {"John", "Smith", "/n$:q:\\NET", "/f:toss.log", "/x"}, "", drive_warning('Q') + ignored("/x") + untossed("TOSSED")},
        {"the net area's drive even when no area is listed; and that none is", "", {}, {"John", "Smith", "/n$:Q:\\NET"},
         "", drive_warning('Q') + "druvo: warning: AREAS.BBS names no area\n"},
    };
    for (const warning_case& c : cases) {
        board_dir b;
        board::make_dirs(b / "msg/a");
        board::write_ftsc_lastread(b / "msg/a", 0);
        board::write_ftsc_message(b / "msg/a", 1, mail_to("Ann Lee"));
        board::write_file(b / "toss.log", "TOSSED\n");
        expect_warning_case(c, b, e2e::druvo_binary(), {});
    }
}

// Each warning on its cause, on standard error alone, beside the lines
// that standard output has for the same cause; the exit code stays 10.
// Permissions do not stop root, so the twin fails the calls.
TEST(Truth, EveryWarningOnItsCause)
{
    const std::string w = "druvo: warning: ";
    const std::string squish_scan = "\nScanning SQUISH: C:\\MSG\\SQ\nCould not open LASTREAD read file\n";
    const warning_case cases[] = {
        {"a clean run says nothing", "C:\\MSG\\A A\n", {}, {"John", "Smith"},
         "\nScanning FTSC  : <board>/msg/a\n" + console_line(1, "Ann Lee", "For John"), ""},
        {"an area list without areas", "; only a comment\n", {}, {"John", "Smith"}, "", w + "AREAS.BBS names no area\n"},
        {"a directory that cannot be entered", "C:\\MSG\\A A\n", {"DRUVO_FAULT_PATH=<board>/msg/a:EACCES"},
         {"John", "Smith"}, "", w + "cannot enter <board>/msg/a: Permission denied\n" + no_area},
        {"a message file that cannot be read", "C:\\MSG\\A A\n", {"DRUVO_FAULT_PATH=1.msg:EIO"}, {"John", "Smith"},
         "\nScanning FTSC  : <board>/msg/a\n", w + "cannot read <board>/msg/a/1.msg: Input/output error\n"},
        {"a lastread file that cannot be read", "C:\\MSG\\A A\n", {"DRUVO_FAULT_PATH=lastread:EACCES"}, {"John", "Smith"},
         "\nScanning FTSC  : <board>/msg/a\n" + console_line(1, "Ann Lee", "For John"),
         w + "cannot read <board>/msg/a/lastread: Permission denied\n"},
        {"a base's index that cannot be opened, and the scan's error", "$C:\\MSG\\SQ SQ\n",
         {"DRUVO_FAULT_PATH=<board>/msg/sq.sqi:EACCES"}, {"John", "Smith"},
         squish_scan + "Error #SL4: could not open index file\n",
         w + "cannot read <board>/msg/sq.sqi: Permission denied\n" + w + "the scan of C:\\MSG\\SQ ended with an error\n"},
        {"a net area that cannot be used, told at the start", "C:\\MSG\\A A\n", {}, {"Nobody", "Here", "/n:C:\\MSG\\NOPE"},
         "\nScanning FTSC  : <board>/msg/a\n", unusable("C:\\MSG\\NOPE", "No such file or directory")},
        {"a Squish net area in a directory that cannot be entered", "", {},
         {"Nobody", "Here", "/n$:C:\\MSG\\NONE\\NET"}, "",
         unusable("C:\\MSG\\NONE\\NET", "No such file or directory") + w + "AREAS.BBS names no area\n"},
        {"a fidoconfig's command in backquotes, an include of itself, an area that is not there", "", {},
         {"John", "Smith", "/c:fido.cfg"}, "",
         w + "fidoconfig fido.cfg line 1: a command in backquotes was not run\n" + w +
             "fidoconfig fido.cfg line 2: fido.cfg is already being read\n" + w + "no area of the fidoconfig was found\n"},
        {"a fidoconfig that names no area", "", {}, {"John", "Smith", "/c:empty.cfg"}, "",
         w + "the fidoconfig names no area\n"},
    };
    for (const warning_case& c : cases) {
        board_dir b;
        board::make_dirs(b / "msg/a");
        board::write_ftsc_lastread(b / "msg/a", 0);
        board::write_ftsc_message(b / "msg/a", 1, mail_to("John Smith", "Ann Lee", "For John"));
        board::write_squish_base(b / "msg/sq", board::five_messages());
        board::write_file(b / "fido.cfg", "set NOW=`date`\ninclude fido.cfg\nEchoArea GONE /gone/echo -b msg\n");
        board::write_file(b / "empty.cfg", "EchoArea PASS passthrough\n");
        expect_warning_case(c, b, e2e::faulty_binary(), {"DRUVO_DRIVE_C=" + b.path()});
    }
}

} // namespace
