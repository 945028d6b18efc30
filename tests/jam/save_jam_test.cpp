// The JAM writer in this process: a new base byte for byte, the append and
// the recount, the repairs of unfinished appends, the refusals, failed
// writes put back, the lock, and the states that a stopped run leaves.
#include "jam/save_jam.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e.h"
#include "expected.h"
#include "jam/crc.h"
#include "jam/records.h"
#include "jam/summary.h"
#include "jam_board.h"
#include "jam_check.h"
#include "jam_fixture.h"
#include "patch.h"
#include "summary.h"
#include "support.h"

namespace {

using e2e::sorted_names;
using support::december_21_1992;
using support::get_u32;
using support::jam_active_msgs_at;
using support::jam_base_msg_num_at;
using support::jam_date_created_at;
using support::jam_files_of;
using support::jam_mod_counter_at;

// Counted in seconds from the start of 1970, this is 14:05:37 on that day. An expected new base
// holds it three times: as the block's creation date and in two date fields of the summary's
// header.
constexpr std::uint32_t december_21_1992_seconds = 724946737;

const std::string report_text = "R";
// What .jdt must gain from one save: the one-byte report and the trailer that the writer puts
// after it. Tests compare whole files with this, so a byte too many or too few fails them.
const std::string stored_text = report_text + support::summary_trailer;

// ok is also true when the writer found nothing new to store, so a test that cares whether a
// message was added has to look at out or at the files.
struct saved {
    bool ok = false;
    std::string out;
};

// Runs the writer on a base path relative to the current directory, which is why the tests enter a
// temporary directory first. The report and the date are the same on each call, so two saves for
// one user make the same summary; the stopped-run test depends on that.
saved save_here(const std::string& net, const report::user_name& user = jamtest::john())
{
    report::summary_report r;
    r.text = report_text;
    saved s;
    s.out = support::run_here([&](report::run_context& run) {
        s.ok = jam::save_jam(run, r, net, report::make_summary_header(user, "", december_21_1992())) ==
               report::outcome::ok;
    });
    return s;
}

// Spells a number as the files hold it, low byte first: 0xBE43D433 becomes 33 D4 43 BE. The torn
// index entry in the repair cases is the first three of these bytes.
std::string le32(std::uint32_t v)
{
    std::string b(4, '\0');
    support::patch_u32(b, 0, v);
    return b;
}

// One subfield as stored: a 2-byte low id, a 2-byte high id of zero, the data's length in 4 bytes,
// then the data with no terminator. The id is written as a single byte, so it must stay below 256.
// "Mail Received" takes 8 + 13 = 21 bytes.
std::string subfield(std::uint16_t id, const std::string& data)
{
    return std::string(1, static_cast<char>(id)) + std::string(3, '\0') + le32(static_cast<std::uint32_t>(data.size())) +
           data;
}

// The summary's header as the table lays it out, field by field.
std::string summary_header(std::uint32_t msg_num, std::uint32_t txt_offset, const std::string& to = "john smith")
{
    // For the default name the subfields take 18 + 18 + 21 = 57 bytes. With the 76 fixed bytes
    // before them the header is 133 bytes long.
    const std::string subs = subfield(2, "DRUVO 2.02") + subfield(3, to) + subfield(6, "Mail Received");
    const std::uint32_t when = december_21_1992_seconds;
    // The length 8 is given because the literal holds NUL bytes, at the first of which a plain
    // conversion would stop. Seventeen 4-byte fields follow, which makes 8 + 68 = 76 bytes.
    // 0xFFFFFFFF in a CRC field is the value that an empty string gives.
    return std::string("JAM\0\x01\0\0\0", 8) + le32(static_cast<std::uint32_t>(subs.size())) + le32(0) +
           le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(0) + le32(0) + le32(0) + le32(when) + le32(0) + le32(when) +
           le32(msg_num) + le32(0x14) + le32(0) + le32(txt_offset) +
           le32(static_cast<std::uint32_t>(stored_text.size())) + le32(0xFFFFFFFF) + le32(0) + subs;
}

// The senders of the messages a reader lists.
std::vector<std::string> listed_senders(const std::string& base)
{
    std::vector<std::string> out;
    for (const support::jam_listed& m : support::check_jam_files(base).listed)
        out.push_back(m.from);
    return out;
}

// Counts repeats too, which is how the tests tell one stored summary from two.
long count_of(const std::vector<std::string>& v, const std::string& s)
{
    return std::count(v.begin(), v.end(), s);
}

TEST(SaveJam, ANewBaseByteForByte)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    saved s = save_here("NET");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.out, "Message stored in NET\n");
    // The fixed block is 1024 bytes: six 4-byte fields and 1000 reserved ones. After the signature
    // come the creation date, the change counter, the count of active messages, the password CRC
    // and the number of the first message.
    const std::string block = std::string("JAM\0", 4) + le32(december_21_1992_seconds) + le32(1) + le32(1) +
                              le32(0xFFFFFFFF) + le32(1) + std::string(1000, '\0');
    EXPECT_EQ(board::read_file(d / "NET.jhr"), block + summary_header(1, 0));
    EXPECT_EQ(board::read_file(d / "NET.jdt"), stored_text);
    // An index entry is 8 bytes: the CRC of the recipient's name and the header's offset in .jhr.
    // The first header starts right after the block, at 1024.
    EXPECT_EQ(board::read_file(d / "NET.jdx"), le32(0xBE43D433) + le32(1024));
    // An empty lastread file, without which a tosser would make the base
    // anew; nothing hidden left behind.
    EXPECT_EQ(board::read_file(d / "NET.jlr"), "");
    EXPECT_EQ(sorted_names(d.path), (std::vector<std::string>{"NET.jdt", "NET.jdx", "NET.jhr", "NET.jlr"}));
}

