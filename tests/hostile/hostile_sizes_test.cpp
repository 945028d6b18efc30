// Files whose fields claim more than the file holds: each board is run
// through the real binary, with a time and memory bound, and gives its
// defined line or result. The large boards are in large_boards_test.cpp.
#include <gtest/gtest.h>

#include "board.h"
#include "bounded_run.h"
#include "jam_board.h"
#include "jam_check.h"
#include "e2e.h"
#include "expected.h"
#include "patch.h"
#include "report/report.h"
#include "squish_check.h"

namespace {

using support::console_line;
using hostile::memory_bound_mb;

using support::patch_u16;
using support::patch_u32;

// Builds small message boards on disk, puts extreme values into chosen fields, runs the real
// program on them and compares its output, exit code and peak memory with what each case defines.
// The loops make a new board for each case, because the damage changes the bytes in place and a
// save changes the files. Scan tests expect the lines printed up to the damage. Save tests first
// need a match in a sound FTSC area, then expect either a refusal that keeps the base as it was or
// an appended summary.
const std::string scanning = "\nScanning SQUISH: C:\\MSG\\ECHO1\n";
const std::string two = console_line(2, "From 2", "Subject 2");
const std::string four = console_line(4, "From 4", "Subject 4");

// Messages 2 and 4 of the five are for John Smith, so an undamaged scan gives the lines two and
// four. The expected text shows how far the scan came: damage to the entry at index 3, which is
// message 4, still leaves two before the error. The offset at size - 265 is short by a single
// byte, as 28 bytes of frame header and 238 of message header need 266.
TEST(HostileSquishScan, FieldsThatClaimMoreThanTheFileHolds)
{
    struct {
        const char* what;
        void (*damage)(board::squish_files&);
        std::string expect;
    } cases[] = {
        {"header_len 0xFFFF", [](board::squish_files& f) { patch_u16(f.sqd, support::header_len_at, 0xFFFF); },
         "Error #SL8: reading message file\n"},
        {"header_len 32768, more than the file", [](board::squish_files& f) { patch_u16(f.sqd, support::header_len_at, 32768); },
         "Error #SL8: reading message file\n"},
        {"frame_header_size 0xFFFF", [](board::squish_files& f) { patch_u16(f.sqd, support::frame_header_size_at, 0xFFFF); },
         "Error #SL8: reading message file\n"},
        {"frame_header_size at the limit: 65,525 bytes a frame",
         [](board::squish_files& f) { patch_u16(f.sqd, support::frame_header_size_at, 65535 - 248); },
         "Error #SS11: reading file during scan\n"},
        {"frame_header_size at the limit over a file that holds it: a read of 65,525 bytes a frame",
         [](board::squish_files& f) {
             // The second message's header, moved to where the long frame header ends.
             const std::size_t fhs = 65535 - 248;
             patch_u16(f.sqd, support::frame_header_size_at, static_cast<std::uint16_t>(fhs));
             std::string msg = f.sqd.substr(f.frames[1] + 28, 238);
             // The file must grow before the replace, since a start past the end of the string
             // throws std::out_of_range. With 70000 more bytes, a read of 65287 + 238 = 65,525
             // fits from even the last frame. The other messages find zeros where their headers
             // should be, so two is the only line.
             f.sqd.resize(f.sqd.size() + 70000, '\0');
             f.sqd.replace(f.frames[1] + fhs, msg.size(), msg);
         },
         two},
        {"msg_count 0xFFFFFFFF", [](board::squish_files& f) { patch_u32(f.sqd, support::msg_count_at, 0xFFFFFFFF); },
         ""},
        {"msg_count 0x7FFFFFFF over five entries",
         [](board::squish_files& f) { patch_u32(f.sqd, support::msg_count_at, 0x7FFFFFFF); }, two + four},
        {"a frame offset at 4 GB less one", [](board::squish_files& f) { patch_u32(f.sqi, support::entry_frame_at(3), 0xFFFFFFFF); },
         two + "Error #SS11: reading file during scan\n"},
        {"a frame offset just short of the end", [](board::squish_files& f) { patch_u32(f.sqi, support::entry_frame_at(3), static_cast<std::uint32_t>(f.sqd.size() - 265)); },
         two + "Error #SS11: reading file during scan\n"},
        {"every entry at one frame", [](board::squish_files& f) {
             // Only the frame offsets change: the entries keep their own numbers, so message 2 is
             // listed five times, as 1 to 5.
             for (int i = 0; i < 5; i++)
                 patch_u32(f.sqi, support::entry_frame_at(static_cast<std::size_t>(i)), f.frames[1]);
         },
         console_line(1, "From 2", "Subject 2") + two + console_line(3, "From 2", "Subject 2") +
             console_line(4, "From 2", "Subject 2") + console_line(5, "From 2", "Subject 2")},
        {"a lastread UID of 0xFFFFFFFF", [](board::squish_files&) {}, ""},
    };
    for (const auto& c : cases) {
        e2e::board_dir b;
        board::make_dirs(b / "msg");
        board::write_file(b / "AREAS.BBS", "first\n$c:\\msg\\echo1 ECHO1\n");
        board::squish_files f = board::squish_base_bytes(board::five_messages());
        c.damage(f);
        board::write_file(b / "msg/echo1.sqd", f.sqd);
        board::write_file(b / "msg/echo1.sqi", f.sqi);
        // The last case leaves the base alone and puts its extreme value in the lastread file
        // instead. It is picked by the word lastread in its description, so rewording that text
        // would write 0 and bring both messages back. The other cases need the 0, which makes all
        // messages new.
        bool all_read = std::string(c.what).find("lastread") != std::string::npos;
        board::write_file(b / "msg/echo1.sql", board::squish_lastread_bytes(all_read ? 0xFFFFFFFF : 0));
        hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"});
        EXPECT_EQ(r.out, e2e::whole_output(scanning + c.expect) + e2e::scan_error_told(c.expect, "C:\\MSG\\ECHO1"))
            << c.what;
        // An error line during a scan does not change the exit code; a refused save ends with 1.
        EXPECT_EQ(r.code, 10) << c.what;
        EXPECT_LE(r.peak_rss_mb, memory_bound_mb) << c.what;
    }
}

// A file is new when its number, as a signed 16-bit value, is greater than the lastread word.
// 0x7FFF is the largest such value, so nothing can be new. After 0xFFFF, which is -1, the numbers
// 0, 1 and 32767 are new, and so is README.MSG, which counts as 0.
TEST(HostileFtscScan, LastreadWordsAtTheEndsOfTheRange)
{
    // The files are all for John Smith; the lastread word decides.
    const char* names[] = {"0.MSG", "1.MSG", "README.MSG", "32767.MSG", "40000.MSG", "65535.MSG"};
    struct {
        std::uint16_t lastread;
        std::vector<std::string> fresh;
    } cases[] = {
        {0x7FFF, {}},
        {0xFFFF, {"0.MSG", "1.MSG", "README.MSG", "32767.MSG"}}, // -1: 40000 is -25536, 65535 is -1
    };
    for (const auto& c : cases) {
        e2e::board_dir b;
        board::make_dirs(b / "msg/local");
        board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n");
        for (const char* n : names)
            board::write_file(b / ("msg/local/" + std::string(n)), board::ftsc_message_bytes({"Sysop", "John Smith", n, "", 0, "x\r"}));
        // The user's lastread is the second word of the file, low byte first: after two zero
        // bytes, 0x7FFF is written as FF 7F.
        board::write_file(b / "msg/local/lastread", std::string(2, '\0') + static_cast<char>(c.lastread & 0xFF) +
                                                        static_cast<char>(c.lastread >> 8));
        std::string lines;
        // The expected lines follow the order in which the directory lists its files, which
        // depends on the file system, and not the order of names or of c.fresh. The subject is the
        // file name, which tells 0.MSG from README.MSG although both are numbered 0.
        for (const std::string& n : e2e::listing_order(b / "msg/local"))
            for (const std::string& f : c.fresh)
                if (n == f)
                    lines += console_line(n == "32767.MSG" ? 32767 : n == "1.MSG" ? 1 : 0, "Sysop", n);
        hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"});
        EXPECT_EQ(r.out, e2e::whole_output("\nScanning FTSC  : " + b.path() + "/msg/local\n" + lines)) << c.lastread;
        EXPECT_EQ(r.code, 10) << c.lastread;
        EXPECT_LE(r.peak_rss_mb, memory_bound_mb) << c.lastread;
    }
}

// A net area with one FTSC area to scan: its match is the summary.
struct net_board : e2e::board_dir {
    // Without a match there would be no summary to save, so the one message here is for John
    // Smith. The net base is not in AREAS.BBS: a test writes it as msg/NET and names it with the
    // /n argument.
    net_board()
    {
        board::make_dirs(*this / "msg/local");
        board::write_file(*this / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n");
        board::write_ftsc_message(*this / "msg/local", 1, {"Sysop", "John Smith", "Hello", "", 0, "x\r"});
    }
    std::string scanned() const { return "\nScanning FTSC  : " + path() + "/msg/local\n" + console_line(1, "Sysop", "Hello"); }
};

// The writer on a net base whose fields claim too much: refused with the
// base as it was where the append would rely on them; otherwise stored, with
// no damage that was not there before.
TEST(HostileSquishSave, FieldsThatClaimTooMuch)
{
    // A sixth message passes max_msgs, so the trim has to drop one. skip_msg spares the first two,
    // which makes frames[2] the one to go, while the trim cases below damage the link in
    // frames[1].
    board::squish_base with_trim = board::five_messages();
    with_trim.max_msgs = 5;
    with_trim.skip_msg = 2;
    struct {
        const char* what;
        board::squish_base base;
        void (*damage)(board::squish_files&);
        bool refused;
    } cases[] = {
        {"a last frame whose length passes the end of the file", board::five_messages(),
         [](board::squish_files& f) { patch_u32(f.sqd, f.frames[4] + 12, 0xFFFFFF00); }, true},
        {"msg_count 0xFFFFFFFF", board::five_messages(),
         [](board::squish_files& f) { patch_u32(f.sqd, support::msg_count_at, 0xFFFFFFFF); }, true},
        // The trim follows the links of the frame it drops, not these.
        {"a trim over a frame that points at itself", with_trim,
         [](board::squish_files& f) { patch_u32(f.sqd, f.frames[1] + 4, f.frames[1]); }, false},
        {"a trim over a circle of frames", with_trim,
         [](board::squish_files& f) { patch_u32(f.sqd, f.frames[1] + 4, f.frames[0]); }, false},
        {"an index one short over a circle of frames", board::five_messages(),
         [](board::squish_files& f) {
             // An index entry takes 12 bytes, so 48 keep four of the five and leave the last
             // message without one, as an append cut off halfway would. The link at offset 4 of
             // the third frame then leads back to the second, and a walk along the chain would
             // never end by itself.
             f.sqi.resize(48);
             patch_u32(f.sqd, f.frames[2] + 4, f.frames[1]);
         },
         false},
    };
    for (const auto& c : cases) {
        net_board b;
        board::squish_files f = board::squish_base_bytes(c.base);
        c.damage(f);
        board::write_file(b / "msg/NET.sqd", f.sqd);
        board::write_file(b / "msg/NET.sqi", f.sqi);
        hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith", "/n$:C:\\MSG\\NET"});
        EXPECT_LE(r.peak_rss_mb, memory_bound_mb) << c.what;
        if (c.refused) {
            // The local area is scanned and its match printed before the net base is refused.
            EXPECT_EQ(r.out, e2e::banner() + "<date>\n" + b.scanned() + "\n\nError #DW30: fatal - Damaged message base\n")
                << c.what;
            EXPECT_EQ(r.code, 1) << c.what;
            EXPECT_EQ(board::read_file(b / "msg/NET.sqd"), f.sqd) << c.what;
            EXPECT_EQ(board::read_file(b / "msg/NET.sqi"), f.sqi) << c.what;
            continue;
        }
        EXPECT_EQ(r.code, 10) << c.what << "\n" << r.out;
        // Taken from the bytes in memory, because the files on disk have the new message by now.
        // The damage put in on purpose may stay, so only findings that are not in this view count
        // against the writer.
        const support::squish_view before = support::check_squish_base(f.sqd, f.sqi);
        const support::squish_view after = support::check_squish_files(b / "msg/NET");
        EXPECT_EQ(support::new_findings(before, after), std::vector<std::string>{}) << c.what;
        // back() on an empty vector is undefined, so the test must stop here.
        ASSERT_FALSE(after.messages.empty()) << c.what;
        EXPECT_EQ(after.messages.back().subject, "Mail Received") << c.what;
    }
}

// A board of one JAM area, C:\MSG\JAMECHO: five messages, the second and
// fourth to John Smith, numbered from 1.
struct jam_board : e2e::board_dir {
    // Takes the files already damaged, so a case must change them before it makes the board. They
    // are written as jamecho while AREAS.BBS says JAMECHO: the scan has to find them whatever the
    // case of the letters.
    explicit jam_board(const board::jam_files& f)
    {
        board::make_dirs(*this / "msg");
        board::write_file(*this / "AREAS.BBS", "first\n!C:\\MSG\\JAMECHO JAMECHO\n");
        board::write_jam_files(*this / "msg/jamecho", f);
    }
};

const std::string scanning_jam = "\nScanning JAM   : C:\\MSG\\JAMECHO\n";
const std::string no_jam_lastread = "Could not open LASTREAD read file\n";
const std::string js5 = "Error #JS5: reading JAM message header\n";

// The header of message n (from 1), and the index entry's offset field of it.
std::size_t header_of(const board::jam_files& f, std::size_t n)
{
    // n must be at least 1, as 0 would wrap to a huge index. jam_entry_offset_at counts from 0, so
    // header_of(f, 4) and jam_entry_offset_at(3) belong to the same message.
    return f.headers[n - 1];
}

// Damage to message 4 comes after message 2 has been listed, so two stands before the error line.
// A dat_len that ends the walk early is no error: without a receiver the message is simply not for
// John Smith. Numbers are base_msg_num plus the entry's place in 32 bits: from 0xFFFFFFFE, message
// 2 is 4294967295, message 3 is 0 and message 4 is 1.
TEST(HostileJamScan, FieldsThatClaimMoreThanTheFileHolds)
{
    using support::jam_entry_offset_at;
    struct {
        const char* what;
        void (*damage)(board::jam_files&);
        std::string expect;
    } cases[] = {
        {"subfield_len 0xFFFFFFFF", [](board::jam_files& f) { patch_u32(f.jhr, header_of(f, 4) + support::jam_subfield_len_at, 0xFFFFFFFF); },
         two + js5},
        {"a subfield's dat_len 0xFFFFFFFF: the walk ends before the receiver",
         [](board::jam_files& f) { patch_u32(f.jhr, header_of(f, 4) + support::jam_header_size + support::jam_dat_len_at, 0xFFFFFFFF); }, two},
        {"hdr_offset 0xFFFFFFFE, past the end",
         [](board::jam_files& f) { patch_u32(f.jdx, jam_entry_offset_at(3), 0xFFFFFFFE); }, two + js5},
        {"hdr_offset just short of the end",
         [](board::jam_files& f) { patch_u32(f.jdx, jam_entry_offset_at(3), static_cast<std::uint32_t>(f.jhr.size() - 40)); },
         two + js5},
        {"hdr_offset 0xFFFFFFFF: deleted, never read",
         [](board::jam_files& f) { patch_u32(f.jdx, jam_entry_offset_at(3), 0xFFFFFFFF); }, two},
        {"base_msg_num 0xFFFFFFFE: the numbers wrap to 0",
         [](board::jam_files& f) { patch_u32(f.jhr, support::jam_base_msg_num_at, 0xFFFFFFFE); },
         console_line(4294967295, "From 2", "Subject 2") + console_line(1, "From 4", "Subject 4")},
    };
    for (const auto& c : cases) {
        board::jam_files f = board::jam_base_bytes(board::five_jam_messages());
        c.damage(f);
        jam_board b(f);
        hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"});
        EXPECT_EQ(r.out, e2e::whole_output(scanning_jam + no_jam_lastread + c.expect) +
                             e2e::scan_error_told(c.expect, "C:\\MSG\\JAMECHO"))
            << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
        EXPECT_LE(r.peak_rss_mb, memory_bound_mb) << c.what;
    }
}

// A lastread file of a million records (16 MB), the user's the last of
// them: read in pieces, its lastread found.
TEST(HostileJamScan, ALastreadFileOfAMillionRecords)
{
    board::jam_base base = board::five_jam_messages();
    base.lastread.assign(999999, board::jam_lastread_for("Ann Lee", 5));
    // With a lastread of 3, messages 4 and 5 are new and only 4 is for John Smith. The result
    // tells a wrong record from a missing one: Ann Lee's 5 would leave nothing new, and no record
    // at all would list message 2 as well.
    base.lastread.push_back(board::jam_lastread_for("John Smith", 3));
    jam_board b(board::jam_base_bytes(base));
    hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"});
    EXPECT_EQ(r.out, e2e::whole_output(scanning_jam + four));
    EXPECT_EQ(r.code, 10);
    EXPECT_LE(r.peak_rss_mb, memory_bound_mb);
}

// The writer on a net base whose named headers claim too much. Where a
// named header claims bytes past the end of the header file, the new header
// would go where it points, so the base is refused with every byte kept;
// a text past the text file is counted out of active_msgs, nothing of it is
// cut, and the summary is appended after it.
TEST(HostileJamSave, NamedHeadersThatClaimTooMuch)
{
    using support::jam_entry_offset_at;
    struct {
        const char* what;
        void (*damage)(board::jam_files&);
        bool refused;
    } cases[] = {
        {"subfield_len 0xFFFFFFFF", [](board::jam_files& f) { patch_u32(f.jhr, header_of(f, 5) + support::jam_subfield_len_at, 0xFFFFFFFF); }, true},
        {"hdr_offset 0xFFFFFFFE", [](board::jam_files& f) { patch_u32(f.jdx, jam_entry_offset_at(4), 0xFFFFFFFE); }, true},
        {"hdr_offset at the end of the header file",
         [](board::jam_files& f) { patch_u32(f.jdx, jam_entry_offset_at(4), static_cast<std::uint32_t>(f.jhr.size())); },
         true},
        {"txt_offset and txt_len past the text file", [](board::jam_files& f) {
             // Added in 32 bits, the two wrap to 0xFFFFFEFF, which is still far past the end of
             // the text file.
             patch_u32(f.jhr, header_of(f, 5) + support::jam_txt_offset_at, 0xFFFFFF00);
             patch_u32(f.jhr, header_of(f, 5) + support::jam_txt_len_at, 0xFFFFFFFF);
         }, false},
    };
    for (const auto& c : cases) {
        net_board b;
        board::jam_files f = board::jam_base_bytes(board::five_jam_messages());
        c.damage(f);
        board::write_jam_files(b / "msg/NET", f);
        // Must be read before the run, since the save changes these files.
        const support::jam_view before = support::check_jam_files(b / "msg/NET");
        hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith", "/n!:C:\\MSG\\NET"});
        EXPECT_LE(r.peak_rss_mb, memory_bound_mb) << c.what;
        if (c.refused) {
            EXPECT_EQ(r.out, e2e::banner() + "<date>\n" + b.scanned() + "\n\nError #DW30: fatal - Damaged message base\n") << c.what;
            EXPECT_EQ(r.code, 1) << c.what;
            EXPECT_EQ(board::read_file(b / "msg/NET.jhr"), f.jhr) << c.what;
            EXPECT_EQ(board::read_file(b / "msg/NET.jdt"), f.jdt) << c.what;
            EXPECT_EQ(board::read_file(b / "msg/NET.jdx"), f.jdx) << c.what;
            continue;
        }
        EXPECT_EQ(r.out, e2e::whole_output(b.scanned(), "Message stored in C:\\MSG\\NET\n")) << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
        const support::jam_view after = support::check_jam_files(b / "msg/NET");
        ASSERT_EQ(after.listed.size(), before.listed.size() + 1) << c.what;
        EXPECT_EQ(after.findings, before.findings) << c.what;
        EXPECT_EQ(after.active_msgs, after.not_deleted) << c.what;
        // The first 1024 bytes are the base's own header, with counts that a save updates. From
        // there to the old end every byte must be kept, and the new message header must start
        // exactly at that end.
        EXPECT_EQ(board::read_file(b / "msg/NET.jhr").substr(1024, f.jhr.size() - 1024), f.jhr.substr(1024)) << c.what;
        EXPECT_EQ(after.listed.back().hdr_offset, f.jhr.size()) << c.what;
        EXPECT_EQ(after.listed.back().subject, "Mail Received") << c.what;
    }
}

} // namespace
