// DRUVO end to end on the lookups of paths: the current drive of a rooted
// path found through links and dots, and lookups that fail or meet a
// hidden name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "report/report.h"

namespace {

using e2e::banner;
using e2e::closing;
using support::console_line;

// Of the base's five messages, numbers 2 and 4 are to John Smith. The heading repeats the path as
// AREAS.BBS spells it, so the first test, whose lines have no drive letter, builds its own text.
const std::string squish_matches = "\nScanning SQUISH: C:\\MSG\\ECHO1\n" + console_line(2, "From 2", "Subject 2") +
                                   console_line(4, "From 4", "Subject 4");

// A board with the Squish base ECHO1 (two messages to John Smith) and the
// FTSC area LOCAL (one), its files in lower case; area lines as given.
struct lookup_board : e2e::board_dir {
    // An area written here is scanned only if a line in areas names it: the second test leaves
    // LOCAL out, so its message never shows in that output.
    explicit lookup_board(const std::string& areas)
    {
        board::make_dirs(*this / "msg/local");
        // Left empty, so that the first summary stored here gets number 1.
        board::make_dirs(*this / "msg/net");
        board::write_file(*this / "AREAS.BBS", "first\n" + areas);
        board::write_squish_base(*this / "msg/echo1", board::five_messages());
        // A lastread of 0 leaves both matching messages new to the user.
        board::write_file(*this / "msg/echo1.sql", board::squish_lastread_bytes(0));
        board::write_ftsc_message(*this / "msg/local", 1, {"Ann Lee", "John Smith", "Hello", "", 0, "x\r"});
    }
    // Takes the drive settings from each case. Anything on stderr is put after a "<stderr>" mark,
    // so one comparison covers both streams, and a run without warnings must match with no mark at
    // all.
    e2e::run_output run_with(const std::vector<std::string>& args, const std::vector<std::string>& env) const
    {
        support::run_result r = support::run_program(e2e::druvo_binary(), args, path(), env);
        e2e::run_output o;
        o.code = r.code;
        o.out = e2e::marked(r.err.empty() ? r.out : r.out + "<stderr>" + r.err, &o.date);
        return o;
    }
};

TEST(PathLookup, TheCurrentDriveIsFoundThroughLinksAndDots)
{
    // Rooted paths (no drive letter) are on the drive that holds the current
    // directory, the board, however DRUVO_DRIVE_C names it.
    lookup_board b("$\\MSG\\ECHO1 ECHO1\n\\MSG\\LOCAL LOCAL\n");
    // The links lie outside the board, so a drive mapped through them has a path that does not
    // begin with the board's own; matching by text alone would miss it.
    support::temp_dir links;
    ::symlink(b.path().c_str(), (links / "board").c_str());
    ::symlink(b.dir.path.substr(0, b.dir.path.rfind('/')).c_str(), (links / "parent").c_str());
    // The last part of the board's path, which leads from the link to the parent back down to the
    // board.
    const std::string name = b.path().substr(b.path().rfind('/') + 1);
    // The Squish heading keeps the path as the area line gives it, while the FTSC heading shows
    // the resolved host path.
    const std::string found = "\nScanning SQUISH: \\MSG\\ECHO1\n" + console_line(2, "From 2", "Subject 2") +
                              console_line(4, "From 4", "Subject 4") + "\nScanning FTSC  : " +
                              e2e::resolved(b / "msg/local") + "\n" + console_line(1, "Ann Lee", "Hello");
    struct {
        const char* what;
        std::vector<std::string> env;
        // Empty also means that no drive leads to the board: the loop then expects no stored line
        // and no 1.msg.
        std::string expect;
        std::string warnings = "";
    } cases[] = {
        {"the board's own path", {"DRUVO_DRIVE_C=" + b.path()}, found},
        {"a link to the board", {"DRUVO_DRIVE_C=" + links / "board"}, found},
        {"a link to its parent, then its name", {"DRUVO_DRIVE_C=" + links / "parent/" + name + "/"}, found},
        {"dots", {"DRUVO_DRIVE_C=" + b.path() + "/./msg/.."}, found},
        {"beside a drive mapped to no directory", {"DRUVO_DRIVE_B=/nonexistent", "DRUVO_DRIVE_C=" + links / "board"}, found},
        // No drive holds the board: rooted paths start at /.
        {"only a drive mapped to no directory", {"DRUVO_DRIVE_C=/nonexistent"}, "",
         "<stderr>druvo: warning: the net area \\MSG\\NET cannot be used: No such file or directory\n"
         "druvo: warning: no area of AREAS.BBS was found\n"},
    };
    // All cases share one board, and the exit code is 10 even where no area is found.
    for (const auto& c : cases) {
        ::unlink((b / "msg/net/1.msg").c_str());
        // Both the areas and the net area are rooted paths, so one run tests the drive lookup for
        // reading and for storing.
        e2e::run_output r = b.run_with({"John", "Smith", "/n:\\MSG\\NET"}, c.env);
        const std::string stored = c.expect.empty() ? "" : "Message stored in \\MSG\\NET\\1.msg\n";
        EXPECT_EQ(r.out, banner() + "<date>\n" + c.expect + closing(stored) + c.warnings) << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
        EXPECT_EQ(board::file_exists(b / "msg/net/1.msg"), !c.expect.empty()) << c.what;
    }
}

TEST(PathLookup, LookupsThatFailAndHiddenNames)
{
    const std::string no_toss_log = " \nCould not find echotoss log file\nDRUVO assumes that no mail has been TOSSED\n";
    const std::string dw25 = "\n\nError #DW25: fatal - Could not create message file\n";
    struct {
        const char* what;
        // The link's target is its own path, so following it fails with ELOOP, which is a
        // different failure from a name that is absent.
        const char* link;   // made a loop of links, below the board
        const char* hidden; // made a file holding "hidden", below the board
        std::vector<std::string> args;
        // A fatal case ends at its error text, without the closing lines. The toss log case lacks
        // the matches too, since the run stops before it scans an area.
        std::string expect; // after the date line
        int code;
    } cases[] = {
        {"the net base's data file a loop of links", "msg/net.sqd", nullptr, {"/n$:C:\\MSG\\NET"},
         squish_matches + "\n\nError #DL32: fatal - Could not look up message file\n", 1},
        {"a net path that ends in a separator, NET\\.sqd there", nullptr, "msg/net/.sqd", {"/n$:C:\\MSG\\NET\\\\"},
         squish_matches + dw25, 1},
        {"a net path that ends in a separator, nothing there", nullptr, nullptr, {"/n$:C:\\MSG\\NET\\\\"},
         squish_matches + dw25, 1},
        {"a native net path that ends in a separator, .sqd there", nullptr, "msg/net/.sqd", {"/n$:<board>/msg/net/"},
         squish_matches + dw25, 1},
        // Passed over as an area without its data file, and told.
        {"a Squish area's data file a loop of links", "msg/loop.sqd", nullptr, {},
         squish_matches + closing() + "<stderr>druvo: warning: cannot read <board>/msg/loop.sqd: Too many levels of symbolic links\n",
         10},
        {"the toss log a loop of links", "toss.log", nullptr, {"/f:toss.log"}, no_toss_log, 1},
    };
    for (const auto& c : cases) {
        // LOOP comes first, so the matches from ECHO1 show that the run went on past an area it
        // could not read.
        lookup_board b("$C:\\MSG\\LOOP LOOP\n$C:\\MSG\\ECHO1 ECHO1\n");
        if (c.link != nullptr)
            ::symlink((b / c.link).c_str(), (b / c.link).c_str());
        if (c.hidden != nullptr)
            board::write_file(b / c.hidden, "hidden");
        std::vector<std::string> args = {"John", "Smith"};
        // Taken by copy because the mark is replaced in place; the board's path is not known until
        // this case's board exists.
        for (std::string a : c.args) {
            if (std::size_t at = a.find("<board>"); at != std::string::npos)
                a.replace(at, 7, b.path());
            args.push_back(a);
        }
        e2e::run_output r = b.run(args);
        std::string expect = c.expect;
        if (std::size_t at = expect.find("<board>"); at != std::string::npos)
            expect.replace(at, 7, b.path());
        EXPECT_EQ(r.out, banner() + "<date>\n" + expect) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        if (c.hidden != nullptr) {
            // The run must neither take the hidden file for the base's data file nor write over
            // it.
            EXPECT_EQ(board::read_file(b / c.hidden), "hidden") << c.what;
        }
        // A refused net path must leave no part of a base behind, inside the directory or beside
        // it, in either case of the name.
        for (const char* made : {"msg/net/.sqd", "msg/net/.sqi", "msg/NET.sqi", "msg/net.sqi"}) {
            // The file that the case itself made is left out. The null test must come first, as a
            // std::string cannot be built from a null pointer.
            if (c.hidden == nullptr || made != std::string(c.hidden)) {
                EXPECT_FALSE(board::file_exists(b / made)) << c.what << ": " << made;
            }
        }
    }
}

} // namespace
