// The file layer in real temporary directories: text-mode reads, names found
// without regard to case, ordinary files, creation, and refused opens.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "platform/dir.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "support.h"

namespace {

using platform::found;

// Reads the file through read_text_line until its end and returns one string per read. The last
// read is marked "EOF:" even when it is empty, so a test can tell a file that ended cleanly from
// one whose last line had no newline.
std::vector<std::string> read_lines(const std::string& path, std::size_t max)
{
    platform::text_file t;
    t.file = platform::open_native(path, platform::access::read);
    std::vector<std::string> out;
    // The buffer holds exactly max bytes with no room for a NUL, so each piece is built from
    // l.length and not from a terminator.
    std::vector<char> buf(max);
    for (;;) {
        platform::text_line l = platform::read_text_line(t, buf.data(), max);
        std::string s(buf.data(), l.length);
        if (l.end == platform::line_end::end_of_file) {
            out.push_back("EOF:" + s);
            return out;
        }
        out.push_back(s);
    }
}

TEST(TextFile, DropsEveryCarriageReturnAndStopsAtCtrlZ)
{
    support::temp_dir d;
    // The literal is split after \x1A because a hex escape takes in as many hex digits as follow,
    // and the "a" of "after" is one. By the expected lines, "cd\re\r\r\n" loses three carriage
    // returns and gives "cde\n", and nothing behind the Ctrl-Z is seen.
    board::write_file(d / "t", "ab\r\ncd\re\r\r\nlast\x1A" "after\n");
    EXPECT_EQ(read_lines(d / "t", 79), (std::vector<std::string>{"ab\n", "cde\n", "EOF:last"}));
}

TEST(TextFile, ReadsLongLinesInPiecesAndKeepsAPartialLastLine)
{
    support::temp_dir d;
    // With a limit of 79, the line of 100 comes as 79 bytes without a newline and then 21 bytes
    // with it. A caller knows that a piece is not the end of its line by the missing "\n".
    board::write_file(d / "t", std::string(100, 'x') + "\n" + std::string(5, 'y'));
    EXPECT_EQ(read_lines(d / "t", 79),
              (std::vector<std::string>{std::string(79, 'x'), std::string(21, 'x') + "\n", "EOF:yyyyy"}));
    // A read that fills up right at the end of the file is full, not the end.
    board::write_file(d / "u", std::string(79, 'z'));
    EXPECT_EQ(read_lines(d / "u", 79), (std::vector<std::string>{std::string(79, 'z'), "EOF:"}));
}

// Whole lines of any length: what each read gives and how it ended.
std::vector<std::string> read_whole_lines(const std::string& path)
{
    platform::text_file t;
    t.file = platform::open_native(path, platform::access::read);
    std::vector<std::string> out;
    std::string line;
    for (;;) {
        // The same string is passed to each read, so a reader that appended to it instead of
        // replacing its text would make the second and later results wrong.
        platform::line_end e = platform::read_whole_line(t, line);
        // Both the end of the file and a failed read leave the loop, under different marks, so a
        // failure cannot pass for a short file in the comparisons below.
        if (e != platform::line_end::newline) {
            out.push_back((e == platform::line_end::end_of_file ? "EOF:" : "FAILED:") + line);
            return out;
        }
        out.push_back(line);
    }
}

TEST(TextFile, WholeLinesOfAnyLengthAcrossReads)
{
    support::temp_dir d;
    // The carriage return stands between the two runs, so it has to be dropped from the middle of
    // a line gathered over several reads: 60,001 bytes go in and 60,000 come out before the
    // newline.
    const std::string long_line = std::string(40000, 'x') + "\r" + std::string(20000, 'y');
    struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"an empty file", "", {"EOF:"}},
        {"carriage returns anywhere, Ctrl-Z ends the file", "ab\r\ncd\re\r\r\nlast\x1A" "after\n",
         {"ab\n", "cde\n", "EOF:last"}},
        {"a Ctrl-Z right after a newline", "a\n\x1A\nb\n", {"a\n", "EOF:"}},
        {"lines longer than the buffer, the last without its newline",
         long_line + "\n" + long_line, {std::string(40000, 'x') + std::string(20000, 'y') + "\n",
                                        "EOF:" + std::string(40000, 'x') + std::string(20000, 'y')}},
        {"a Ctrl-Z far into a long line", std::string(30000, 'z') + "\x1A" "rest\n",
         {"EOF:" + std::string(30000, 'z')}},
        {"empty lines", "\n\r\n\n", {"\n", "\n", "\n", "EOF:"}},
    };
    // Each case rewrites the same file, so the cases also depend on write_file replacing the old
    // contents, most plainly where a short text follows a long one.
    for (const auto& c : cases) {
        board::write_file(d / "t", c.bytes);
        EXPECT_EQ(read_whole_lines(d / "t"), c.lines) << c.what;
    }
}

