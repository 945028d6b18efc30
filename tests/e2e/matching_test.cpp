// Who a message is for, end to end: aliases, names in any charset in *.MSG,
// Squish and JAM areas, and the toss log read by whole tags. Exact bytes on
// both outputs, the exit code and the stored summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "jam_board.h"

namespace {

using e2e::banner;
using e2e::closing;
using support::console_line;
using support::report_line;
using support::section_header;

// "ИВАН ПЕТРОВ" and "Иван Петров" in CP866, "иван петров" in KOI8-R, and
// "Сисоп" in CP866.
const std::string ivan_upper_cp866 = "\x88\x82\x80\x8D\x20\x8F\x85\x92\x90\x8E\x82";
const std::string ivan_cp866 = "\x88\xA2\xA0\xAD\x20\x8F\xA5\xE2\xE0\xAE\xA2";
const std::string ivan_lower_koi8 = "\xC9\xD7\xC1\xCE\x20\xD0\xC5\xD4\xD2\xCF\xD7";
const std::string sysop_cp866 = "\x91\xA8\xE1\xAE\xAF";

// The mail of each area, numbered from 1: to whom, in which charset (its
// CHRS kludge, or none), from whom.
struct addressed {
    std::string to;
    std::string chrs;
    std::string from;
};

const std::vector<addressed>& mail()
{
    static const std::vector<addressed> m = {
        {"SYSOP", "", "From 1"},                          // an alias, A to Z in either case
        {"Sysops", "", "From 2"},                         // an alias is the whole field
        {ivan_upper_cp866, "CP866 2", sysop_cp866},       // upper case, its sender in CP866 too
        {ivan_lower_koi8, "KOI8-R 2", "From 4"},          // lower case
        {"иван петров", "UTF-8 4", "From 5"},             // UTF-8, lower case
        {ivan_cp866, "", "From 6"},                       // no kludge: the default charset
        {"Ivan Petrov", "", "From 7"},                    // no one's
        {"Иван Петров", "CP866 2", "From 8"},             // the name's own bytes, whatever the kludge
        {"Petrov Ivan Sysop", "", "From 9"},              // no one's
    };
    return m;
}

std::string subject_of(std::size_t i)
{
    return "Subject " + std::to_string(i + 1);
}

// The same mail in a *.MSG area A, a Squish base SQ and a JAM base JAM, and
// an empty *.MSG net area.
struct named_board : e2e::board_dir {
    named_board()
    {
        board::make_dirs(*this / "msg/a");
        board::make_dirs(*this / "msg/net");
        board::write_file(*this / "AREAS.BBS", "first\nC:\\MSG\\A A\n$C:\\MSG\\SQ SQ\n!C:\\MSG\\JAM JAM\n");
        board::write_ftsc_lastread(*this / "msg/a", 0);
        board::squish_base sq;
        board::jam_base jam;
        for (std::size_t i = 0; i < mail().size(); i++) {
            const addressed& a = mail()[i];
            const std::string kludge = a.chrs.empty() ? "" : "CHRS: " + a.chrs;
            board::ftsc_message m{a.from, a.to, subject_of(i), "01 Jan 93  00:00:00", 0,
                                  (kludge.empty() ? "" : "\x01" + kludge + "\r") + "Hello\r"};
            board::write_ftsc_message(*this / "msg/a", static_cast<int>(i + 1), m);
            sq.messages.push_back({a.from, a.to, subject_of(i), "Hello\r", 0});
            sq.controls.push_back(kludge.empty() ? "" : "\x01" + kludge);
            board::jam_message j;
            j.subfields = {{2, 0, a.from}, {3, 0, a.to}, {6, 0, subject_of(i)}};
            if (!kludge.empty())
                j.subfields.push_back({2000, 0, kludge});
            jam.messages.push_back(j);
        }
        board::write_squish_base(*this / "msg/sq", sq);
        board::write_file(*this / "msg/sq.sql", board::squish_lastread_bytes(0));
        jam.lastread = {board::jam_lastread_for("nobody", 0)};
        board::write_jam_base(*this / "msg/jam", jam);
    }

    // The console lines of one area for the messages numbered in `numbers`;
    // the *.MSG area in the order it lists its files.
    std::string lines(const std::vector<int>& numbers, bool listed) const
    {
        std::vector<int> order;
        if (listed) {
            for (const std::string& name : e2e::listing_order(*this / "msg/a"))
                if (name.size() > 4 && name.substr(name.size() - 4) == ".msg")
                    order.push_back(std::stoi(name));
        } else {
            for (std::size_t i = 1; i <= mail().size(); i++)
                order.push_back(static_cast<int>(i));
        }
        std::string out;
        for (int n : order) {
            const auto i = static_cast<std::size_t>(n - 1);
            if (std::find(numbers.begin(), numbers.end(), n) != numbers.end())
                out += console_line(n, mail()[i].from, subject_of(i));
        }
        return out;
    }

