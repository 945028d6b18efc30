// Boards of gigabytes, a million lines and a hundred thousand files: each
// run gives its defined result within a time and memory bound that is a
// small multiple of what the run must hold (a piece of the index, the toss
// log's entries, one directory entry at a time).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "board.h"
#include "bounded_run.h"
#include "jam_board.h"
#include "e2e.h"
#include "expected.h"
#include "patch.h"
#include "report/report.h"

namespace {

using support::console_line;

// The sanitizer's shadow and quarantine come on top of what a run holds.
long bound_mb(long release_mb)
{
    return hostile::sanitized ? release_mb * 3 + 300 : release_mb;
}

TEST(LargeBoards, AnIndexThatClaimsFourGigabytes)
{
    // The five entries, then a hole to 4 GiB: the scanner reads it in
    // pieces of 1 MiB. With msg_count 0x7FFFFFFF every entry is visited.
    const unsigned long long size = 4ull << 30;
    const std::string scanning = "\nScanning SQUISH: C:\\MSG\\ECHO1\n";
    const std::string both = console_line(2, "From 2", "Subject 2") + console_line(4, "From 4", "Subject 4");
    for (std::uint32_t msg_count : {5u, 0x7FFFFFFFu}) {
        e2e::board_dir b;
        board::make_dirs(b / "msg");
        board::write_file(b / "AREAS.BBS", "first\n$c:\\msg\\echo1 ECHO1\n");
        board::squish_files f = board::squish_base_bytes(board::five_messages());
        support::patch_u32(f.sqd, support::msg_count_at, msg_count);
        board::write_file(b / "msg/echo1.sqd", f.sqd);
        board::write_file(b / "msg/echo1.sql", board::squish_lastread_bytes(0));
        hostile::write_sparse(b / "msg/echo1.sqi", f.sqi, size);
        hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"}, {600, bound_mb(64)});
    EXPECT_EQ(r.out, e2e::whole_output(scanning + both)) << msg_count;
        EXPECT_EQ(r.code, 10) << msg_count;
        EXPECT_LE(r.peak_rss_mb, bound_mb(16)) << msg_count;
    }
}

TEST(LargeBoards, AJamIndexThatClaimsFourGigabytes)
{
    // A hole of 4 GiB less the five entries, which end the index: every
    // entry of the hole is old (at or below lastread) and costs no read of
    // its own; the index is read in pieces of 64 KiB, and the messages at
    // the end get their numbers in full.
    const unsigned long long size = 4ull << 30, entries = size / 8;
    board::jam_files f = board::jam_base_bytes(board::five_jam_messages());
    board::jam_base lastread;
    lastread.lastread = {board::jam_lastread_for("John Smith", static_cast<std::uint32_t>(entries - 5))};
    f.jlr = board::jam_base_bytes(lastread).jlr;
    e2e::board_dir b;
    board::make_dirs(b / "msg");
    board::write_file(b / "AREAS.BBS", "first\n!c:\\msg\\jamecho JAMECHO\n");
    const std::string jdx = f.jdx;
    f.jdx.clear();
    board::write_jam_files(b / "msg/jamecho", f);
    hostile::write_sparse(b / "msg/jamecho.jdx", "", size);
    int fd = ::open((b / "msg/jamecho.jdx").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, jdx.data(), jdx.size(), static_cast<off_t>(size - jdx.size())), static_cast<ssize_t>(jdx.size()));
    ::close(fd);
    hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"}, {600, bound_mb(64)});
    EXPECT_EQ(r.out, e2e::whole_output("\nScanning JAM   : C:\\MSG\\JAMECHO\n" + console_line(static_cast<long long>(entries - 3), "From 2", "Subject 2") +
                         console_line(static_cast<long long>(entries - 1), "From 4", "Subject 4")));
    EXPECT_EQ(r.code, 10);
    EXPECT_LE(r.peak_rss_mb, bound_mb(16));
}

