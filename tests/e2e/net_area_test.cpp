// The net area as a board shares it: many runs that store their summaries at
// once, and runs that find the same summary there already, in each format.
// End to end on the real binary.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "jam_board.h"
#include "jam_check.h"
#include "net_areas.h"
#include "squish_check.h"

namespace {

using e2e::board_dir;
using support::report_line;
using support::section_header;
using support::whole_summary;

const std::string nothing_new = "Nothing new since the last summary in ";

// The name of user i, none of which holds another's: "Kim1x Lee",
// "Kim2x Lee", ...
std::string first_name(int i)
{
    return "Kim" + std::to_string(i) + "x";
}

// LOCAL holds one new message for each of n users, message i + 1 for user i.
void write_mail_for_users(const board_dir& b, int n)
{
    board::make_dirs(b / "msg/local");
    board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n");
    board::write_ftsc_lastread(b / "msg/local", 0);
    for (int i = 0; i < n; i++)
        board::write_ftsc_message(b / "msg/local", i + 1,
                                  {"Sysop", first_name(i) + " Lee", "For " + first_name(i), "", 0, "x\r"});
}

std::string summary_of_user(int i)
{
    return whole_summary(section_header("LOCAL\n") + report_line(i + 1, "Sysop", "For " + first_name(i)));
}

struct concurrent_case {
    const char* what;
    std::string net_switch;
    std::string stored_prefix; // of each run's "Message stored in" line
};

// Sixteen runs started together into one net area: each stores its own
// summary, whole, under a number of its own (a *.MSG area), or appended to
// the base in turn under its lock (Squish, JAM).
TEST(NetArea, ManyRunsAtOnceStoreEverySummaryWhole)
{
    constexpr int runs = 16;
    const concurrent_case cases[] = {
        {"*.MSG", "/n:C:\\MSG\\NET", "Message stored in C:\\MSG\\NET\\"},
        {"Squish", "/n$:C:\\MSG\\SQNET", "Message stored in C:\\MSG\\SQNET\n"},
        {"JAM", "/n!:C:\\MSG\\JAMNET", "Message stored in C:\\MSG\\JAMNET\n"},
    };
    for (const concurrent_case& c : cases) {
        board_dir b;
        write_mail_for_users(b, runs);
        board::make_dirs(b / "msg/net");
        std::vector<support::run_result> results(runs);
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; i++)
            threads.emplace_back([&, i] {
                results[i] = support::run_program(e2e::druvo_binary(), {first_name(i), "Lee", c.net_switch}, b.path(),
                                                  {"DRUVO_DRIVE_C=" + b.path()});
            });
        for (std::thread& t : threads)
            t.join();
        std::set<std::string> names;
        for (int i = 0; i < runs; i++) {
            const support::run_result& r = results[i];
            EXPECT_EQ(r.code, 10) << c.what << " run " << i << "\n" << r.out;
            EXPECT_EQ(r.err, "") << c.what << " run " << i;
            const std::size_t at = r.out.find(c.stored_prefix);
            ASSERT_NE(at, std::string::npos) << c.what << " run " << i << "\n" << r.out;
            names.insert(r.out.substr(at, r.out.find('\n', at) - at));
        }
        std::multiset<std::string> stored; // the texts of every summary there
        if (c.net_switch[2] == ':') {
            EXPECT_EQ(names.size(), static_cast<std::size_t>(runs)) << "every run its own number";
            for (const std::string& name : e2e::listing_order(b / "msg/net"))
                if (name.ends_with(".msg")) {
                    const std::string bytes = board::read_file(b / ("msg/net/" + name));
                    ASSERT_GT(bytes.size(), 190u) << name;
                    EXPECT_EQ(bytes.back(), '\0') << name;
                    stored.insert(bytes.substr(190, bytes.size() - 191));
                }
        } else if (c.net_switch[2] == '$') {
            const support::squish_view v = support::check_squish_files(b / "msg/SQNET");
            EXPECT_EQ(v.problem, "");
            for (const support::stored_message& m : v.messages)
                stored.insert(m.text);
        } else {
            const support::jam_view v = support::check_jam_files(b / "msg/JAMNET");
            EXPECT_EQ(v.problem, "");
            EXPECT_EQ(v.active_msgs, static_cast<std::uint32_t>(runs));
            for (const support::jam_listed& m : v.listed)
                stored.insert(m.text);
        }
        std::multiset<std::string> wanted;
        for (int i = 0; i < runs; i++)
            wanted.insert(summary_of_user(i));
        EXPECT_EQ(stored, wanted) << c.what << ": each summary whole, once";
    }
}

// The net area's last message, and what the next run does.
enum class last_is { the_summary, summary_to_upper_case_name, one_byte_other, another_message, needing_repair };

struct unchanged_case {
    const char* what;
    last_is last;
    bool stores;
};