TEST(SaveJam, AppendsAndRecountsTheActiveMessages)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    board::jam_base b = board::five_jam_messages();
    // The five old messages take the numbers 10 to 14. Deleted ones keep their place in the index,
    // so the new message must become 10 + 5 = 15, not 13.
    b.base_msg_num = 10;
    b.mod_counter = 7;
    b.date_created = 12345;
    b.active_msgs = 99; // stale
    b.reserved_fill = 0xAB;
    // Two ways to be deleted: by the attribute in the message's header and by its index entry. The
    // recount has to leave out both, so 5 - 2 + 1 = 4 replaces the stale 99.
    b.messages[0].attribute = jam::attribute_deleted;
    b.messages[2].entry_deleted = true;
    const board::jam_files old = board::jam_base_bytes(b);
    board::write_jam_files("NET", old);
    ASSERT_TRUE(save_here("NET").ok);

    const std::string jhr = board::read_file(d / "NET.jhr");
    EXPECT_EQ(get_u32(jhr, jam_date_created_at), 12345u);
    EXPECT_EQ(get_u32(jhr, jam_mod_counter_at), 8u);
    EXPECT_EQ(get_u32(jhr, jam_active_msgs_at), 4u); // three listed and the new one
    EXPECT_EQ(get_u32(jhr, jam_base_msg_num_at), 10u);
    // The fields that an append may change lie in the first 24 bytes. From there to the old end
    // the file must be the same, including the reserved bytes, filled with 0xAB here to show any
    // rewrite with zeros.
    EXPECT_EQ(jhr.substr(24, old.jhr.size() - 24), old.jhr.substr(24)); // reserved bytes and old headers
    EXPECT_EQ(jhr.substr(old.jhr.size()), summary_header(15, static_cast<std::uint32_t>(old.jdt.size())));
    EXPECT_EQ(board::read_file(d / "NET.jdt"), old.jdt + stored_text);
    EXPECT_EQ(board::read_file(d / "NET.jdx"),
              old.jdx + le32(0xBE43D433) + le32(static_cast<std::uint32_t>(old.jhr.size())));

    // The scanner passes over its own summary, number 15.
    jamtest::scanned scan = jamtest::scan_echo("NET");
    // Messages 2 and 4 are the old ones listed for John, with numbers 11 and 13. The missing
    // lastread file shows that an append, unlike a creation, does not make one.
    EXPECT_EQ(scan.out, support::scanning_line("JAM", "NET") + "Could not open LASTREAD read file\n" +
                            jamtest::console_line(11, "From 2", "Subject 2") +
                            jamtest::console_line(13, "From 4", "Subject 4"));
}

TEST(SaveJam, ALongNameIsStoredWhole)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    // The full name has 39 characters. The subfield and the index CRC must both come from the
    // whole of it, or a reader that looks the name up by CRC would not find the message.
    const report::user_name u = report::make_user_name("Bartholomew-Alexander", "Fitzgerald-Smythe");
    ASSERT_TRUE(save_here("NET", u).ok);
    EXPECT_EQ(board::read_file(d / "NET.jhr").substr(1024), summary_header(1, 0, u.full));
    EXPECT_EQ(board::read_file(d / "NET.jdx"), le32(jam::jam_crc(u.full)) + le32(1024));
}

