// The JAM scanner in this process, on bases from the builder: what is new,
// what is for the user, the numbers, the subfields, and every error line.
#include <gtest/gtest.h>

#include <functional>

#include "jam/crc.h"
#include "jam/records.h"
#include "jam_board.h"
#include "jam_fixture.h"
#include "patch.h"
#include "support.h"

namespace {

using board::jam_base;
using board::jam_files;
using board::jam_message;
using jamtest::console_line;
using jamtest::missing;
using jamtest::scan_echo;
using jamtest::write_unless_missing;

// These tests run the JAM scanner in the test's own process on small bases written to a temporary
// directory, and compare the printed text exactly. A test starts from a base model or from its
// finished file bytes, changes one thing, writes the files and scans. Working on the model keeps
// the files consistent with each other, while patching the bytes makes damage that the builder
// would not write. The scan finds its files through the working directory, so each test enters its
// temporary directory before writing by relative name or scanning.
const std::string scanning = jamtest::scanning_echo;
// Expected only when there is no lastread file. A file without a record of the user, or even an
// empty one, prints nothing and counts as lastread 0.
const std::string no_lastread = "Could not open LASTREAD read file\n";
// Of the five messages in the standard base, only the second and the fourth are for John Smith.
// The numbers 2 and 4 hold as long as a case leaves base_msg_num alone.
const std::string two = console_line(2, "From 2", "Subject 2");
const std::string four = console_line(4, "From 4", "Subject 4");

board::jam_lastread_record lastread_of_john(std::uint32_t n)
{
    return board::jam_lastread_for("john smith", n);
}

// Where a field of the header of message k starts in .jhr.
std::size_t header_field(const jam_files& f, std::size_t k, std::size_t at)
{
    // k counts from 0, so k = 2 is the header of message 3. The result is an offset in the whole
    // file, ready for patch_u32.
    return f.headers[k] + at;
}

struct scan_case {
    const char* what;
    // Runs on the model before any file is written, so offsets and lengths still agree after the
    // change.
    std::function<void(jam_base&)> change;
    // Includes the lastread complaint when the case sets no lastread record, since no .jlr file is
    // then there to open.
    std::string want; // after the Scanning line
};

TEST(ScanJam, WhatIsNewAndForTheUser)
{
    // A message is new when its number is strictly above lastread: with lastread 2, message 2 is
    // old and only 4 is printed. Where the user has records 3 and then 0, the result is again only
    // 4; taking the later record would bring message 2 back.
    const scan_case cases[] = {
        {"no lastread file: everything is new", [](jam_base&) {}, no_lastread + two + four},
        {"the user's record, after another user's",
         [](jam_base& b) { b.lastread = {board::jam_lastread_for("ann lee", 0), lastread_of_john(2)}; }, four},
        {"the first record of the user wins",
         [](jam_base& b) { b.lastread = {lastread_of_john(3), lastread_of_john(0)}; }, four},
        {"no record of the user: lastread 0",
         [](jam_base& b) { b.lastread = {board::jam_lastread_for("ann lee", 4)}; }, two + four},
        {"lastread at the last message", [](jam_base& b) { b.lastread = {lastread_of_john(5)}; }, ""},
        {"the deleted bit", [](jam_base& b) { b.messages[1].attribute = jam::attribute_deleted; }, no_lastread + four},
        {"a deleted index entry", [](jam_base& b) { b.messages[3].entry_deleted = true; }, no_lastread + two},
        {"numbers from base_msg_num",
         [](jam_base& b) {
             // The second message is now 100 + 1 = 101, equal to lastread and so old; the fourth
             // is 103 and new.
             b.base_msg_num = 100;
             b.lastread = {lastread_of_john(101)};
         },
         console_line(103, "From 4", "Subject 4")},
        {"numbers wrap at 2^32 and print unsigned",
         [](jam_base& b) { b.base_msg_num = 0xFFFFFFFE; },
         no_lastread + console_line(4294967295u, "From 2", "Subject 2") + console_line(1, "From 4", "Subject 4")},
        {"above lastread compares unsigned",
         [](jam_base& b) {
             // The second message becomes 0xFFFFFFFF, just above lastread. The fourth wraps to 1,
             // which is below it, so it counts as old although it comes later in the base.
             b.base_msg_num = 0xFFFFFFFE;
             b.lastread = {lastread_of_john(0xFFFFFFFE)};
         },
         console_line(4294967295u, "From 2", "Subject 2")},
        {"the number is the position, not the header's msg_num",
         [](jam_base& b) { b.messages[1].msg_num = 77; }, no_lastread + two + four},
        {"the index CRC is not relied on",
         [](jam_base& b) {
             b.messages[1].user_crc = 0x00706AEE;
             // Message 1 is not for the user but now carries the CRC of the user's name. It must
             // stay out of the output, because the name in the header decides.
             b.messages[0].user_crc = jam::jam_crc("john smith");
         },
         no_lastread + two + four},
        {"the shared recipient rule", [](jam_base& b) { b.messages[3].to = "SMITH, John"; }, no_lastread + two + four},
    };
    for (const scan_case& c : cases) {
        support::temp_dir d;
        // Declared after d, so it is destroyed before the directory is.
        support::scoped_cwd here(d.path);
        jam_base b = board::five_jam_messages();
        c.change(b);
        board::write_jam_base("echo", b);
        jamtest::scanned s = scan_echo();
        EXPECT_EQ(s.out, scanning + c.want) << c.what;
        // The lastread complaint may be part of want without being a match, so the test looks for
        // a message line and not just for any text.
        bool any = c.want.find("Message #") != std::string::npos;
        EXPECT_EQ(s.matched, any) << c.what;
    }
}

TEST(ScanJam, ReportLinesAndTheUpperCasedPath)
{
    support::temp_dir d;
    board::make_dirs(d / "Msg");
    support::scoped_cwd here(d.path);
    jam_base b = board::five_jam_messages();
    // Above 2^31 on purpose: printed as a signed 32-bit number, 4000000001 would come out as
    // -294967295. Both the console and the report are checked for it.
    b.base_msg_num = 4000000000u;
    board::write_jam_base("Msg/Echo", b);
    jamtest::scanned s = scan_echo("Msg/Echo");
    EXPECT_EQ(s.out, support::scanning_line("JAM", "MSG/ECHO") + no_lastread + console_line(4000000001u, "From 2", "Subject 2") +
                         console_line(4000000003u, "From 4", "Subject 4"));
    EXPECT_EQ(s.report, support::section_header("ECHO\n") +
                            jamtest::report_line(4000000001u, "From 2", "Subject 2") +
                            jamtest::report_line(4000000003u, "From 4", "Subject 4"));
}

struct subfield_case {
    const char* what;
    // Each entry is the kind, hi_id and the data. In these cases kind 2 gives the sender, 3 the
    // receiver and 6 the subject.
    std::vector<board::jam_subfield> subfields;
    std::string want; // the console line, or "" for no match
};

TEST(ScanJam, TheSubfieldsOfAHeader)
{
    const std::string long_from(40, 'f'), long_subject(80, 's');
    // Some wants rest on lengths. Cut to 35 bytes, thirty x and " John Smith" keep " John" but
    // lose " Smith", so the user is not found. With 8 bytes before each subfield's data, the
    // receiver starts at 5008 in the case that fails and at 4008 in the one that matches, so the
    // limit lies between them.
    const subfield_case cases[] = {
        {"any order, other kinds between",
         {{4, 0, "1:2/3 1234abcd"}, {6, 0, "Subj"}, {0, 0, "1:2/3"}, {3, 0, "John Smith"}, {2, 0, "Ann"}},
         console_line(1, "Ann", "Subj")},
        {"the first of each kind", {{3, 0, "John Smith"}, {3, 0, "Ann Lee"}, {2, 0, "A"}, {2, 0, "B"}},
         console_line(1, "A", "")},
        {"the first receiver decides", {{3, 0, "Ann Lee"}, {3, 0, "John Smith"}}, ""},
        {"hi_id is not looked at", {{3, 0x7777, "John Smith"}, {2, 0xFFFF, "Ann"}}, console_line(1, "Ann", "")},
        {"missing sender and subject are empty", {{3, 0, "john smith"}}, console_line(1, "", "")},
        {"cut at a NUL", {{3, 0, std::string("John Smith\0x", 12)}, {2, 0, std::string("An\0n", 4)}},
         console_line(1, "An", "")},
        {"sender and subject cut to 35 and 71", {{3, 0, "John Smith"}, {2, 0, long_from}, {6, 0, long_subject}},
         console_line(1, long_from.substr(0, 35), long_subject.substr(0, 71))},
        {"the receiver cut to 35 before the test", {{3, 0, std::string(30, 'x') + " John Smith"}}, ""},
        {"a receiver past the bytes looked at", {{2000, 0, std::string(5000, 'k')}, {3, 0, "John Smith"}}, ""},
        {"a receiver just within them", {{2000, 0, std::string(4000, 'k')}, {3, 0, "John Smith"}},
         console_line(1, "", "")},
    };
    for (const subfield_case& c : cases) {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        jam_base b;
        b.messages.resize(1);
        b.messages[0].subfields = c.subfields;
        board::write_jam_base("echo", b);
        EXPECT_EQ(scan_echo().out, scanning + no_lastread + c.want) << c.what;
    }
}

TEST(ScanJam, ASubfieldLongerThanTheRestEndsTheWalk)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    jam_base b;
    b.messages.resize(1);
    b.messages[0].subfields = {{2, 0, "Ann"}, {4, 0, "msgid"}, {3, 0, "John Smith"}};
    jam_files f = board::jam_base_bytes(b);
    // The MSGID's dat_len (behind the sender's subfield of 8 + 3 bytes)
    // reaches one byte past subfield_len.
    const std::size_t msgid_len_at =
        f.headers[0] + support::jam_header_size + support::jam_subfield_data_at + 3 + support::jam_dat_len_at;
    // The sum is the MSGID's own 5 bytes, then the receiver's 8 and 10, then one more. The walk
    // stops there, so the receiver is never reached and the message does not match, even though
    // its sender was already read.
    support::patch_u32(f.jhr, msgid_len_at, 5 + 8 + 10 + 1);
    board::write_jam_files("echo", f);
    EXPECT_EQ(scan_echo().out, scanning + no_lastread);
    // Exactly to the end is still inside: then nothing is left for the receiver.
    support::patch_u32(f.jhr, msgid_len_at, 5);
    board::write_jam_files("echo", f);
    EXPECT_EQ(scan_echo().out, scanning + no_lastread + console_line(1, "Ann", ""));
}