    std::string scans(const std::vector<int>& numbers) const
    {
        return "\nScanning FTSC  : " + (*this / "msg/a") + "\n" + lines(numbers, true) +
               "\nScanning SQUISH: C:\\MSG\\SQ\n" + lines(numbers, false) + "\nScanning JAM   : C:\\MSG\\JAM\n" +
               lines(numbers, false);
    }
};

const std::vector<std::string> ivan = {"Иван", "Петров", "/a:Sysop"};

TEST(Matching, AliasesAndNamesInTheirCharsetsInEveryFormat)
{
    struct {
        const char* what;
        std::vector<std::string> env;
        std::vector<int> found;
    } cases[] = {
        {"without a default charset", {}, {1, 3, 4, 5, 8}},
        {"CP866 the default", {"DRUVO_CHARSET=cp866"}, {1, 3, 4, 5, 6, 8}},
    };
    for (const auto& c : cases) {
        named_board b;
        e2e::run_output r = b.run(ivan, c.env);
        EXPECT_EQ(r.out, banner() + "<date>\n" + b.scans(c.found) + closing()) << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
    }
}

// A message found by the alias and by the name is listed once, and the
// summary goes to the full name.
TEST(Matching, EachMatchOnceAndTheSummaryToTheFullName)
{
    named_board b;
    e2e::run_output r =
        b.run({"Иван", "Петров", "/a:Sysop", "/a:ИВАН ПЕТРОВ", "/a:sysop", "/n:C:\\MSG\\NET"});
    const std::vector<int> found = {1, 3, 4, 5, 8};
    EXPECT_EQ(r.out,
              banner() + "<date>\n" + b.scans(found) + closing("Message stored in C:\\MSG\\NET\\1.msg\n"));
    EXPECT_EQ(r.code, 10);
    std::string ftsc_lines, base_lines;
    for (const std::string& name : e2e::listing_order(b / "msg/a"))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") {
            const int n = std::stoi(name);
            if (std::find(found.begin(), found.end(), n) != found.end())
                ftsc_lines += report_line(n, mail()[n - 1].from, subject_of(n - 1));
        }
    for (int n : found)
        base_lines += report_line(n, mail()[n - 1].from, subject_of(n - 1));
    const std::string text = "You have received the following messages:\r\r" + section_header("A\n") + ftsc_lines +
                             section_header("SQ\n") + base_lines + section_header("JAM\n") + base_lines +
                             "\r Thats all folks!\r\r";
    board::ftsc_message summary{"DRUVO 2.02", "Иван Петров", "Mail Received", r.date, 9, text};
    EXPECT_EQ(board::read_file(b / "msg/net/1.msg"), board::ftsc_message_bytes(summary));
}

// A UTF-8 terminal shows a match in the charset that the test read for it.
TEST(Matching, AUtf8TerminalShowsTheCharsetTheTestRead)
{
    named_board b;
    e2e::run_output r = b.run(ivan, {"DRUVO_CONSOLE=utf8"});
    EXPECT_EQ(r.code, 10);
    const std::string shown = "Message #3    From: Сисоп                      Regarding: Subject 3\n";
    std::size_t count = 0;
    for (std::size_t at = 0; (at = r.out.find(shown, at)) != std::string::npos; at += shown.size())
        count++;
    EXPECT_EQ(count, 3u) << r.out;
}

// Without the C library's UTF-8 locale the names are compared by their
// bytes alone, and nothing is said about it.
TEST(Matching, WithoutTheLocaleTheBytesAlone)
{
    named_board b;
    e2e::run_output r = b.run(ivan, {"DRUVO_FAULT=locale:1"}, e2e::faulty_binary());
    EXPECT_EQ(r.out, banner() + "<date>\n" + b.scans({1, 8}) + closing());
    EXPECT_EQ(r.code, 10);
    // Names of ASCII alone never ask for it.
    std::map<std::string, long> calls = b.count_calls({"John", "Smith", "/a:Sysop"});
    EXPECT_EQ(calls["locale"], 0);
    EXPECT_EQ(b.count_calls(ivan)["locale"], 1);
}

// ---- The toss log.