// leave damages a sound base of five messages as a stopped run would. The two distances tell what
// was cut and what was kept: 0 means that the new data starts at the old end, a larger number that
// the bytes left there are still in front of it.
struct repair_case {
    const char* what;
    std::function<void(board::jam_files&)> leave;
    bool repaired;
    std::size_t new_header_past_old; // bytes between the old end of .jhr and the new header
    std::size_t new_text_past_old;
};

TEST(SaveJam, WhatAnUnfinishedAppendLeft)
{
    const jam::jam_summary own =
        jam::build_summary({report_text + std::string(report::report_trailer), false},
                           report::make_summary_header(jamtest::john(), "", december_21_1992()));
    // The next free number, 6, and a text offset chosen here. The offset need not be the one that
    // the next append will use: the header is still known as the writer's own and cut.
    const std::vector<std::uint8_t> own_header = jam::summary_header_bytes(own, 6, 99);
    const std::string own_bytes(own_header.begin(), own_header.end());
    board::jam_base other_base;
    other_base.messages.push_back({});
    other_base.messages[0].from = "Other";
    // Skips the fixed block, which leaves one whole, valid header from another sender.
    const std::string other = board::jam_base_bytes(other_base).jhr.substr(1024);

    // Leftovers in .jhr are cut when they are a piece too short for a header, or exactly one
    // header of the writer's own that runs to the end of the file. Anything else may be another
    // program's data, so it stays and the new header goes after it. Surplus text in .jdt stays as
    // well and is not reported as a repair.
    const repair_case cases[] = {
        {"a part of an index entry", [](board::jam_files& f) { f.jdx += "\x33\xD4\x43"; }, true, 0, 0},
        {"a piece of a header", [](board::jam_files& f) { f.jhr += std::string(40, 'z'); }, true, 0, 0},
        {"its own header that no entry names", [&](board::jam_files& f) { f.jhr += own_bytes; }, true, 0, 0},
        {"both", [&](board::jam_files& f) {
             // Both files need cutting here, yet the console must show a single repair line.
             f.jhr += own_bytes;
             f.jdx += "\x33";
         }, true, 0, 0},
        {"another program's header: kept", [&](board::jam_files& f) { f.jhr += other; }, false, other.size(), 0},
        {"its own header with more after it: kept", [&](board::jam_files& f) { f.jhr += own_bytes + "zz"; }, false,
         own_bytes.size() + 2, 0},
        {"a text past every text: kept", [](board::jam_files& f) { f.jdt += "lost"; }, false, 0, 4},
        {"a named header damaged: nothing cut",
         [](board::jam_files& f) {
             // Breaks the signature of a header that the index does name. The "zz" at the end is a
             // piece that would otherwise be cut; with a named header unreadable it has to stay,
             // so the new header starts 2 bytes past the old end.
             f.jhr[f.headers[1]] = 'X';
             f.jhr += "zz";
         },
         false, 2, 0},
    };
    for (const repair_case& c : cases) {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        const board::jam_files old = board::jam_base_bytes(board::five_jam_messages());
        board::jam_files left = old;
        c.leave(left);
        board::write_jam_files("NET", left);
        saved s = save_here("NET");
        ASSERT_TRUE(s.ok) << c.what;
        EXPECT_EQ(s.out, std::string(c.repaired ? "Repaired an unfinished append in NET\n" : "") +
                             "Message stored in NET\n")
            << c.what;
        const std::string jhr = board::read_file(d / "NET.jhr"), jdx = board::read_file(d / "NET.jdx");
        const std::size_t at = old.jhr.size() + c.new_header_past_old;
        // Comparing the whole index proves two things at once: torn bytes are gone, so the new
        // entry falls on a multiple of 8, and the entry points at the place where the new header
        // really starts.
        EXPECT_EQ(jdx, old.jdx + le32(0xBE43D433) + le32(static_cast<std::uint32_t>(at))) << c.what;
        EXPECT_EQ(jhr.substr(at), summary_header(6, static_cast<std::uint32_t>(old.jdt.size() + c.new_text_past_old)))
            << c.what;
        // Readers find messages through the index, so a kept header that no entry names does not
        // count as a second summary.
        EXPECT_EQ(count_of(listed_senders("NET"), "DRUVO 2.02"), 1) << c.what;
    }
}

