// DRUVO beside a real tosser, crashmail (the Debian package of that name):
// crashwrite makes packets of echomail and netmail, crashmail tosses them
// into JAM areas and a *.MSG netmail area of a board in a temporary
// directory, and DRUVO scans that board through native area lines, stores
// its summary in a JAM area, and scans again after crashmail has tossed
// more mail behind it. Skipped, with the reason, where crashmail is not
// installed (scripts/deps installs it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <unistd.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "jam_check.h"
#include "patch.h"

namespace {

using support::console_line;
using support::get_u32;

std::string on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
    return {};
}

#define REQUIRE_CRASHMAIL()                                                                                  \
    do {                                                                                                     \
        if (on_path("crashmail").empty() || on_path("crashwrite").empty())                                   \
            GTEST_SKIP() << "crashmail is not installed (Debian package crashmail; scripts/deps installs it)"; \
    } while (0)

// The board: the tosser's directories, its settings with the JAM areas
// ECHOJ, NEWJ and NOJLR under msg/ and the netmail directory msg/netmail,
// and AREAS.BBS with native paths as given.
struct tosser_board : e2e::board_dir {
    tosser_board()
    {
        for (const char* d : {"inb", "outb", "tmp", "pkt", "msg/netmail"})
            board::make_dirs(*this / d);
        const std::string t = path();
        board::write_file(*this / "prefs",
                          "SYSOP \"Sysop\"\nLOGFILE \"" + t + "/crashmail.log\"\nLOGLEVEL 1\n"
                          "DUPEFILE \"" + t + "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n"
                          "INBOUND \"" + t + "/inb\"\nOUTBOUND \"" + t + "/outb\"\nTEMPDIR \"" + t + "/tmp\"\n"
                          "CREATEPKTDIR \"" + t + "/tmp\"\nPACKETDIR \"" + t + "/outb\"\nSTATSFILE \"" + t + "/stats\"\n"
                          "AKA 2:200/1.0\nDOMAIN \"FidoNet\"\nNODE 2:200/2.0 \"\" \"\"\n"
                          "NETMAIL \"NETMAIL\" 2:200/1.0 MSG \"" + t + "/msg/netmail\"\n"
                          "AREA \"BAD\" 2:200/1.0 JAM \"" + t + "/msg/bad\"\n"
                          "AREA \"ECHOJ\" 2:200/1.0 JAM \"" + t + "/msg/echoj\"\n"
                          "AREA \"NEWJ\" 2:200/1.0 JAM \"" + t + "/msg/newj\"\n"
                          "AREA \"NOJLR\" 2:200/1.0 JAM \"" + t + "/msg/nojlr\"\n"
                          "EXPORT 2:200/2.0\n");
        board::write_file(*this / "body.txt", "Hello\nHow are you?\n");
    }
    // AREAS.BBS as fconf2areasbbs writes it: '!' before a JAM path,
    // nothing before a *.MSG directory.
    void list_areas(const std::vector<std::string>& jam_areas) const
    {
        std::string areas = "; AREAS.BBS written from the fidoconfig\n";
        for (const std::string& a : jam_areas)
            areas += "!" + *this / ("msg/" + a) + " " + a + "\n";
        areas += *this / "msg/netmail" + " NETMAIL\n";
        board::write_file(*this / "AREAS.BBS", areas);
    }
};

// A letter for crashwrite: echomail when it names an area, else netmail to
// this node.
struct letter {
    std::string from, to, subject, area;
};

void write_packet(const tosser_board& b, const letter& l)
{
    std::vector<std::string> args = {"DIR", b / "pkt", "FROMADDR", "2:200/2", "PKTFROMADDR", "2:200/2",
                                     "PKTTOADDR", "2:200/1", "TEXT", b / "body.txt", "FROMNAME", l.from,
                                     "TONAME", l.to, "SUBJECT", l.subject};
    if (l.area.empty())
        args.insert(args.end(), {"TOADDR", "2:200/1"});
    else
        args.insert(args.end(), {"AREA", l.area});
    support::run_result r = support::run_program(on_path("crashwrite"), args, b.path());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
}

void toss(const tosser_board& b, const std::vector<letter>& letters)
{
    for (const letter& l : letters)
        write_packet(b, l);
    support::run_result r = support::run_program(
        on_path("crashmail"), {"SETTINGS", b / "prefs", "TOSSDIR", b / "pkt", "NOSECURITY"}, b.path());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ASSERT_EQ(e2e::listing_order(b / "pkt").size(), 2u) << "packets left untossed:\n" << r.out;
}

// A message as a reader finds it: its number and its three names.
struct stored {
    std::uint32_t number = 0;
    std::string from, to, subject;
    bool operator==(const stored&) const = default;
};

std::ostream& operator<<(std::ostream& os, const stored& s)
{
    return os << "#" << s.number << " " << s.from << " -> " << s.to << ": " << s.subject;
}