struct error_case {
    const char* what;
    // Works on the finished bytes, so lengths and offsets elsewhere in the files keep their old
    // values.
    std::function<void(jam_files&)> damage;
    std::string want; // after the Scanning line and the lastread line
};

TEST(ScanJam, ErrorLines)
{
    // Most of these cases damage message 3, which is not for the user. Message 2 is then already
    // printed, and message 4 must not follow, because the error ends the scan of the area.
    const std::string js5 = "Error #JS5: reading JAM message header\n";
    // An index entry takes 8 bytes, so 3 * 8 + 7 leaves three whole entries and drops message 4
    // without an error. An empty index is no error either, just an area with nothing to report.
    const error_case cases[] = {
        {"no header file", [](jam_files& f) { f.jhr = missing; }, "Error #JL1: could not open JAM header file\n"},
        {"a short header block", [](jam_files& f) { f.jhr.resize(1023); }, "Error #JL2: reading JAM header file\n"},
        {"a signature in another case", [](jam_files& f) { f.jhr[0] = 'j'; }, "Error #JL2: reading JAM header file\n"},
        {"a signature without its NUL", [](jam_files& f) { f.jhr[3] = ' '; }, "Error #JL2: reading JAM header file\n"},
        {"no index", [](jam_files& f) { f.jdx = missing; }, "Error #JL3: could not open JAM index file\n"},
        {"an empty index", [](jam_files& f) { f.jdx.clear(); }, ""},
        {"a short last entry is ignored", [](jam_files& f) { f.jdx.resize(3 * 8 + 7); }, two},
        {"a header cut by the end of the file, earlier matches kept",
         [](jam_files& f) { f.jhr.resize(f.headers[3] + 75); }, two + js5},
        {"a header offset past the end", [](jam_files& f) { support::patch_u32(f.jdx, support::jam_entry_offset_at(2), 0x7FFFFFFF); },
         two + js5},
        {"a wrong signature in a new header not for the user",
         [](jam_files& f) { f.jhr[f.headers[2] + 3] = 1; }, two + js5},
        {"subfields that end past the file",
         [](jam_files& f) { support::patch_u32(f.jhr, header_field(f, 2, support::jam_subfield_len_at), 0xFFFFFFFF); }, two + js5},
        {"the checks come before the deleted bit",
         [](jam_files& f) {
             support::patch_u32(f.jhr, header_field(f, 2, support::jam_attribute_at), jam::attribute_deleted);
             f.jhr[f.headers[2]] = 'X';
         },
         two + js5},
        {"an offset of 0xFFFFFFFF is a deleted entry, never read",
         [](jam_files& f) { support::patch_u32(f.jdx, support::jam_entry_offset_at(2), 0xFFFFFFFF); }, two + four},
    };
    for (const error_case& c : cases) {
        support::temp_dir d;
        support::scoped_cwd here(d.path);
        jam_files f = board::jam_base_bytes(board::five_jam_messages());
        c.damage(f);
        write_unless_missing("echo.jhr", f.jhr);
        write_unless_missing("echo.jdx", f.jdx);
        // No echo.jlr is written in any case, which is why the lastread complaint stands in every
        // expected output.
        board::write_file("echo.jdt", f.jdt);
        jamtest::scanned s = scan_echo();
        EXPECT_EQ(s.out, scanning + no_lastread + c.want) << c.what;
        // After an error matched is false, even when message 2 was printed before it.
        EXPECT_EQ(s.matched, c.want.find("Error") == std::string::npos && !c.want.empty()) << c.what;
    }
}