const unchanged_case unchanged_cases[] = {
    {"the same summary", last_is::the_summary, false},
    {"the same summary to the name in upper case", last_is::summary_to_upper_case_name, false},
    {"a summary one byte other", last_is::one_byte_other, true},
    {"another message after the summary", last_is::another_message, true},
    {"the summary in a base that needs a repair", last_is::needing_repair, true},
};

// The text that the run stores for John Smith, and the last message's.
const std::string text = whole_summary(section_header("LOCAL\n") + report_line(1, "Sysop", "For John"));

std::string last_text(last_is last)
{
    return last == last_is::one_byte_other ? text.substr(0, text.size() - 3) + "x\r\r" : text;
}

std::string last_to(last_is last)
{
    return last == last_is::summary_to_upper_case_name ? "JOHN SMITH" : "john smith";
}

// A JAM message of these texts, the rest as the builder has it.
board::jam_message jam_text(const std::string& from, const std::string& to, const std::string& subject,
                            const std::string& text)
{
    board::jam_message m;
    m.from = from;
    m.to = to;
    m.subject = subject;
    m.text = text;
    return m;
}

board::squish_base squish_net(last_is last)
{
    board::squish_base base;
    base.messages.push_back({"Sysop", "All", "Welcome", "hello\r", 0});
    base.messages.push_back({"DRUVO 2.02", last_to(last), "Mail Received", last_text(last), 0});
    if (last == last_is::another_message)
        base.messages.push_back({"Ann Lee", "All", "Later", "later\r", 0});
    return base;
}

board::jam_base jam_net(last_is last)
{
    board::jam_base base;
    base.messages.push_back(jam_text("Sysop", "All", "Welcome", "hello\r"));
    base.messages.push_back(jam_text("DRUVO 2.02", last_to(last), "Mail Received", last_text(last)));
    if (last == last_is::another_message)
        base.messages.push_back(jam_text("Ann Lee", "All", "Later", "later\r"));
    return base;
}

void write_mail_for_john(const board_dir& b)
{
    board::make_dirs(b / "msg/local");
    board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n");
    board::write_ftsc_lastread(b / "msg/local", 0);
    board::write_ftsc_message(b / "msg/local", 1, {"Sysop", "John Smith", "For John", "", 0, "x\r"});
}

// What the run printed after the walk.
std::string tail_of(const std::string& out)
{
    const std::size_t at = out.rfind("\n\n\n");
    return at == std::string::npos ? out : out.substr(at + 3);
}

std::string ends(const std::string& line)
{
    return line + "\nTime taken for DRUVO to execute is <n> seconds \n\n";
}

TEST(NetArea, NoSecondSummaryOfTheSameMailInAMsgArea)
{
    for (const unchanged_case& c : unchanged_cases) {
        if (c.last == last_is::needing_repair)
            continue; // a *.MSG area has no unfinished append
        board_dir b;
        write_mail_for_john(b);
        board::make_dirs(b / "msg/net");
        board::write_ftsc_message(b / "msg/net", 1, {"Sysop", "All", "Welcome", "", 0, "hello\r"});
        board::write_ftsc_message(b / "msg/net", 7,
                                  {"DRUVO 2.02", last_to(c.last), "Mail Received", "", 9, last_text(c.last)});
        if (c.last == last_is::another_message)
            board::write_ftsc_message(b / "msg/net", 8, {"Ann Lee", "All", "Later", "", 0, "later\r"});
        e2e::run_output r = b.run({"John", "Smith", "/n:C:\\MSG\\NET"});
        EXPECT_EQ(r.code, 10) << c.what;
        const std::string next = c.last == last_is::another_message ? "9.msg" : "8.msg";
        EXPECT_EQ(tail_of(r.out), ends(c.stores ? "Message stored in C:\\MSG\\NET\\" + next
                                                : nothing_new + "C:\\MSG\\NET\\7.msg"))
            << c.what;
        EXPECT_EQ(board::file_exists(b / ("msg/net/" + next)), c.stores) << c.what;
    }
}

TEST(NetArea, NoSecondSummaryOfTheSameMailInASquishBase)
{
    for (const unchanged_case& c : unchanged_cases) {
        board_dir b;
        write_mail_for_john(b);
        board::squish_files f = board::squish_base_bytes(squish_net(c.last));
        if (c.last == last_is::needing_repair)
            f.sqi.resize(f.sqi.size() - 12); // the summary's index entry lost
        board::write_file(b / "msg/NET.sqd", f.sqd);
        board::write_file(b / "msg/NET.sqi", f.sqi);
        e2e::run_output r = b.run({"John", "Smith", "/n$:C:\\MSG\\NET"});
        EXPECT_EQ(r.code, 10) << c.what;
        const std::string repaired = c.last == last_is::needing_repair ? "Repaired an unfinished append in C:\\MSG\\NET\n" : "";
        EXPECT_EQ(tail_of(r.out), ends(repaired + (c.stores ? "Message stored in C:\\MSG\\NET" : nothing_new + "C:\\MSG\\NET")))
            << c.what;
        const support::squish_view v = support::check_squish_files(b / "msg/NET");
        EXPECT_EQ(v.problem, "") << c.what;
        EXPECT_EQ(v.messages.size(), squish_net(c.last).messages.size() + (c.stores ? 1 : 0)) << c.what;
        if (!c.stores) {
            EXPECT_EQ(board::read_file(b / "msg/NET.sqd"), f.sqd) << c.what << ": nothing written";
            EXPECT_EQ(board::read_file(b / "msg/NET.sqi"), f.sqi) << c.what << ": nothing written";
        }
    }
}