struct refusal_case {
    const char* what;
    std::function<void(board::jam_files&)> damage;
};

TEST(SaveJam, DamagedBasesAreRefusedUntouched)
{
    using jamtest::missing;
    // Byte 3 is the NUL that ends the signature. A missing .jdt or .jdx is damage here because the
    // header file holds messages; beside a bare header block the same files are simply made.
    const refusal_case cases[] = {
        {"a short header block", [](board::jam_files& f) { f.jhr.resize(1000); }},
        {"a wrong signature", [](board::jam_files& f) { f.jhr[3] = 1; }},
        {"no text file beside messages", [&](board::jam_files& f) { f.jdt = missing; }},
        {"no index beside messages", [&](board::jam_files& f) { f.jdx = missing; }},
    };
    for (const refusal_case& c : cases) {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        board::jam_files f = board::jam_base_bytes(board::five_jam_messages());
        c.damage(f);
        for (auto [ext, bytes] : {std::pair{".jhr", f.jhr}, {".jdt", f.jdt}, {".jdx", f.jdx}})
            jamtest::write_unless_missing(d / ("NET" + std::string(ext)), bytes);
        // Taken after the damage, so the comparison below also catches a file that the writer made
        // or extended before it refused.
        const auto before = jam_files_of(d / "NET");
        saved s = save_here("NET");
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_EQ(s.out, "Error #DW30: fatal - Damaged message base\n") << c.what;
        EXPECT_EQ(jam_files_of(d / "NET"), before) << c.what;
    }
}

TEST(SaveJam, ABareHeaderBlockGetsItsOtherFiles)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    board::jam_base b;
    // With no messages yet, the first one takes the base's own first number, 5 instead of 1.
    b.base_msg_num = 5;
    board::write_file(d / "NET.jhr", board::jam_base_bytes(b).jhr);
    ASSERT_TRUE(save_here("NET").ok);
    EXPECT_EQ(board::read_file(d / "NET.jhr").substr(1024), summary_header(5, 0));
    EXPECT_EQ(get_u32(board::read_file(d / "NET.jhr"), jam_active_msgs_at), 1u);
    EXPECT_EQ(board::read_file(d / "NET.jdt"), stored_text);
    EXPECT_EQ(board::read_file(d / "NET.jdx"), le32(0xBE43D433) + le32(1024));
}

TEST(SaveJam, ANewBaseOverLeftoversAndAStoppedRunsHiddenFiles)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    // No header file exists under any spelling, so this counts as a new base even though other
    // files of it are there. The mixed case checks that they are matched without regard to case,
    // not doubled under a second name.
    board::write_file(d / "NET.JDT", "old text");
    board::write_file(d / "net.jdx", std::string(12, 'x'));
    board::write_file(d / "Net.JLR", std::string(16, 'l')); // kept as it is
    // Longer than the 1024 + 133 bytes of the new header file. If the writer wrote over it without
    // emptying it first, the old tail would show in the comparison of .jhr below.
    board::write_file(d / ".NET.jhr.new", std::string(3000, 'h'));
    board::write_file(d / ".NET.JDT.new", "stale");
    ASSERT_TRUE(save_here("NET").ok);
    // The leftovers keep their names and are replaced; nothing else is left.
    EXPECT_EQ(sorted_names(d.path), (std::vector<std::string>{"NET.JDT", "NET.jhr", "Net.JLR", "net.jdx"}));
    EXPECT_EQ(board::read_file(d / "Net.JLR"), std::string(16, 'l'));
    EXPECT_EQ(board::read_file(d / "NET.JDT"), stored_text);
    EXPECT_EQ(board::read_file(d / "net.jdx"), le32(0xBE43D433) + le32(1024));
    EXPECT_EQ(board::read_file(d / "NET.jhr").substr(1024), summary_header(1, 0));
}

// A creation stopped after its header file was in place leaves hidden
// files that no creation writes again; the next append removes them, and
// keeps every other hidden file.
TEST(SaveJam, AnAppendRemovesWhatAStoppedCreationLeft)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    board::write_jam_base("NET", board::five_jam_messages());
    // The first six names are those that a stopped creation can leave, and they must go. The last
    // two must stay: .NET.jhr.old looks much like them but is not one of the names removed.
    for (const char* name : {".NET.jhr.new", ".NET.jdt.new", ".NET.jdx.new", ".NET.jlr.new", ".NET.jdt.old",
                             ".NET.jdx.old", ".NET.jhr.old", ".other"})
        board::write_file(d / name, "left");
    ASSERT_TRUE(save_here("NET").ok);
    EXPECT_EQ(sorted_names(d.path), (std::vector<std::string>{".NET.jhr.old", ".other", "NET.jdt", "NET.jdx", "NET.jhr"}));
}