TEST(LargeBoards, AnAreaListLineOfTwoGigabytesWithoutANewline)
{
    // One area, then 2 GiB of NUL bytes without a newline: read 79 bytes at
    // a time through a buffer of 16 KiB, never more.
    e2e::board_dir b;
    board::make_dirs(b / "msg/local");
    board::write_ftsc_message(b / "msg/local", 1, {"Sysop", "John Smith", "Hello", "", 0, "x\r"});
    hostile::write_sparse(b / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n", 2ull << 30);
    hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"}, {600, bound_mb(64)});
    EXPECT_EQ(r.out, e2e::whole_output("\nScanning FTSC  : " + b.path() + "/msg/local\n" + console_line(1, "Sysop", "Hello")));
    EXPECT_EQ(r.code, 10);
    EXPECT_LE(r.peak_rss_mb, bound_mb(16));
}

TEST(LargeBoards, ATossLogOfAMillionLines)
{
    // Every entry is kept: about 13 MB of text and a million references.
    e2e::board_dir b;
    board::make_dirs(b / "msg/last");
    board::make_dirs(b / "msg/other");
    board::write_ftsc_message(b / "msg/last", 1, {"Sysop", "John Smith", "Last", "", 0, "x\r"});
    board::write_ftsc_message(b / "msg/other", 1, {"Sysop", "John Smith", "Other", "", 0, "x\r"});
    board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\OTHER NOT_IN_THE_LOG\nC:\\MSG\\LAST TAG1000000\n");
    std::string log;
    log.reserve(13'000'000);
    for (int i = 1; i <= 1'000'000; i++)
        log += "TAG" + std::to_string(i) + "\n";
    board::write_file(b / "TOSS.LOG", log);
    hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith", "/f:TOSS.LOG"}, {600, bound_mb(160)});
    // TAG1000000 is the last area's whole tag; no area carries any other
    // entry, and each of them says so.
    std::string warnings = "<stderr>";
    warnings.reserve(70'000'000);
    for (int i = 1; i < 1'000'000; i++)
        warnings += "druvo: warning: no area carries the tag TAG" + std::to_string(i) + " of the toss log\n";
    EXPECT_TRUE(r.out == e2e::whole_output("\nScanning FTSC  : " + b.path() + "/msg/last\n" +
                                           console_line(1, "Sysop", "Last")) + warnings)
        << r.out.substr(0, 2000);
    EXPECT_EQ(r.code, 10);
    EXPECT_LE(r.peak_rss_mb, bound_mb(64));
}

TEST(LargeBoards, AHundredThousandFilesInOneFtscDirectory)
{
    // The numbers wrap at 16 bits: with lastread 32760 the new files are
    // those whose number is 32761 to 32767 modulo 65536. Only they are
    // written with a header; the others are empty and never opened.
    e2e::board_dir b;
    board::make_dirs(b / "msg/big");
    board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\BIG BIG\n");
    board::write_ftsc_lastread(b / "msg/big", 32760);
    for (int n = 1; n <= 100'000; n++) {
        auto number = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
        std::string name = std::to_string(n) + ".MSG";
        board::write_file(b / ("msg/big/" + name),
                          number > 32760 ? board::ftsc_message_bytes({"Sysop", "John Smith", name, "", 0, "x\r"}) : "");
    }
    std::string lines;
    for (const std::string& name : e2e::listing_order(b / "msg/big")) {
        int n = std::atoi(name.c_str());
        auto number = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
        if (name.size() > 4 && number > 32760)
            lines += console_line(number, "Sysop", name);
    }
    hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith"}, {600, bound_mb(64)});
    EXPECT_EQ(r.out, e2e::whole_output("\nScanning FTSC  : " + b.path() + "/msg/big\n" + lines));
    EXPECT_EQ(r.code, 10);
    EXPECT_LE(r.peak_rss_mb, bound_mb(32));
}

} // namespace
