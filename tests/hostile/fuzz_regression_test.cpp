// Bases that the writer's fuzz target found it mishandling, made again by
// the builders: each must be refused with its error line and left as it
// was, or given the summary in a base that did not grow past the new frame
// and holds no damage that was not there before, within the memory bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "board.h"
#include "bounded_run.h"
#include "e2e.h"
#include "expected.h"
#include "patch.h"
#include "report/report.h"
#include "squish_check.h"

namespace {

using support::console_line;
using hostile::memory_bound_mb;

using support::patch_u32;



TEST(FuzzFound, TheWriterRefusesOrLeavesASoundBase)
{
    board::squish_base one = board::old_messages(1);
    one.max_msgs = 1;
    board::squish_base header_alone;
    header_alone.next_uid = 5;
    // What each case must end in: refused as damaged with the base as it
    // was, stored, or stored after a repair.
    enum class ending { refused, stored, repaired };
    struct {
        const char* what;
        board::squish_base base;
        void (*damage)(board::squish_files&);
        ending how;
    } cases[] = {
        // The new frame went to end_frame, 4 GB out, and end_frame wrapped.
        {"end_frame far past the end of the data file", board::old_messages(3),
         [](board::squish_files& f) { patch_u32(f.sqd, support::end_frame_at, 0xFFFFFF00); }, ending::refused},
        // The repair walked a circle msg_count times, holding every frame.
        {"an index one short, a circle of frames and msg_count 0xFFFFFFF0", board::old_messages(5),
         [](board::squish_files& f) {
             f.sqi.resize(48);
             patch_u32(f.sqd, support::msg_count_at, 0xFFFFFFF0);
             patch_u32(f.sqd, f.frames[2] + 4, f.frames[1]);
         }, ending::refused},
        // The message went in as the 655,105th, with an index of one entry.
        {"a header alone that counts 655,104 messages", header_alone,
         [](board::squish_files& f) { patch_u32(f.sqd, support::msg_count_at, 655104); }, ending::refused},
        // The message got UID 0, which no scan ever finds new.
        {"a header alone whose next_uid is 0", header_alone,
         [](board::squish_files& f) { patch_u32(f.sqd, support::next_uid_at, 0); }, ending::refused},
        // The repair rebuilt the index of frames that were no message
        // frames, then refused the base it had already changed.
        {"an index one short over frames without their signature", board::old_messages(3),
         [](board::squish_files& f) {
             f.sqi.resize(24);
             patch_u32(f.sqd, f.frames[0], 0);
         }, ending::repaired},
        // The trim read before its block when it dropped the last entry.
        {"one message and max_msgs 1", one, [](board::squish_files&) {}, ending::stored},
        // The new frame became first_frame, and the index's first entry
        // no longer the chain's.
        {"msg_count 1, no last_frame, first_frame past the file", one,
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::last_frame_at, 0);
             patch_u32(f.sqd, support::first_frame_at, 65792);
         }, ending::refused},
        // The chain shorter than the index: the checker took every entry
        // after the new frame's place in the chain for one out of place.
        {"an index one short of a chain that skips two frames", board::old_messages(6),
         [](board::squish_files& f) {
             f.sqi.resize(60);
             patch_u32(f.sqi, support::entry_frame_at(0), 0x01000100);
             patch_u32(f.sqd, f.frames[0] + 4, f.frames[3]);
             patch_u32(f.sqd, f.frames[3] + 8, f.frames[2]);
         }, ending::repaired},
        // The repair's link changed where a frame that is no frame of the
        // chain, read in the middle of one, led out of the frames.
        {"a torn last entry and a chain through a frame inside another", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 5);
             patch_u32(f.sqd, f.frames[2] + 4, f.frames[3] + 2);
             patch_u32(f.sqd, f.frames[3] + 4, 0x72000000);
             patch_u32(f.sqi, support::entry_frame_at(4), 0);
             patch_u32(f.sqi, support::entry_uid_at(4), 0);
         }, ending::repaired},
        // A link past end_frame led, once the new frame was there, into
        // the middle of it.
        {"a trim, and a link past the frames to where the new frame goes", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 5);
             patch_u32(f.sqd, f.frames[1] + 4, static_cast<std::uint32_t>(f.sqd.size()) + 208);
         }, ending::stored},
        // An index whose last entry repeats the one before it looked like
        // the old index of a trim past spared messages, and was "repaired".
        {"a trim past spared ones, the index's last entry a repeat", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 5);
             patch_u32(f.sqd, support::skip_msg_at, 2);
             patch_u32(f.sqi, support::entry_frame_at(4), f.frames[3]);
         }, ending::stored},
        // A fault in the chain past msg_count came to light when the
        // append counted one more.
        {"msg_count two short of the chain, a bad link past it", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::msg_count_at, 3);
             patch_u32(f.sqd, f.frames[4] + 8, f.frames[3] + 1);
         }, ending::repaired},
        // The trim set a link that a break had cut, and the chain reached
        // a frame whose fault the checker had not seen before.
        {"a trim past spared ones over a break, a bad last frame beyond", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 5);
             patch_u32(f.sqd, support::skip_msg_at, 2);
             patch_u32(f.sqd, f.frames[1] + 4, 8389408);
             patch_u32(f.sqd, f.frames[4] + 16, 2292);
         }, ending::stored},
        // An index whose last entry names another frame, with a UID past
        // next_uid, was taken for one torn in a power loss.
        {"a last entry that names the first frame, its UID 0xFFFFFFFF", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqi, support::entry_frame_at(4), f.frames[0]);
             patch_u32(f.sqi, support::entry_uid_at(4), 0xFFFFFFFF);
         }, ending::refused},
        // A trim dropped the first frame, which the index named once more.
        {"a trim, and the first frame named again by the index", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 5);
             patch_u32(f.sqi, support::entry_frame_at(3), f.frames[0]);
             patch_u32(f.sqi, support::entry_uid_at(3), 1);
         }, ending::stored},
        // A link to end_frame, where the new frame went, made the chain
        // that had left the frames one too short.
        {"a trim, and a link to end_frame", board::old_messages(5),
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 5);
             patch_u32(f.sqd, f.frames[2] + 4, static_cast<std::uint32_t>(f.sqd.size()));
         }, ending::stored},
        // The checker took a text past the end of the file for the message's.
        // The frame before last_frame, without its signature, already links
        // to last_frame: the repair writes nothing into it, and goes on.
        {"an index one short, a frame in the middle whose lengths pass the file", board::old_messages(3),
         [](board::squish_files& f) {
             f.sqi.resize(24);
             patch_u32(f.sqd, f.frames[1], 0);
             patch_u32(f.sqd, f.frames[1] + 12, 881784);
             patch_u32(f.sqd, f.frames[1] + 16, 0xAFAE0000);
         }, ending::repaired},
        // The repair made an entry for a last_frame that was not the first.
        {"a first_frame inside the last frame, the index empty", one,
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::first_frame_at, f.frames[0] + 16);
             f.sqi.clear();
         }, ending::refused},
    };
    for (const auto& c : cases) {
        e2e::board_dir b;
        board::make_dirs(b / "msg/local");
        board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\LOCAL LOCAL\n");
        board::write_ftsc_message(b / "msg/local", 1, {"Sysop", "John Smith", "Hello", "", 0, "x\r"});
        board::squish_files f = board::squish_base_bytes(c.base);
        c.damage(f);
        board::write_file(b / "msg/NET.sqd", f.sqd);
        board::write_file(b / "msg/NET.sqi", f.sqi);
        hostile::bounded_output r = hostile::run_bounded(b.path(), {"John", "Smith", "/n$:C:\\MSG\\NET"});
        const std::string walked =
            e2e::banner() + "<date>\n\nScanning FTSC  : " + b.path() + "/msg/local\n" + console_line(1, "Sysop", "Hello");
        EXPECT_LE(r.peak_rss_mb, memory_bound_mb) << c.what;
        if (c.how == ending::refused) {
            EXPECT_EQ(r.out, walked + "\n\nError #DW30: fatal - Damaged message base\n") << c.what;
            EXPECT_EQ(r.code, 1) << c.what;
            EXPECT_EQ(board::read_file(b / "msg/NET.sqd"), f.sqd) << c.what;
            EXPECT_EQ(board::read_file(b / "msg/NET.sqi"), f.sqi) << c.what;
            continue;
        }
        const std::string stored = "Message stored in C:\\MSG\\NET\n";
        const std::string repaired = c.how == ending::repaired ? "Repaired an unfinished append in C:\\MSG\\NET\n" : "";
        EXPECT_EQ(r.out, walked + e2e::closing(repaired + stored)) << c.what;
        EXPECT_EQ(r.code, 10) << c.what;
        struct stat st;
        ASSERT_EQ(::stat((b / "msg/NET.sqd").c_str(), &st), 0) << c.what;
        EXPECT_LE(static_cast<std::size_t>(st.st_size), f.sqd.size() + 1000) << c.what;
        if (static_cast<std::size_t>(st.st_size) > f.sqd.size() + 1000)
            continue; // too large to read back
        support::squish_view v = support::check_squish_files(b / "msg/NET");
        const support::squish_view old = support::check_squish_base(f.sqd, f.sqi);
        EXPECT_EQ(support::new_findings(old, v), std::vector<std::string>{}) << c.what;
        // Every old message is still read as it was, but one that a trim drops.
        std::size_t lost = 0;
        for (const support::stored_message& m : old.messages)
            lost += std::none_of(v.messages.begin(), v.messages.end(), [&](const support::stored_message& n) {
                return n.frame == m.frame && n.uid == m.uid && n.subject == m.subject && n.text == m.text;
            });
        EXPECT_LE(lost, old.header.max_msgs != 0 ? 1u : 0u) << c.what;
    }
}

} // namespace