TEST(TextFile, AWholeLineReadThatFailsSaysSo)
{
    // Reading this process's memory at offset 0 fails, though the open works.
    platform::text_file t;
    t.file = platform::open_native("/proc/self/mem", platform::access::read);
    // The open has to succeed first, or the failure below would come from a missing file and not
    // from the read. What line holds after the failure is left unchecked.
    ASSERT_TRUE(t.file);
    std::string line = "old";
    EXPECT_EQ(platform::read_whole_line(t, line), platform::line_end::failed);
    EXPECT_NE(t.err, 0);
}

// An area whose lastread stands in two cases beside a name in mixed case.
void make_local_area(const support::temp_dir& d)
{
    // The directories exist in lower case only, so a path such as MSG\LOCAL reaches them just by
    // folding. The two lastread files need a file system that tells case apart.
    board::make_dirs(d / "msg/local");
    board::write_file(d / "msg/local/lastread", "1234");
    board::write_file(d / "msg/local/LASTREAD", "5678");
    board::write_file(d / "msg/local/Other", "x");
}

TEST(Names, ExactNameFirstThenAnyCase)
{
    support::temp_dir d;
    make_local_area(d);
    support::scoped_cwd here(d.path);

    // MSG and LOCAL have no exact entry and fold to msg and local, while LASTREAD has one and wins
    // over lastread. The choice is made name by name along the path, not once for the whole path.
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "MSG\\LOCAL\\LASTREAD").path, d / "msg/local/LASTREAD");
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "msg/local/lastread").path, d / "msg/local/lastread");
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "Msg\\Local\\OTHER").path, d / "msg/local/Other");
    // The directories are found and only the last name is missing, so the path joins the names as
    // they stand on disk with the last one as the caller wrote it, ready for creating the file.
    platform::resolved_path missing = platform::resolve_dos_path(here.disk, "MSG\\LOCAL\\NEW.sqd");
    EXPECT_EQ(missing.status, found::no);
    EXPECT_TRUE(missing.last_missing);
    EXPECT_EQ(missing.path, d / "msg/local/NEW.sqd");
    // Here the directory itself is missing. last_missing stays false, which keeps this apart from
    // a path where only the file has yet to be made.
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "NOPE\\X").last_missing, false);
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "").status, found::no);
}

// The directory of the last lookup is found once for the files after it,
// but only for the same directory as written from the same place: a
// relative path from another current directory, or the same names in
// another case, are looked up afresh.
TEST(Names, TheLastDirectoryIsKnownOnlyAsWrittenFromWhereItWasFound)
{
    support::temp_dir d;
    // One directory holds msg alone and the other holds both spellings, so a directory wrongly
    // remembered from an earlier lookup shows up as a wrong path in the checks below.
    board::make_dirs(d / "one/msg");
    board::make_dirs(d / "two/MSG");
    board::make_dirs(d / "two/msg");
    support::scoped_cwd here(d / "one");

    EXPECT_EQ(platform::resolve_dos_path(here.disk, "MSG\\A").path, d / "one/msg/A");
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "MSG\\B").path, d / "one/msg/B");
    // The change of directory is given the same disk the lookups use. The next lookup writes MSG
    // just as the ones before it did, yet must lead into two and not into one.
    ASSERT_TRUE(platform::change_dir_native(here.disk, d / "two"));
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "MSG\\C").path, d / "two/MSG/C");
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "msg\\D").path, d / "two/msg/D");
    EXPECT_EQ(platform::resolve_dos_path(here.disk, "MSG\\E").path, d / "two/MSG/E");
}