// Every message that a reader lists of a JAM base, numbered by its index
// position; the header's own number must be the same, and the reader must
// find every entry it is named.
std::vector<stored> jam_listed(const std::string& base)
{
    const support::jam_view v = support::check_jam_files(base);
    EXPECT_EQ(v.problem, "") << base;
    std::vector<stored> out;
    for (const support::jam_listed& m : v.listed) {
        EXPECT_EQ(get_u32(m.header, support::jam_msg_num_at), m.number) << "the header's number in " << base;
        out.push_back({m.number, m.from, m.to, m.subject});
    }
    return out;
}

std::string fixed_field(const std::string& b, std::size_t at, std::size_t width)
{
    std::string f = b.substr(at, width);
    return f.substr(0, f.find('\0'));
}

// The *.MSG files of the netmail directory in listing order, numbered by
// their names.
std::vector<stored> netmail_listed(const std::string& dir)
{
    std::vector<stored> out;
    for (const std::string& name : e2e::listing_order(dir)) {
        if (name.size() < 5 || name.substr(name.size() - 4) != ".msg")
            continue;
        const std::string b = board::read_file(dir + "/" + name);
        out.push_back({static_cast<std::uint32_t>(std::stoul(name)), fixed_field(b, 0, 36), fixed_field(b, 36, 36),
                       fixed_field(b, 72, 72)});
    }
    return out;
}

// The console lines of the messages whose subject is one of those sent to
// the user, in the order listed.
std::string lines_for(const std::vector<stored>& listed, const std::set<std::string>& to_user)
{
    std::string out;
    for (const stored& s : listed)
        if (to_user.count(s.subject) != 0)
            out += console_line(s.number, s.from, s.subject);
    return out;
}

std::string scanning_jam(const tosser_board& b, const std::string& area)
{
    return support::scanning_line("JAM", b / ("msg/" + area)); // a native path, shown as written
}

std::string scanning_netmail(const tosser_board& b)
{
    return support::scanning_line("FTSC", e2e::resolved(b / "msg/netmail"));
}

stored summary_of(std::uint32_t number)
{
    return {number, "DRUVO 2.02", "john smith", "Mail Received"};
}

// What a run that stores its summary in ECHOJ prints: the messages to the
// user in ECHOJ and in the netmail area, as crashmail stored them.
std::string stored_run_output(const tosser_board& b, const std::vector<stored>& echo,
                              const std::set<std::string>& to_user)
{
    return e2e::banner() + "<date>\n" + scanning_jam(b, "ECHOJ") + lines_for(echo, to_user) + scanning_netmail(b) +
           lines_for(netmail_listed(b / "msg/netmail"), to_user) +
           e2e::closing("Message stored in " + b / "msg/echoj" + "\n");
}

std::vector<stored> with(std::vector<stored> listed, const stored& more)
{
    listed.push_back(more);
    return listed;
}

// crashmail's index keeps another CRC of the receiver than JAM's ("john
// smith" gives 0xBE43D433), so the scan must go by the header.
void expect_no_jam_crc_of_john(const std::string& jdx)
{
    for (std::size_t k = 0; 8 * k + 8 <= jdx.size(); k++)
        EXPECT_NE(get_u32(jdx, support::jam_entry_crc_at(k)), 0xBE43D433u) << "the index CRC of entry " << k;
}

// Tossed, scanned, the summary stored in the tossed JAM area, more mail
// tossed behind it, scanned and stored again: each scan lists exactly the
// tossed messages to the user, with the numbers the tosser gave them, and
// never DRUVO's own summary.
TEST(Crashmail, TossScanStoreTossScan)
{
    REQUIRE_CRASHMAIL();
    tosser_board b;
    b.list_areas({"ECHOJ"});
    toss(b, {{"Bob Ray", "John Smith", "For John", "ECHOJ"},
             {"Sysop", "All", "Rules", "ECHOJ"},
             {"Carl Diaz", "Ann Lee", "Lunch", "ECHOJ"},
             {"Dee Dee", "SMITH, JOHN", "Reversed", "ECHOJ"},
             {"Eve Stone", "John Smith", "Net to John", ""},
             {"Fay Gold", "Ann Lee", "Net to Ann", ""}});
    std::set<std::string> to_john = {"For John", "Reversed", "Net to John"};
    const std::string echoj = b / "msg/echoj";
    const std::vector<stored> echo = jam_listed(echoj);
    ASSERT_EQ(echo.size(), 4u);
    ASSERT_EQ(netmail_listed(b / "msg/netmail").size(), 2u);
    expect_no_jam_crc_of_john(board::read_file(echoj + ".jdx"));

    e2e::run_output r = b.run({"John", "Smith", "/n!:" + echoj});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, stored_run_output(b, echo, to_john));
    EXPECT_EQ(jam_listed(echoj), with(echo, summary_of(5)));

    toss(b, {{"Gus Hill", "John Smith", "Second for John", "ECHOJ"},
             {"Sysop", "All", "More rules", "ECHOJ"},
             {"Ivy Lane", "John Smith", "Net again", ""}});
    to_john.insert({"Second for John", "Net again"});
    const std::vector<stored> after = jam_listed(echoj);
    ASSERT_EQ(after.size(), 7u);
    EXPECT_EQ(after[4], summary_of(5)) << "the tosser appends after the summary";
    r = b.run({"John", "Smith", "/n!:" + echoj});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, stored_run_output(b, after, to_john));
    // The second summary goes after the tosser's messages, and the header
    // block counts all eight.
    EXPECT_EQ(jam_listed(echoj), with(after, summary_of(8)));
    EXPECT_EQ(get_u32(board::read_file(echoj + ".jhr"), support::jam_active_msgs_at), 8u) << "active_msgs";
}