TEST(SaveJam, PathsThatNameNoBase)
{
    struct {
        const char* what;
        std::string net;
        std::string want;
    } cases[] = {
        {"the empty path", "", "Error #JW1: fatal - Could not create JAM message base\n"},
        {"a missing directory", "nodir/NET", "Error #JW1: fatal - Could not create JAM message base\n"},
        {"a header file in a loop of links", "LOOP", "Error #JW4: fatal - Could not look up JAM header file\n"},
    };
    for (const auto& c : cases) {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        // A link to itself: looking it up fails with an error other than "not found". The writer
        // must not take that for an absent base and create one. The link is present in the other
        // cases too, so the final listing shows that they made nothing.
        ASSERT_EQ(::symlink("LOOP.jhr", (d / "LOOP.jhr").c_str()), 0);
        saved s = save_here(c.net);
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_EQ(s.out, c.want) << c.what;
        EXPECT_EQ(sorted_names(d.path), std::vector<std::string>{"LOOP.jhr"}) << c.what;
    }
}

// Writes past a file size limit fail (EFBIG), in this process alone.
struct file_size_limit {
    rlimit old{};
    void (*old_handler)(int) = nullptr;
    explicit file_size_limit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Must come before the limit is lowered: by default SIGXFSZ ends the process, and only
        // with the signal ignored does the write return an error that the writer can handle.
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit now = old;
        // Lowers the soft limit alone. The hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        now.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~file_size_limit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

// limit is worked out from the files that base makes, a few bytes past the end of the file that is
// to fail. That file has to be the longest of the three, or another write would fail first.
struct fault_case {
    const char* what;
    std::function<board::jam_files()> base;
    std::function<rlim_t(const board::jam_files&)> limit;
};

TEST(SaveJam, AFailedWritePutsEveryByteBack)
{
    auto with_big_text = [] {
        board::jam_base b = board::five_jam_messages();
        b.messages[4].text = std::string(3000, 't');
        return board::jam_base_bytes(b);
    };
    auto with_big_header = [] {
        board::jam_base b = board::five_jam_messages();
        b.messages[4].subfields = {{2, 0, "From 5"}, {3, 0, "Ann Lee"}, {2000, 0, std::string(3000, 's')}};
        return board::jam_base_bytes(b);
    };
    auto with_long_index = [] {
        board::jam_files f = board::jam_base_bytes(board::five_jam_messages());
        // The entries add 400 * 8 = 3200 bytes to the 40 of the five messages, which makes .jdx
        // the longest file. With the limit at 3240 + 4, the text and the header fit and the 8-byte
        // entry breaks off in the middle.
        for (int i = 0; i < 400; i++)
            f.jdx += std::string(8, '\xFF'); // deleted entries
        return f;
    };
    // The cases follow the order of the append: text, header, index entry. The later the failure,
    // the more has to be undone; in the last case a complete text and a complete header must be
    // cut off again.
    const fault_case cases[] = {
        {"the text, part written", with_big_text, [](const board::jam_files& f) { return f.jdt.size() + 5; }},
        {"the header, part written", with_big_header, [](const board::jam_files& f) { return f.jhr.size() + 30; }},
        {"the index entry (the commit)", with_long_index, [](const board::jam_files& f) { return f.jdx.size() + 4; }},
    };
    for (const fault_case& c : cases) {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        const board::jam_files f = c.base();
        board::write_jam_files("NET", f);
        const auto before = jam_files_of(d / "NET");
        saved s;
        {
            // The limit holds for the whole process, so it is confined to the save and lifted
            // before the checks.
            file_size_limit limit(c.limit(f));
            s = save_here("NET");
        }
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_EQ(s.out, "Error #JW3: fatal - Could not write JAM message base\n") << c.what;
        EXPECT_EQ(jam_files_of(d / "NET"), before) << c.what;
    }
}

TEST(SaveJam, AFailedNewBaseLeavesNothingAndKeepsLeftovers)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    // With no .jhr beside it this file is a leftover that a successful creation would replace.
    // After a failed one it must still be there under its name, with its old bytes.
    board::write_file(d / "NET.jdt", "old text");
    saved s;
    {
        file_size_limit limit(600); // the header file is 1024 bytes and more
        s = save_here("NET");
    }
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.out, "Error #JW3: fatal - Could not write JAM message base\n");
    EXPECT_EQ(sorted_names(d.path), std::vector<std::string>{"NET.jdt"});
    EXPECT_EQ(board::read_file(d / "NET.jdt"), "old text");
}