// resolve_in_dir takes a directory that is already a native path and looks up a single name in it,
// under the same rule as a whole DOS path: the exact spelling first, then any case.
TEST(Names, OneNameInAResolvedDirectoryAsAPathTakesIt)
{
    support::temp_dir d;
    make_local_area(d);
    support::scoped_cwd here(d.path);
    const std::string dir = d / "msg/local";

    EXPECT_EQ(platform::resolve_in_dir(here.disk, dir, "LASTREAD").path, d / "msg/local/LASTREAD");
    EXPECT_EQ(platform::resolve_in_dir(here.disk, dir, "lastread").path, d / "msg/local/lastread");
    EXPECT_EQ(platform::resolve_in_dir(here.disk, dir, "OTHER").path, d / "msg/local/Other");
    // The name found may be a directory, since this lookup does not ask for an ordinary file as
    // find_file does.
    EXPECT_EQ(platform::resolve_in_dir(here.disk, d.path, "MSG").path, d / "msg");
    platform::resolved_path missing = platform::resolve_in_dir(here.disk, dir, "NEW.sqd");
    EXPECT_EQ(missing.status, found::no);
    EXPECT_TRUE(missing.last_missing);
    EXPECT_EQ(platform::resolve_in_dir(here.disk, d / "nope", "X").status, found::no);
}

TEST(Names, OrdinaryFilesOnly)
{
    support::temp_dir d;
    board::make_dirs(d / "dir.sqd");
    board::write_file(d / "real", "12345");
    board::write_file(d / ".hidden", "x");
    ::symlink("real", (d / "link").c_str());
    ::symlink("nowhere", (d / "dangling").c_str());
    ::symlink("dir.sqd", (d / "dirlink").c_str());
    ::symlink("loop", (d / "loop").c_str());
    support::scoped_cwd here(d.path);

    // The size is that of the five bytes written to real, found here under another case. A link to
    // an ordinary file counts as one, while a link to a directory or to nothing does not.
    platform::file_lookup real = platform::find_file(here.disk, "REAL");
    EXPECT_EQ(real.status, found::yes);
    EXPECT_EQ(real.size, 5u);
    EXPECT_EQ(platform::find_file(here.disk, "link").status, found::yes);
    for (const char* name : {"dir.sqd", ".hidden", "dangling", "dirlink", "absent", "real\\x"})
        EXPECT_EQ(platform::find_file(here.disk, name).status, found::no) << name;
    // A loop of links is no missing file but a lookup that failed.
    platform::file_lookup loop = platform::find_file(here.disk, "LOOP");
    EXPECT_EQ(loop.status, found::error);
    EXPECT_EQ(loop.err, ELOOP);
}