// The same board read from a fidoconfig with /c: its netmail area (which
// the converter leaves out of AREAS.BBS), echo areas from an included file
// behind a conditional, a variable for their directory; and /f with no path
// takes the toss log that the config's ImportLog names. Each scan lists
// exactly the tossed mail to the user, the netmail's included.
TEST(Crashmail, TheFidoconfigGivesEveryAreaTheNetmailAmongThem)
{
    REQUIRE_CRASHMAIL();
    tosser_board b;
    toss(b, {{"Bob Ray", "John Smith", "For John", "ECHOJ"},
             {"Sysop", "All", "Rules", "ECHOJ"},
             {"Eve Stone", "John Smith", "Net to John", ""},
             {"Fay Gold", "Ann Lee", "Net to Ann", ""}});
    const std::set<std::string> to_john = {"For John", "Net to John"};
    board::write_file(b / "fido.cfg", "# the tosser's config\n"
                                      "set MSG=" + b / "msg" + "\n"
                                      "NetmailArea NETMAIL [MSG]/netmail -b Msg\n"
                                      "if [OS] == UNIX\n"
                                      "include " + b / "echoes.cfg" + "\n"
                                      "else\n"
                                      "EchoArea WRONG [MSG]/wrong -b Jam\n"
                                      "endif\n"
                                      "ImportLog " + b / "import.log" + "\n");
    board::write_file(b / "echoes.cfg", "EchoAreaDefaults -b Jam\n"
                                        "EchoArea ECHOJ [MSG]/echoj -d \"the echo\"\n"
                                        "EchoArea PASSED passthrough\n"
                                        "EchoArea NOJLR [MSG]/nojlr\n");
    board::write_file(b / "import.log", "netmail\nECHOJ\n"); // the areas that got mail, as the tosser logs them
    const std::string expect = e2e::banner() + "<date>\n" + scanning_netmail(b) +
                               lines_for(netmail_listed(b / "msg/netmail"), to_john) +
                               support::scanning_line("JAM", b / "msg/echoj") +
                               lines_for(jam_listed(b / "msg/echoj"), to_john) + e2e::closing();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"John", "Smith", "/c:" + b / "fido.cfg"},
          std::vector<std::string>{"John", "Smith", "/f", "-C:" + b / "fido.cfg"}}) {
        e2e::run_output r = b.run(args);
        EXPECT_EQ(r.code, 10) << args[2];
        EXPECT_EQ(r.out, expect) << args[2];
    }
}

// A base that DRUVO creates gets an empty lastread file, and the tosser
// then appends behind the summary. Without it (the control: the same base
// with its .jlr removed) crashmail takes the base for missing and makes it
// anew over the summary.
TEST(Crashmail, ANewBaseKeepsItsSummaryThroughTheNextToss)
{
    REQUIRE_CRASHMAIL();
    tosser_board b;
    b.list_areas({"ECHOJ", "NEWJ"});
    toss(b, {{"Bob Ray", "John Smith", "For John", "ECHOJ"}});
    for (const char* net : {"newj", "nojlr"}) {
        e2e::run_output r = b.run({"John", "Smith", "/n!:" + b / (std::string("msg/") + net)});
        ASSERT_EQ(r.code, 10) << r.out;
    }
    ASSERT_TRUE(board::file_exists(b / "msg/newj.jlr"));
    EXPECT_EQ(board::read_file(b / "msg/newj.jlr"), "");
    ::unlink((b / "msg/nojlr.jlr").c_str());

    toss(b, {{"Lee Oak", "John Smith", "New base mail", "NEWJ"}, {"Kim Ash", "All", "Hello base", "NOJLR"}});
    const std::vector<stored> newj = jam_listed(b / "msg/newj");
    EXPECT_EQ(newj, (std::vector<stored>{summary_of(1), {2, "Lee Oak", "John Smith", "New base mail"}}));
    const std::vector<stored> nojlr = jam_listed(b / "msg/nojlr");
    ASSERT_EQ(nojlr.size(), 1u) << "crashmail kept a base without .jlr: the empty .jlr may no longer be needed";
    EXPECT_EQ(nojlr[0].subject, "Hello base");

    // The next scan sees the tossed mail in the new base, not the summary.
    e2e::run_output r = b.run({"John", "Smith"});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, e2e::banner() + "<date>\n" + scanning_jam(b, "ECHOJ") +
                         lines_for(jam_listed(b / "msg/echoj"), {"For John"}) + scanning_jam(b, "NEWJ") +
                         lines_for(newj, {"New base mail"}) + scanning_netmail(b) + e2e::closing());
}

} // namespace