TEST(NetArea, NoSecondSummaryOfTheSameMailInAJamBase)
{
    for (const unchanged_case& c : unchanged_cases) {
        board_dir b;
        write_mail_for_john(b);
        board::jam_files f = board::jam_base_bytes(jam_net(c.last));
        if (c.last == last_is::needing_repair)
            f.jdx += "\x01\x02\x03"; // a piece of an entry that a stopped append left
        board::write_jam_files(b / "msg/NET", f);
        e2e::run_output r = b.run({"John", "Smith", "/n!:C:\\MSG\\NET"});
        EXPECT_EQ(r.code, 10) << c.what;
        const std::string repaired = c.last == last_is::needing_repair ? "Repaired an unfinished append in C:\\MSG\\NET\n" : "";
        EXPECT_EQ(tail_of(r.out), ends(repaired + (c.stores ? "Message stored in C:\\MSG\\NET" : nothing_new + "C:\\MSG\\NET")))
            << c.what;
        const support::jam_view v = support::check_jam_files(b / "msg/NET");
        EXPECT_EQ(v.problem, "") << c.what;
        EXPECT_EQ(v.listed.size(), jam_net(c.last).messages.size() + (c.stores ? 1 : 0)) << c.what;
        if (!c.stores) {
            EXPECT_EQ(board::read_file(b / "msg/NET.jhr"), f.jhr) << c.what << ": nothing written";
            EXPECT_EQ(board::read_file(b / "msg/NET.jdx"), f.jdx) << c.what << ": nothing written";
        }
    }
}

// The last JAM message that a reader lists: a deleted one after the summary
// is passed over, and a count that a stopped append left stale makes the
// base one that is written as always.
TEST(NetArea, TheLastJamMessageIsTheLastOneListed)
{
    for (const bool deleted_after : {true, false}) {
        board_dir b;
        write_mail_for_john(b);
        board::jam_base base = jam_net(last_is::the_summary);
        if (deleted_after) {
            base.messages.push_back(jam_text("Ann Lee", "All", "Gone", "gone\r"));
            base.messages.back().attribute = 0x80000000;
        } else {
            base.active_msgs = 1; // one short: the header block of the last append was never written
        }
        board::write_jam_base(b / "msg/NET", base);
        e2e::run_output r = b.run({"John", "Smith", "/n!:C:\\MSG\\NET"});
        EXPECT_EQ(tail_of(r.out), ends(deleted_after ? nothing_new + "C:\\MSG\\NET" : "Message stored in C:\\MSG\\NET"))
            << deleted_after;
        EXPECT_EQ(support::check_jam_files(b / "msg/NET").problem, "");
    }
}

} // namespace

namespace {

// The files of a directory by name, with their bytes.
std::map<std::string, std::string> files_of(const std::string& dir)
{
    std::map<std::string, std::string> out;
    for (const std::string& name : e2e::listing_order(dir))
        if (name != "." && name != ".." && board::file_exists(dir + "/" + name))
            out[name] = board::read_file(dir + "/" + name);
    return out;
}

} // namespace

// Another run makes a new base's first file, and renames it away, between
// this run's try at making it and its opening of the one there (the twin's
// create says EEXIST where no file has the name): the run makes it then,
// and the base is what it would be without the race.
TEST(NetArea, AFileMadeAndGoneBetweenTwoCallsIsMadeAgain)
{
    for (const support::net_state& net : {support::squish_new_base(), support::jam_new_base()}) {
        SCOPED_TRACE(net.name);
        board_dir plain, raced;
        support::make_board(plain, net);
        support::make_board(raced, net);
        const std::vector<std::string> args = {"John", "Smith", net.net_switch};
        const std::string now = "DRUVO_FAULT_NOW=1798761600";
        e2e::run_output p = plain.run(args, {now}, e2e::faulty_binary());
        e2e::run_output r = raced.run(args, {now, "DRUVO_FAULT=create:1:EEXIST"}, e2e::faulty_binary());
        EXPECT_EQ(r.code, 10) << r.out;
        EXPECT_EQ(r.out, p.out);
        EXPECT_EQ(files_of(raced / support::net_dir(net)), files_of(plain / support::net_dir(net)));
    }
}