// Areas numbered from 0 in msg/0, msg/1, ..., each holding one message for
// John Smith from "Area n".
struct tagged_board : e2e::board_dir {
    explicit tagged_board(const std::vector<std::string>& tags, const std::string& log)
    {
        std::string list = "first\n";
        for (std::size_t i = 0; i < tags.size(); i++) {
            const std::string dir = "msg/" + std::to_string(i);
            board::make_dirs(*this / dir);
            board::write_ftsc_message(*this / dir, 1, {"Area " + std::to_string(i), "John Smith", "Hi"});
            list += "C:\\MSG\\" + std::to_string(i) + " " + tags[i] + "\n";
        }
        board::write_file(*this / "AREAS.BBS", list);
        board::write_file(*this / "toss.log", log);
    }

    std::string scanned(const std::vector<int>& areas) const
    {
        std::string out;
        for (int i : areas)
            out += "\nScanning FTSC  : " + (*this / ("msg/" + std::to_string(i))) + "\n" +
                   console_line(1, "Area " + std::to_string(i), "Hi");
        return out;
    }
};

std::string untossed(const std::string& entry)
{
    return "druvo: warning: no area carries the tag " + entry + " of the toss log\n";
}

TEST(Toss, TheLogByWholeTags)
{
    struct {
        const char* what;
        std::vector<std::string> tags; // of the areas in the list's order
        std::string log;
        std::vector<int> scanned;
        std::string err;
    } cases[] = {
        {"a hierarchy, the longer tag first, the log naming both", {"RU.LINUX.CHAINIK", "RU.LINUX"},
         "RU.LINUX\nRU.LINUX.CHAINIK\n", {0, 1}, ""},
        {"the same, the log in the other order", {"RU.LINUX.CHAINIK", "RU.LINUX"}, "RU.LINUX.CHAINIK\nRU.LINUX\n",
         {0, 1}, ""},
        {"the shorter tag alone, its longer one first in the list", {"RU.LINUX.CHAINIK", "RU.LINUX"}, "RU.LINUX\n",
         {1}, ""},
        {"the longer tag alone, the shorter first in the list", {"RU.LINUX", "RU.LINUX.CHAINIK"},
         "RU.LINUX.CHAINIK\n", {1}, ""},
        {"lower-case tags in the list and the log", {"ru.linux.chainik", "ru.linux"},
         "ru.linux\r\nRu.Linux.Chainik\r\n", {0, 1}, ""},
        {"a tag with more fields on its line", {"RU.LINUX 2:5020/1159", "LOCAL ; local mail"}, "RU.LINUX\nLOCAL\n",
         {0, 1}, ""},
        {"NET still lets NETMAIL through", {"NETMAIL", "INTERNET"}, "NET\n", {0}, ""},
        {"NET lets the area NET through, not NETMAIL before it", {"NETMAIL", "NET"}, "NET\n", {1}, ""},
        {"a tag named twice lets its first two lines through", {"ECHO", "ECHO", "ECHO"}, "ECHO\nECHO\n", {0, 1}, ""},
        {"an entry that no area carries", {"LOCAL"}, "LOCAL\nNETMAIL\nFIDONEWS\n", {0},
         untossed("NETMAIL") + untossed("FIDONEWS")},
        {"a lower-case entry is told upper-cased", {"LOCAL"}, "netmail\n", {}, untossed("NETMAIL")},
    };
    for (const auto& c : cases) {
        tagged_board b(c.tags, c.log);
        e2e::run_output r = b.run({"John", "Smith", "/f:toss.log"});
        const std::string err = c.err.empty() ? "" : "<stderr>" + c.err;
        EXPECT_EQ(r.out, banner() + "<date>\n" + b.scanned(c.scanned) + closing() + err) << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
    }
}

// The area list is read a second time for the toss log; a read of it that
// fails ends the run as a failed read of the walk does, before any area is
// scanned.
TEST(Toss, TheSecondReadingOfTheListFails)
{
    tagged_board b({"LOCAL", "ECHO"}, "ECHO\n");
    // The list's first read; the log's two (its bytes, then its end); then
    // the list's second reading, its bytes and its end.
    for (const char* fault : {"DRUVO_FAULT=read:4", "DRUVO_FAULT=read:5"}) {
        e2e::run_output r = b.run({"John", "Smith", "/f:toss.log"}, {fault}, e2e::faulty_binary());
        EXPECT_EQ(r.out, banner() + "<date>\nError #AR1: fatal - Could not read AREAS.BBS file\n") << fault;
        EXPECT_EQ(r.code, 1) << fault;
    }
}

} // namespace
