// Splitting area lines into path, tag and format.
#include "druvo/area_list.h"

#include <gtest/gtest.h>

#include "board.h"
#include "support.h"

namespace {

using druvo::line_kind;
using namespace std::literals;

// Checks how one line of an AREAS.BBS file becomes an area record, first by handing single lines
// to split_area_line and then by reading a written file through read_area_line. The DOS table here
// compares path, tag and whether the format is Squish. The later tests share native_case and
// expect_split, which compare the exact format. A line's kind is checked first, and the record's
// fields count only when the line is an area.
TEST(AreaLine, SplitsPathTagAndFormat)
{
    struct {
        std::string_view line;
        line_kind kind;
        const char* path;
        const char* tag;
        bool squish;
    } cases[] = {
        {"C:\\MAX\\MSG\\LOCAL LOCAL\n"sv, line_kind::area, "C:\\MAX\\MSG\\LOCAL", "LOCAL\n", false},
        {"$C:\\MAX\\MSG\\ECHO1 ECHO1\n"sv, line_kind::area, "C:\\MAX\\MSG\\ECHO1", "ECHO1\n", true},
        {"  $   C:\\SQ\\ECHO2 ECHO2\n"sv, line_kind::area, "C:\\SQ\\ECHO2", "ECHO2\n", true},
        {"C:\\$TMP\\AREA TAG\n"sv, line_kind::area, "C:\\$TMP\\AREA", "TAG\n", false},
        {".\\LOCAL LOCAL\n"sv, line_kind::area, "\\LOCAL", "LOCAL\n", false},
        {"..\\MSG\\A A\n"sv, line_kind::area, "\\MSG\\A", "A\n", false},
        {"12C:\\X X\n"sv, line_kind::area, "C:\\X", "X\n", false},
        {"C:\\MSG\\A\t\tTAG\n"sv, line_kind::area, "C:\\MSG\\A", "TAG\n", false},
        {"C:\\MSG\\A\t  TAG\n"sv, line_kind::area, "C:\\MSG\\A", "TAG\n", false},
        {"C:\\MSG\\A TAG ; note\n"sv, line_kind::area, "C:\\MSG\\A", "TAG ; note\n", false},
        {"C:\\X   \n"sv, line_kind::area, "C:\\X", "\n", false},     // the newline is not a blank
        {"C:\\MSG\\ONLY\n"sv, line_kind::area, "C:\\MSG\\ONLY\n", "C:\\MSG\\ONLY\n", false},
        {"C:\\X"sv, line_kind::area, "C:\\X", "C:\\X", false},
        {"; C:\\MSG\\A A\n"sv, line_kind::other, "", "", false},
        {"X;Y\\Z\n"sv, line_kind::other, "", "", false},
        {"\n"sv, line_kind::other, "", "", false},
        {"no backslash here\n"sv, line_kind::other, "", "", false},
        {"C:\\MSG\0\\A B\n"sv, line_kind::area, "C:\\MSG", "C:\\MSG", false}, // a NUL ends the line
    };
    for (const auto& c : cases) {
        druvo::area_record a;
        EXPECT_EQ(druvo::split_area_line(c.line, a), c.kind) << c.line;
        if (c.kind != line_kind::area)
            continue;
        EXPECT_EQ(a.path, c.path) << c.line;
        EXPECT_EQ(a.tag, c.tag) << c.line;
        EXPECT_EQ(a.format == msgbase::format::squish, c.squish) << c.line;
    }
}

using msgbase::format;

// One expected result, used both for single lines and for successive reads of a file. In the file
// test line stays empty, because the text comes from AREAS.BBS.
struct native_case {
    const char* what;
    std::string_view line;
    line_kind kind;
    std::string path;
    std::string tag;
    format fmt;
};

// Compares one result with its case. The record is looked at only when both the expected and the
// returned kind are area, so a wrong kind gives one failure and not three more about fields that
// were not filled.
void expect_split(const native_case& c, const druvo::area_record& a, line_kind kind)
{
    EXPECT_EQ(kind, c.kind) << c.what;
    if (kind != line_kind::area || c.kind != line_kind::area)
        return;
    EXPECT_EQ(a.path, c.path) << c.what;
    EXPECT_EQ(a.tag, c.tag) << c.what;
    EXPECT_EQ(a.format, c.fmt) << c.what;
}

// Lines without a backslash, as fconf2areasbbs writes them; a line that
// holds one is judged by the DOS rule whatever else it holds.
TEST(AreaLine, NativePaths)
{
    // The sv suffix takes the length from the literal, so the bytes after an embedded NUL reach
    // the splitter too. A plain C string would stop at the NUL and the case would prove nothing.
    const native_case cases[] = {
        {"Squish, with the uplink after the tag: the tag is the first word", "$/var/spool/fido/echo/linux LINUX 2:5020/1159\n"sv,
         line_kind::area, "/var/spool/fido/echo/linux", "LINUX\n", format::squish},
        {"JAM", "!/var/spool/fido/jam/local LOCAL\n"sv, line_kind::area, "/var/spool/fido/jam/local", "LOCAL\n",
         format::jam},
        {"*.MSG", "/var/spool/fido/netmail NETMAIL\n"sv, line_kind::area, "/var/spool/fido/netmail", "NETMAIL\n",
         format::ftsc},
        {"'$' and '!': Squish", "!$/srv/a A\n"sv, line_kind::area, "/srv/a", "A\n", format::squish},
        {"blanks and tabs around the markers and the tag", " \t! \t/srv/jam/b\t \tB C\n"sv, line_kind::area,
         "/srv/jam/b", "B\n", format::jam},
        {"a ';' after the '/'", "/srv/x;y TAG;note\n"sv, line_kind::area, "/srv/x;y", "TAG;note\n", format::ftsc},
        {"no tag: the path stops before the newline", "!/srv/only\n"sv, line_kind::area, "/srv/only",
         "/srv/only\n", format::jam},
        {"a NUL ends the line", "/srv/a\0\\B C\n"sv, line_kind::area, "/srv/a", "/srv/a", format::ftsc},
        {"a comment", "; /var/spool/fido/netmail NETMAIL\n"sv, line_kind::other, "", "", format::ftsc},
        {"a comment after the marker", "$;/var/a A\n"sv, line_kind::other, "", "", format::ftsc},
        {"a relative path", "var/spool/fido/netmail NETMAIL\n"sv, line_kind::other, "", "", format::ftsc},
        {"another byte before the '/'", "x/var/a A\n"sv, line_kind::other, "", "", format::ftsc},
        {"markers alone", " $!\t\n"sv, line_kind::other, "", "", format::ftsc},
        {"a backslash later: the DOS rule, which skips to the first letter",
         "!/var/jam/a A\\B\n"sv, line_kind::area, "var/jam/a", "A\\B\n", format::jam},
        {"a backslash later after a ';': not an area", "/var/a;b C\\D\n"sv, line_kind::other, "", "",
         format::ftsc},
    };
    for (const native_case& c : cases) {
        druvo::area_record a;
        // The splitter fills a while the arguments are evaluated. expect_split takes a by
        // reference, so it sees the filled record whatever the order of evaluation.
        expect_split(c, a, druvo::split_area_line(c.line, a));
    }
}

// Each 79-character piece of a long DOS line is judged by itself; a native
// area line is read whole, its tag the first word after the path.
TEST(AreaLine, PiecesOfALongLineAreJudgedApart)
{
    // "/srv/" is 5 bytes and the filler 74. With the '$' in front the path alone makes 80 bytes,
    // so a reader that cut native lines at 79 would lose the tag.
    const std::string long_path = "/srv/" + std::string(74, 'p'); // 79 bytes
    // The text before the padding has 10 characters, and 69 blanks bring it to 79. The "/srv/b B"
    // written right behind it therefore starts the next piece, and the blanks stay in the first
    // piece's tag.
    const std::string dos_first = "C:\\MSG\\A A" + std::string(79 - 10, ' ');
    const std::string links = " 2:5020/1159 " + std::string(100, 'l');
    support::temp_dir dir;
    // The last line has no newline, and its case expects end and not an area.
    board::write_file(dir / "AREAS.BBS", "$" + long_path + " LONG" + links + "\r\n" + dos_first + "/srv/b B\r\n" +
                                             "!/srv/c C" + links + "\n" + "/srv/cut D" + links);
    const native_case pieces[] = {
        {"a native line of 80 bytes and more, read whole", "", line_kind::area, long_path, "LONG\n", format::squish},
        {"a DOS line's first piece", "", line_kind::area, "C:\\MSG\\A", "A" + std::string(69, ' '),
         format::ftsc},
        {"its rest, a native line of its own", "", line_kind::area, "/srv/b", "B\n", format::ftsc},
        {"a native line whose links run past 79 bytes", "", line_kind::area, "/srv/c", "C\n", format::jam},
        {"a long native line the file ends in, without its newline", "", line_kind::end, "", "", format::ftsc},
    };
    support::scoped_cwd here(dir.path);
    druvo::area_list_reader list;
    // An assertion that stops the test, since the reads below need an open list.
    ASSERT_TRUE(druvo::open_area_list(list, here.disk));
    // Each read moves the list on, so the cases must stand in the order of the file's pieces.
    for (const native_case& c : pieces) {
        druvo::area_record a;
        expect_split(c, a, druvo::read_area_line(list, a));
        if (c.kind == line_kind::area)
            EXPECT_EQ(a.shown_as_written, c.path[0] == '/') << c.what << ": a native path is shown as written";
    }
    druvo::area_record a;
    // Reading once more after the end gives end again.
    EXPECT_EQ(druvo::read_area_line(list, a), line_kind::end);
}

} // namespace