TEST(ScanJam, OldMessagesAreNeverRead)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    jam_base b = board::five_jam_messages();
    b.lastread = {lastread_of_john(3)};
    jam_files f = board::jam_base_bytes(b);
    // A bad signature in a new header gives an error line, so output without one shows that these
    // three headers were skipped by number alone.
    for (std::size_t k = 0; k < 3; k++)
        f.jhr[f.headers[k]] = 'X'; // damage that a read would find
    board::write_jam_files("echo", f);
    EXPECT_EQ(scan_echo().out, scanning + four);
}

TEST(ScanJam, ALastreadFileCutAtEveryLength)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    jam_base b = board::five_jam_messages();
    b.lastread = {board::jam_lastread_for("ann lee", 0), lastread_of_john(2)};
    jam_files f = board::jam_base_bytes(b);
    board::write_jam_files("echo", f);
    // The file holds two records of 16 bytes, the user's second. From 16 to 31 bytes only the
    // other user's record is whole, so lastread is 0 and both messages are new; at 32 the user's
    // lastread of 2 counts and only message 4 is left.
    for (std::size_t n = 0; n <= f.jlr.size(); n++) {
        board::write_file("echo.jlr", f.jlr.substr(0, n));
        // Only a whole record of the user counts.
        EXPECT_EQ(scan_echo().out, scanning + (n == 32 ? four : two + four)) << n;
    }
}

} // namespace
