// DRUVO end to end on the lookups of paths: the current drive of a rooted
// path found through links and dots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "board.h"
#include "e2e.h"
#include "report/report.h"

namespace {

using e2e::banner;
using e2e::closing;

std::string console_line(int n, const std::string& from, const std::string& subject)
{
    std::string out;
    report::format_console_line(out, static_cast<std::int16_t>(n), from, subject);
    return out;
}

// A board with the Squish base ECHO1 (two messages to John Smith) and the
// FTSC area LOCAL (one), its files in lower case; area lines as given.
struct lookup_board : e2e::board_dir {
    explicit lookup_board(const std::string& areas)
    {
        board::make_dirs(*this / "msg/local");
        board::make_dirs(*this / "msg/net");
        board::write_file(*this / "AREAS.BBS", "first\n" + areas);
        board::write_squish_base(*this / "msg/echo1", board::five_messages());
        board::write_file(*this / "msg/echo1.sql", board::squish_lastread_bytes(0));
        board::write_ftsc_message(*this / "msg/local", 1, {"Ann Lee", "John Smith", "Hello", "", 0, "x\r"});
    }
    e2e::run_output run_with(const std::vector<std::string>& args, const std::vector<std::string>& env) const
    {
        support::run_result r = support::run_program(e2e::druvo_binary(), args, path(), env);
        e2e::run_output o;
        o.code = r.code;
        o.out = e2e::mark_date_line(r.err.empty() ? r.out : r.out + "<stderr>" + r.err, &o.date);
        return o;
    }
};

std::string resolved(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    std::free(real);
    return out;
}

TEST(PathLookup, TheCurrentDriveIsFoundThroughLinksAndDots)
{
    // Rooted paths (no drive letter) are on the drive that holds the current
    // directory, the board, however DRUVO_DRIVE_C names it.
    lookup_board b("$\\MSG\\ECHO1 ECHO1\n\\MSG\\LOCAL LOCAL\n");
    support::temp_dir links;
    ::symlink(b.path().c_str(), (links / "board").c_str());
    ::symlink(b.dir.path.substr(0, b.dir.path.rfind('/')).c_str(), (links / "parent").c_str());
    const std::string name = b.path().substr(b.path().rfind('/') + 1);
    const std::string found = "\nScanning SQUISH: \\MSG\\ECHO1\n" + console_line(2, "From 2", "Subject 2") +
                              console_line(4, "From 4", "Subject 4") + "\nScanning FTSC  : " +
                              resolved(b / "msg/local") + "\n" + console_line(1, "Ann Lee", "Hello");
    struct {
        const char* what;
        std::vector<std::string> env;
        std::string expect;
    } cases[] = {
        {"the board's own path", {"DRUVO_DRIVE_C=" + b.path()}, found},
        {"a link to the board", {"DRUVO_DRIVE_C=" + links / "board"}, found},
        {"a link to its parent, then its name", {"DRUVO_DRIVE_C=" + links / "parent/" + name + "/"}, found},
        {"dots", {"DRUVO_DRIVE_C=" + b.path() + "/./msg/.."}, found},
        {"beside a drive mapped to no directory", {"DRUVO_DRIVE_B=/nonexistent", "DRUVO_DRIVE_C=" + links / "board"}, found},
        // No drive holds the board: rooted paths start at /.
        {"only a drive mapped to no directory", {"DRUVO_DRIVE_C=/nonexistent"}, ""},
    };
    for (const auto& c : cases) {
        ::unlink((b / "msg/net/1.msg").c_str());
        e2e::run_output r = b.run_with({"John", "Smith", "/n:\\MSG\\NET"}, c.env);
        const std::string stored = c.expect.empty() ? "" : "Message stored in \\MSG\\NET\\1.msg\n";
        EXPECT_EQ(r.out, banner() + "<date>\n" + c.expect + closing(stored)) << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
        EXPECT_EQ(board::file_exists(b / "msg/net/1.msg"), !c.expect.empty()) << c.what;
    }
}

} // namespace