TEST(Drives, ResolvedThroughLinksAndDots)
{
    support::temp_dir d;
    board::make_dirs(d / "bbs/c");
    ::symlink("bbs", (d / "link").c_str());
    // The temporary directory may itself lie behind a link, so the expected resolved paths are
    // built from its real path. Given a null buffer, realpath allocates the result, which is freed
    // once it is copied.
    char* real = ::realpath(d.path.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string top = real;
    ::free(real);
    struct {
        const char* drive_c;
        std::string dir, canonical;
    } cases[] = {
        {"/link/c/", d / "link/c", top + "/bbs/c"},
        {"/bbs/./c/../c", d / "bbs/./c/../c", top + "/bbs/c"},
        {"/absent", d / "absent", d / "absent"}, // stands as written
    };
    for (const auto& c : cases) {
        ::setenv("DRUVO_DRIVE_C", (d.path + c.drive_c).c_str(), 1);
        // The map is read again after each change of the variable. The first case also shows that
        // a trailing slash is dropped from the mapping while the link in it is kept as written.
        platform::drive_map m = platform::read_drive_map();
        EXPECT_EQ(m.dirs['C' - 'A'], c.dir) << c.drive_c;
        EXPECT_EQ(m.canonical['C' - 'A'], c.canonical) << c.drive_c;
        // This holds only while the environment the tests run in maps no D: drive.
        EXPECT_EQ(m.dirs['D' - 'A'], "");
    }
    ::unsetenv("DRUVO_DRIVE_C");
}

// A read-only open of a directory succeeds on POSIX systems, and one of a FIFO normally waits for
// a writer. Refusing both therefore takes more than passing on the result of a plain open.
TEST(Names, OpenRefusesDirectoriesAndFifos)
{
    support::temp_dir d;
    board::make_dirs(d / "adir");
    ::mkfifo((d / "fifo").c_str(), 0666);
    support::scoped_cwd here(d.path);
    EXPECT_FALSE(platform::open_file(here.disk, "adir", platform::access::read));
    EXPECT_FALSE(platform::open_file(here.disk, "fifo", platform::access::read)); // and does not hang
}

TEST(Names, CreateKeepsTheNameAsWrittenOrTheEntryThatIsThere)
{
    support::temp_dir d;
    board::write_file(d / "net.SQD", "old");
    ::symlink("nowhere", (d / "5.msg").c_str());
    support::scoped_cwd here(d.path);

    // No entry matches NET.sqi in any case, so the file is made with the spelling given. NET.sqd
    // below matches net.SQD, and that entry is opened under its own name instead of a second file
    // being made beside it.
    platform::created_file fresh = platform::create_file(here.disk, "NET.sqi", platform::create_mode::keep_existing);
    ASSERT_TRUE(fresh.file);
    EXPECT_TRUE(fresh.is_new);
    EXPECT_EQ(fresh.path, d / "NET.sqi");

    platform::created_file kept = platform::create_file(here.disk, "NET.sqd", platform::create_mode::keep_existing);
    ASSERT_TRUE(kept.file);
    EXPECT_FALSE(kept.is_new);
    EXPECT_EQ(kept.path, d / "net.SQD");
    EXPECT_FALSE(board::file_exists(d / "NET.sqd"));

    // Exclusive creation counts an entry in another case as already there. The dangling link 5.msg
    // is refused in both modes, and the check on "nowhere" shows that no file was made through it.
    EXPECT_FALSE(platform::create_file(here.disk, "net.sqd", platform::create_mode::exclusive).file);
    EXPECT_FALSE(platform::create_file(here.disk, "5.msg", platform::create_mode::exclusive).file);
    EXPECT_FALSE(platform::create_file(here.disk, "5.msg", platform::create_mode::keep_existing).file);
    EXPECT_FALSE(board::file_exists(d / "nowhere"));
    // A hidden name is neither made nor opened, whether or not it exists.
    board::write_file(d / ".sqi", "kept");
    for (const char* hidden : {".sqd", ".sqi", ".SQI"})
        for (auto mode : {platform::create_mode::keep_existing, platform::create_mode::exclusive}) {
            platform::created_file c = platform::create_file(here.disk, hidden, mode);
            EXPECT_FALSE(c.file) << hidden;
            EXPECT_EQ(c.file.err, EINVAL) << hidden;
        }
    EXPECT_FALSE(board::file_exists(d / ".sqd"));
    EXPECT_EQ(board::read_file(d / ".sqi"), "kept");
}

TEST(Names, ListsMatchingOrdinaryNamesInDirectoryOrder)
{
    support::temp_dir d;
    for (const char* n : {"1.MSG", "2.msg", "notes.txt", ".3.msg"})
        board::write_file(d / n, "x");
    board::make_dirs(d / "4.msg");
    support::scoped_cwd here(d.path);

    platform::dir_listing l;
    ASSERT_TRUE(platform::open_listing(l));
    std::vector<std::string> names;
    platform::listed_entry e;
    // A result of 1 means that an entry was delivered, and anything else ends the loop. 4.msg
    // matches the pattern but is a directory, so is_ordinary is needed as well as the match.
    while (platform::next_matching(l, "*.msg", e) == 1)
        if (platform::is_ordinary(l, e))
            names.push_back(e.name);
    // The order in which a directory yields its names is up to the file system, so they are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.MSG", "2.msg"}));
}

TEST(Names, WildcardsIgnoreCase)
{
    // The pattern has to cover the whole name: "*" may stand for nothing, as in ".msg", and "?"
    // takes one character, but "12.msgx" has a letter left over and "12msg" lacks the dot.
    EXPECT_TRUE(platform::wildcard_match("*.msg", "12.MSG"));
    EXPECT_TRUE(platform::wildcard_match("*.MSG", ".msg"));
    EXPECT_TRUE(platform::wildcard_match("a?c*", "ABCdef"));
    EXPECT_FALSE(platform::wildcard_match("*.msg", "12.msgx"));
    EXPECT_FALSE(platform::wildcard_match("*.msg", "12msg"));
}

} // namespace