TEST(SaveJam, AnIndexThatWillNotOpenTakesTheMadeTextFileAway)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    const std::string bare = board::jam_base_bytes({}).jhr;
    board::write_file(d / "NET.jhr", bare);
    // A directory in the index's place cannot be opened as a file. By then the writer has made the
    // absent .jdt, which has to disappear again.
    board::make_dirs(d / "NET.jdx");
    saved s = save_here("NET");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.out, "Error #JW2: fatal - Could not open JAM message base\n");
    EXPECT_EQ(board::read_file(d / "NET.jhr"), bare);
    EXPECT_EQ(sorted_names(d.path), (std::vector<std::string>{"NET.jdx", "NET.jhr"}));
}

// The states of a run stopped after each step of its append, made from the
// files before and after a whole one: every old message still listed, and
// the next run completes or repairs, the stopped run's summary listed at
// most once. A base whose last message is the same summary and that needs
// nothing (not even its count set right) gets no second one.
TEST(SaveJam, WhatARunStoppedAtEachStepLeaves)
{
    const board::jam_files old = board::jam_base_bytes(board::five_jam_messages());
    board::jam_files whole;
    {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        board::write_jam_files("NET", old);
        ASSERT_TRUE(save_here("NET").ok);
        whole = {board::read_file(d / "NET.jhr"), board::read_file(d / "NET.jdt"), board::read_file(d / "NET.jdx"), "", {}};
    }
    const std::string old_block = old.jhr.substr(0, 1024);
    // The new header behind the old block: the state before the last step, which brings the change
    // counter and the active count up to date.
    const std::string new_header_only = old_block + whole.jhr.substr(1024);
    // committed means that the index entry is complete, so readers list the stopped run's summary.
    // Without it the next run starts again and one summary results; with it a second is added,
    // unless the base is unchanged.
    struct {
        const char* what;
        board::jam_files left;
        bool committed;
        bool repaired;
        bool unchanged = false;
    } states[] = {
        {"the text written", {old.jhr, whole.jdt, old.jdx, "", {}}, false, false},
        {"the header written", {new_header_only, whole.jdt, old.jdx, "", {}}, false, true},
        {"half the index entry", {new_header_only, whole.jdt, whole.jdx.substr(0, old.jdx.size() + 4), "", {}}, false,
         true},
        {"the index entry written, its count stale", {new_header_only, whole.jdt, whole.jdx, "", {}}, true, false},
        {"all written", whole, true, false, true},
    };
    const std::string john_old = jamtest::console_line(2, "From 2", "Subject 2") +
                                 jamtest::console_line(4, "From 4", "Subject 4");
    for (const auto& st : states) {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        board::write_jam_files("NET", st.left);
        const std::string scan_head = support::scanning_line("JAM", "NET") + "Could not open LASTREAD read file\n";
        // A committed summary is listed (below), but never reported as mail.
        EXPECT_EQ(jamtest::scan_echo("NET").out, scan_head + john_old) << st.what;
        saved s = save_here("NET");
        ASSERT_TRUE(s.ok) << st.what;
        EXPECT_EQ(s.out, std::string(st.repaired ? "Repaired an unfinished append in NET\n" : "") +
                             (st.unchanged ? "Nothing new since the last summary in NET\n" : "Message stored in NET\n"))
            << st.what;
        std::vector<std::string> listed = listed_senders("NET");
        // Five old messages and one summary make 6. Only the state with the stale count gets a
        // second summary and so 7: its entry is complete, but the block still needs setting right,
        // so the run does not stop at "Nothing new".
        const bool two = st.committed && !st.unchanged;
        EXPECT_EQ(listed.size(), two ? 7u : 6u) << st.what;
        EXPECT_EQ(count_of(listed, "DRUVO 2.02"), two ? 2 : 1) << st.what;
        // The count in the block must agree with what a reader lists, also where the stopped run
        // had left it stale.
        EXPECT_EQ(get_u32(board::read_file(d / "NET.jhr"), jam_active_msgs_at), listed.size()) << st.what;
    }
}

} // namespace
