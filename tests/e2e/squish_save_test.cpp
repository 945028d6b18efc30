// DRUVO end to end storing the summary in a Squish base: every byte of the
// data file and the index, after every way of writing, checked against the
// invariants of a sound base as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "board.h"
#include "e2e.h"
#include "lock_holder.h"
#include "net_areas.h"
#include "patch.h"
#include "squish/hash.h"
#include "squish/index_pass.h"
#include "squish/records.h"
#include "squish_check.h"
#include "summary.h"
#include "unfinished.h"

namespace {

using e2e::board_dir;
using e2e::sorted_names;
using support::get_u32;
using support::patch_u16;
using support::patch_u32;

// The one match of every run below: message 4 of ECHO1.
const std::string& text = support::summary_text;
// What one stored summary adds to the data file: 28 bytes of frame header, 239 for what lies
// between that and the text (one more than the msg_length of 238 that a case below gives an empty
// text), then the text itself.
const std::uint32_t frame_size = 28 + 239 + static_cast<std::uint32_t>(text.size());
// The runs are given "John" and "Smith", but the index entry is expected to carry the hash of the
// name in lower case with one space between.
const std::uint32_t user_hash = squish::squish_hash("john smith");
// The two leading newlines are what tail_of leaves in front of the first line after the walk. The
// repair tests cut them off with substr(2) to put another line before this one.
const std::string stored = "\n\nMessage stored in C:\\MSG\\NET\n";

// One index entry as it lies on disk, 12 bytes in the order frame offset, UID, hash. It goes
// through the encoder of the code under test; the entries of old messages are compared as raw
// bytes by entries_of instead.
std::string entry(std::uint32_t frame, std::uint32_t uid, std::uint32_t hash)
{
    auto b = squish::encode_squish_index_entry({frame, uid, hash});
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Copies old index entries byte for byte, in the order given: position 2 is bytes 24 to 35. An
// expected index built this way also catches a run that rewrites an entry it should have carried
// over unchanged.
std::string entries_of(const board::squish_files& f, std::initializer_list<int> positions)
{
    std::string out;
    for (int p : positions)
        out += f.sqi.substr(12 * static_cast<std::size_t>(p), 12);
    return out;
}

// The echo area of support::make_echo_area, and the Squish net base
// C:\MSG\NET as a case writes it.
struct net_board : board_dir {
    // The scanned area has to be there before a run, since the summary to be stored comes from its
    // one match. The net base is not made here, so a test that skips write_net starts without one.
    net_board() { support::make_echo_area(*this); }
    void write_net(const board::squish_files& f) const
    {
        board::write_file(*this / "msg/NET.sqd", f.sqd);
        board::write_file(*this / "msg/NET.sqi", f.sqi);
    }
    std::string sqd() const { return board::read_file(*this / "msg/NET.sqd"); }
    std::string sqi() const { return board::read_file(*this / "msg/NET.sqi"); }
    // Runs the program with the net base as its target. A test that injects a fault or fixes the
    // clock passes the variables in env together with e2e::faulty_binary(); the others run the
    // ordinary binary.
    e2e::run_output store(const std::vector<std::string>& env = {}, const std::string& binary = e2e::druvo_binary()) const
    {
        return run({"John", "Smith", "/n$:C:\\MSG\\NET"}, env, binary);
    }
};

// What the run printed after the walk.
std::string tail_of(const std::string& out)
{
    // The last run of three newlines marks the end of the walk, and the first of the three is
    // dropped, so a tail starts with "\n\n". Without such a run the whole output comes back, and a
    // failed comparison then shows everything that was printed.
    std::size_t at = out.rfind("\n\n\n");
    return at == std::string::npos ? out : out.substr(at + 1);
}

// Completes the expected tail of a run that succeeds. The seconds are compared as the literal <n>.
// Runs that end in a fatal error print no such line, so their tests compare without this function.
std::string ends(const std::string& lines)
{
    return lines + "Time taken for DRUVO to execute is <n> seconds \n\n";
}

// With no base on disk the run has to create both files. The expected header is built field by
// field, because there are no earlier bytes to start from as in the append tests.
TEST(SquishSave, ANewBase)
{
    net_board b;
    e2e::run_output r = b.store();
    EXPECT_EQ(tail_of(r.out), ends(stored));
    EXPECT_EQ(r.code, 10);

    squish::squish_base_header h;
    h.header_len = 256;
    h.msg_count = 1;
    h.high_msg = 1;
    h.high_water = 1;
    // The first message takes UID 1, so the next one to be given out is 2. The index entry checked
    // below holds that same 1.
    h.next_uid = 2;
    std::string name = "C:\\MSG\\NET";
    std::copy(name.begin(), name.end(), h.base_name.begin());
    h.first_frame = 256;
    h.last_frame = 256;
    // 523 is the header of 256 bytes plus 28 and 239 of the frame before its text, so end_frame
    // equals the size of the file.
    h.end_frame = 523 + static_cast<std::uint32_t>(text.size());
    h.frame_header_size = 28;
    auto hb = squish::encode_squish_base_header(h);
    // The frame holds the time of the run, so the expected one is built from the date that the run
    // reports, not from a clock read here.
    EXPECT_EQ(b.sqd(), std::string(hb.begin(), hb.end()) + support::squish_summary_frame(0, text, r.date));
    EXPECT_EQ(b.sqi(), entry(256, 1, user_hash));
    // A second check that does not depend on the bytes expected above: the checker reads the files
    // back and tests their links, counts and index against each other. An empty problem means it
    // found nothing.
    EXPECT_EQ(support::check_squish_files(b / "msg/NET").problem, "");
}

// A file of 200 bytes cannot hold the header of 256, so nothing in it is kept. The new base goes
// under the names already on disk, in their own case, and not into a second pair beside them.
TEST(SquishSave, AShortDataFileIsReplacedByANewBase)
{
    net_board b;
    board::write_file(b / "msg/net.SQD", std::string(200, 'j')); // in another case: the same file
    board::write_file(b / "msg/net.sqi", std::string(100, 'i'));
    e2e::run_output r = b.store();
    EXPECT_EQ(r.code, 10);
    // On a file system that tells case apart, a run that looked only for the exact name would
    // leave net.SQD alone and create this file.
    EXPECT_FALSE(board::file_exists(b / "msg/NET.sqd"));
    std::string sqd = board::read_file(b / "msg/net.SQD");
    EXPECT_EQ(sqd.size(), 523 + text.size());
    EXPECT_EQ(board::read_file(b / "msg/net.sqi"), entry(256, 1, user_hash));
    EXPECT_EQ(support::check_squish_base(sqd, board::read_file(b / "msg/net.sqi")).problem, "");
}

TEST(SquishSave, ABaseOfItsHeaderAlone)
{
    net_board b;
    board::squish_base empty;
    // A value other than 1 shows that the UID comes from the header and is not counted from the
    // messages: the new message gets 7, and the header then says 8.
    empty.next_uid = 7;
    board::squish_files f = board::squish_base_bytes(empty);
    ASSERT_EQ(f.sqd.size(), 256u);
    f.sqi = std::string(24, 'x'); // an index to be emptied
    b.write_net(f);
    e2e::run_output r = b.store();
    EXPECT_EQ(tail_of(r.out), ends(stored));
    // Starting from the old bytes and patching only the fields that may change makes the
    // comparison cover the rest of the header too: a field touched by mistake fails the test.
    std::string want = f.sqd;
    patch_u32(want, support::msg_count_at, 1);
    patch_u32(want, support::high_msg_at, 1);
    patch_u32(want, support::high_water_at, 1);
    patch_u32(want, support::next_uid_at, 8);
    patch_u32(want, support::first_frame_at, 256);
    patch_u32(want, support::last_frame_at, 256);
    patch_u32(want, support::end_frame_at, 256 + frame_size);
    EXPECT_EQ(b.sqd(), want + support::squish_summary_frame(0, text, r.date));
    EXPECT_EQ(b.sqi(), entry(256, 7, user_hash));
    EXPECT_EQ(support::check_squish_files(b / "msg/NET").problem, "");
}

// An append to a base of n messages, with max_msgs and skip_msg; the
// expected data file and index are given by the positions kept and the
// links rewritten.
struct append_case {
    const char* what;
    int n;
    // 0 means no limit. Otherwise one message is dropped when the old ones plus the new one exceed
    // it: 5 + 1 is not more than 6, but it is more than 5.
    std::uint32_t max_msgs;
    // How many messages at the front are spared by a trim. The one dropped is the first after
    // them, so with 2 spared it is the one at position 2; if the spared ones take in the whole
    // base, nothing is dropped.
    std::uint32_t skip_msg;
    std::vector<int> kept;        // index positions of the old entries kept, in order
    int prev_of_new;              // position of the frame before the new one, -1 for none
    int first;                    // position of the first frame afterwards, -1: the new frame
    std::vector<std::pair<int, int>> next_links; // frame position -> new next (position, -1: new, -2: 0)
    std::vector<std::pair<int, int>> prev_links; // frame position -> new prev (position, -2: 0)
};

TEST(SquishSave, AppendsAndTrims)
{
    // Take "two spared, the third dropped": 5 + 1 exceeds 5, so position 2 goes. Frame 1 then
    // points on to 3, frame 3 back to 1, and frame 4 on to the new frame. With 8 messages and a
    // limit of 5 a run still drops just one, leaving 8 in the base.
    const append_case cases[] = {
        {"no limit", 5, 0, 0, {0, 1, 2, 3, 4}, 4, 0, {{4, -1}}, {}},
        {"six are not more than six", 5, 6, 0, {0, 1, 2, 3, 4}, 4, 0, {{4, -1}}, {}},
        {"the first is dropped", 5, 5, 0, {1, 2, 3, 4}, 4, 1, {{4, -1}}, {{1, -2}}},
        {"one at most per run", 8, 5, 0, {1, 2, 3, 4, 5, 6, 7}, 7, 1, {{7, -1}}, {{1, -2}}},
        {"two spared, the third dropped", 5, 5, 2, {0, 1, 3, 4}, 4, 0, {{4, -1}, {1, 3}}, {{3, 1}}},
        {"the spared ones reach the last", 5, 5, 4, {0, 1, 2, 3}, 3, 0, {{3, -1}}, {}},
        {"nothing beyond the spared ones", 5, 5, 5, {0, 1, 2, 3, 4}, 4, 0, {{4, -1}}, {}},
        {"one message and a limit of one", 1, 1, 0, {}, -1, -1, {}, {}},
    };
    for (const append_case& c : cases) {
        net_board b;
        board::squish_base base = board::old_messages(c.n, board::old_text::growing);
        base.max_msgs = c.max_msgs;
        base.skip_msg = c.skip_msg;
        // Set apart from the message counts, so that the test can tell a high_water that is raised
        // by one from one that is set to the number of messages.
        base.high_water = 3;
        board::squish_files f = board::squish_base_bytes(base);
        b.write_net(f);
        e2e::run_output r = b.store();
        EXPECT_EQ(tail_of(r.out), ends(stored)) << c.what;

        // The new frame is expected at the old end of the file, even after a trim. The space of
        // the dropped frame is not used again.
        const std::uint32_t at = static_cast<std::uint32_t>(f.sqd.size());
        // Turns the position codes of append_case into file offsets: -1 is the new frame, -2 the
        // zero that ends a chain, and anything else an old frame.
        auto frame = [&](int p) { return p == -1 ? at : p == -2 ? 0u : f.frames[static_cast<std::size_t>(p)]; };
        // The dropped frame gets no patch of its own below, so its bytes, links included, have to
        // stay as they were. Only its neighbours and the header change.
        std::string want = f.sqd;
        std::uint32_t count = static_cast<std::uint32_t>(c.kept.size() + 1);
        patch_u32(want, support::msg_count_at, count);
        patch_u32(want, support::high_msg_at, count);
        // From 3 to 4 whatever the trim does, even in the last case, where a single message is
        // left.
        patch_u32(want, support::high_water_at, 4);
        // The old messages hold the UIDs 1 to n and the new one takes n + 1. A trim does not give
        // a UID back: after dropping one of five, the new message is still 6 and next_uid 7.
        patch_u32(want, support::next_uid_at, static_cast<std::uint32_t>(c.n) + 2);
        patch_u32(want, support::first_frame_at, frame(c.first));
        patch_u32(want, support::last_frame_at, at);
        patch_u32(want, support::end_frame_at, at + frame_size);
        // A link to the next frame lies 4 bytes into the frame header and the link to the previous
        // one 8 bytes in, after the signature at its start.
        for (auto [p, to] : c.next_links)
            patch_u32(want, frame(p) + 4, frame(to));
        for (auto [p, to] : c.prev_links)
            patch_u32(want, frame(p) + 8, frame(to));
        want += support::squish_summary_frame(c.prev_of_new < 0 ? 0 : frame(c.prev_of_new), text, r.date);
        EXPECT_EQ(b.sqd(), want) << c.what;

        std::string want_index;
        for (int p : c.kept)
            want_index += entries_of(f, {p});
        want_index += entry(at, static_cast<std::uint32_t>(c.n) + 1, user_hash);
        EXPECT_EQ(b.sqi(), want_index) << c.what;
        support::squish_view v = support::check_squish_files(b / "msg/NET");
        EXPECT_EQ(v.problem, "") << c.what;
        // Stops the test here on a wrong count, since back() on an empty list would be undefined.
        ASSERT_EQ(v.messages.size(), c.kept.size() + 1) << c.what;
        EXPECT_EQ(v.messages.back().text, text) << c.what;
    }
}

TEST(SquishSave, ABaseWhoseMessagesWereAllDeleted)
{
    // Frames remain in the file, but the header names none.
    net_board b;
    // next_uid and end_frame keep the values of the three old messages. The new message therefore
    // gets UID 4 and goes behind the old frames, not at 256 as in a base of its header alone.
    board::squish_files f = board::squish_base_bytes(board::old_messages(3, board::old_text::growing));
    patch_u32(f.sqd, support::msg_count_at, 0);
    patch_u32(f.sqd, support::high_msg_at, 0);
    patch_u32(f.sqd, support::first_frame_at, 0);
    patch_u32(f.sqd, support::last_frame_at, 0);
    f.sqi.clear();
    b.write_net(f);
    e2e::run_output r = b.store();
    EXPECT_EQ(tail_of(r.out), ends(stored));
    const std::uint32_t at = static_cast<std::uint32_t>(f.sqd.size());
    std::string want = f.sqd;
    patch_u32(want, support::msg_count_at, 1);
    patch_u32(want, support::high_msg_at, 1);
    patch_u32(want, support::high_water_at, 1);
    patch_u32(want, support::next_uid_at, 5);
    patch_u32(want, support::first_frame_at, at);
    patch_u32(want, support::last_frame_at, at);
    patch_u32(want, support::end_frame_at, at + frame_size);
    EXPECT_EQ(b.sqd(), want + support::squish_summary_frame(0, text, r.date));
    EXPECT_EQ(b.sqi(), entry(at, 4, user_hash));
}

TEST(SquishSave, ALargerFrameHeaderIsFilledWithZeros)
{
    net_board b;
    board::squish_files f = board::squish_base_bytes({});
    // The frame header on disk may be longer than the 28 bytes known here. The message then starts
    // 32 bytes into the frame, and the four between must be zeros.
    patch_u16(f.sqd, support::frame_header_size_at, 32);
    f.sqd += std::string(44, '\0'); // past 256, so the base is appended to
    patch_u32(f.sqd, support::end_frame_at, 300);
    b.write_net(f);
    e2e::run_output r = b.store();
    EXPECT_EQ(r.code, 10);
    std::string sqd = b.sqd();
    EXPECT_EQ(sqd.substr(300), support::squish_summary_frame(0, text, r.date, "john smith", 32));
    // The frame is longer by the 4 extra header bytes: 300 + 32 + 239 plus the text. An end_frame
    // computed from 28 would fall inside the text.
    EXPECT_EQ(get_u32(sqd, support::end_frame_at), 300 + frame_size + 4);
}

// Bases refused before a byte is written, for the damage that the append
// would touch: the files stay as they were.
TEST(SquishSave, RefusedBases)
{
    using damage = void (*)(board::squish_files&);
    // Given for sizes in the header that the writer does not handle, as against dw30, which is for
    // offsets, counts, UIDs or signatures that contradict each other or the files.
    const char* const dw29 = "Error #DW29: fatal - Unsupported message base layout";
    const char* const dw30 = "Error #DW30: fatal - Damaged message base";
    struct {
        const char* what;
        int n; // messages of the base; 0: its header alone
        damage damage_it;
        const char* line;
    } cases[] = {
        {"header_len 300", 3, [](board::squish_files& f) { patch_u16(f.sqd, support::header_len_at, 300); }, dw29},
        {"frame_header_size 20", 3, [](board::squish_files& f) { patch_u16(f.sqd, support::frame_header_size_at, 20); }, dw29},
        {"end_frame below 256", 3, [](board::squish_files& f) { patch_u32(f.sqd, support::end_frame_at, 200); }, dw30},
        {"end_frame past the end of the data file", 3,
         [](board::squish_files& f) { patch_u32(f.sqd, support::end_frame_at, static_cast<std::uint32_t>(f.sqd.size()) + 1); },
         dw30},
        {"last_frame past the file", 3, [](board::squish_files& f) { patch_u32(f.sqd, support::last_frame_at, 100000); }, dw30},
        {"last_frame in the header", 3, [](board::squish_files& f) { patch_u32(f.sqd, support::last_frame_at, 4); }, dw30},
        {"first_frame past the file", 3, [](board::squish_files& f) { patch_u32(f.sqd, support::first_frame_at, 100000); }, dw30},
        {"msg_count 2 and no last_frame", 3, [](board::squish_files& f) { patch_u32(f.sqd, support::last_frame_at, 0); }, dw30},
        {"end_frame inside the last frame", 3,
         [](board::squish_files& f) { patch_u32(f.sqd, support::end_frame_at, f.frames.back() + 30); }, dw30},
        {"the last frame without its signature", 3, [](board::squish_files& f) { patch_u32(f.sqd, f.frames.back(), 0); },
         dw30},
        {"next_uid 0", 3, [](board::squish_files& f) { patch_u32(f.sqd, support::next_uid_at, 0); }, dw30},
        {"next_uid 0xFFFFFFFF", 3, [](board::squish_files& f) { patch_u32(f.sqd, support::next_uid_at, 0xFFFFFFFF); }, dw30},
        {"next_uid not above the UID of an entry", 3, [](board::squish_files& f) { patch_u32(f.sqi, support::entry_uid_at(1), 4); }, dw30},
        {"an index two entries short", 3, [](board::squish_files& f) { f.sqi.resize(12); }, dw30},
        {"no index", 3, [](board::squish_files& f) { f.sqi = "-"; }, "Error #DL13: fatal - Could not open index file"},
        {"a trim that meets its own frame again", 3,
         [](board::squish_files& f) {
             // With three messages and a limit of three, the append has to drop one, which makes
             // it read the frames around the dropped one. The same damage without a trim could go
             // unnoticed.
             patch_u32(f.sqd, support::max_msgs_at, 3);
             // The first frame, the one to be dropped, names itself as the next. Following that
             // link would make the dropped frame the first of the base.
             patch_u32(f.sqd, f.frames[0] + 4, f.frames[0]);
         },
         dw30},
        {"a trim whose next frame lies in the header", 3,
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 3);
             // Offset 100 lies inside the header of 256 bytes, so setting the back link of that
             // "frame" would overwrite header fields.
             patch_u32(f.sqd, f.frames[0] + 4, 100);
         },
         dw30},
        {"a trim of a frame without its signature", 3,
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 3);
             patch_u32(f.sqd, f.frames[0], 0);
         },
         dw30},
        {"a trim whose next frame has no signature", 3,
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 3);
             // Frame 1 is the one after the dropped frame, and its back link would have to be
             // rewritten. Without its signature the bytes there cannot be taken for a frame.
             patch_u32(f.sqd, f.frames[1], 0);
         },
         dw30},
        {"a trim past a spared message whose frame has no signature", 3,
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 3);
             // One message is spared, so frame 1 is dropped and frame 0 would need a new next
             // link. Frame 0 is the one damaged here.
             patch_u32(f.sqd, support::skip_msg_at, 1);
             patch_u32(f.sqd, f.frames[0], 0);
         },
         dw30},
        {"a trim whose dropped frame says it is the first", 3,
         [](board::squish_files& f) {
             patch_u32(f.sqd, support::max_msgs_at, 3);
             patch_u32(f.sqd, support::skip_msg_at, 1);
             // A previous link of 0 belongs to the first frame of a chain, but one spared message
             // comes before this one. The link and the position contradict each other.
             patch_u32(f.sqd, f.frames[1] + 8, 0);
         },
         dw30},
        {"a header alone that counts a message", 0, [](board::squish_files& f) { patch_u32(f.sqd, support::msg_count_at, 1); },
         dw30},
        {"a header alone that names a first frame", 0,
         [](board::squish_files& f) { patch_u32(f.sqd, support::first_frame_at, 256); }, dw30},
        {"a header alone whose end_frame is 300", 0,
         [](board::squish_files& f) { patch_u32(f.sqd, support::end_frame_at, 300); }, dw30},
        {"a header alone whose next_uid is 0", 0, [](board::squish_files& f) { patch_u32(f.sqd, support::next_uid_at, 0); },
         dw30},
    };
    for (const auto& c : cases) {
        net_board b;
        board::squish_files f = board::squish_base_bytes(board::old_messages(c.n, board::old_text::growing));
        c.damage_it(f);
        b.write_net(f);
        // write_net has just written the text "-" as the index. The case wants no index at all, so
        // the file is taken away again before the run.
        if (f.sqi == "-")
            ::unlink((b / "msg/NET.sqi").c_str());
        // Taken after the damage and before the run, so that a temporary file left behind by a
        // refused append shows up as a difference.
        const std::vector<std::string> names = sorted_names(b / "msg");
        e2e::run_output r = b.store();
        EXPECT_EQ(tail_of(r.out), std::string("\n\n") + c.line + "\n") << c.what;
        EXPECT_EQ(r.code, 1) << c.what;
        // The order of the checks inside the program matters here: a refusal after the first write
        // would leave a changed byte in one of the two files.
        EXPECT_EQ(b.sqd(), f.sqd) << c.what;
        if (f.sqi != "-")
            EXPECT_EQ(b.sqi(), f.sqi) << c.what;
        else
            EXPECT_FALSE(board::file_exists(b / "msg/NET.sqi")) << c.what;
        EXPECT_EQ(sorted_names(b / "msg"), names) << c.what;
    }
}

// Damage that the append does not touch stays as it was, and the append
// goes on: its bytes are those of the same append to the sound base, with
// the damage where it was.
TEST(SquishSave, LeavesDamageItDoesNotTouch)
{
    struct {
        const char* what;
        std::uint32_t max_msgs, skip_msg;
        // The frame offsets are passed in, not read from the files, because the same function is
        // applied twice: to the base before the run and to the expected result after it.
        void (*damage_it)(std::string& sqd, std::string& sqi, const std::vector<std::uint32_t>& frames);
    } cases[] = {
        {"a frame in the middle without its signature", 0, 0,
         [](std::string& sqd, std::string&, const auto& fr) { patch_u32(sqd, fr[2], 0); }},
        {"a frame in the middle with an empty text (msg_length 238)", 0, 0,
         [](std::string& sqd, std::string&, const auto& fr) { patch_u32(sqd, fr[2] + 16, 238); }},
        {"UIDs out of order in the middle", 0, 0,
         [](std::string&, std::string& sqi, const auto&) { patch_u32(sqi, support::entry_uid_at(1), 9); patch_u32(sqi, support::entry_uid_at(2), 8); }},
        {"an index entry in the middle that is not the chain's", 0, 0,
         [](std::string&, std::string& sqi, const auto& fr) { patch_u32(sqi, support::entry_frame_at(2), fr[0]); }},
        {"a chain that ends early, and a trim past the spared ones", 5, 2,
         [](std::string& sqd, std::string&, const auto& fr) { patch_u32(sqd, fr[0] + 4, 0); }},
        {"a trim, and a bad frame it does not drop", 5, 0,
         [](std::string& sqd, std::string&, const auto& fr) { patch_u32(sqd, fr[3], 0); }},
    };
    for (const auto& c : cases) {
        board::squish_base base = board::old_messages(5, board::old_text::growing);
        base.max_msgs = c.max_msgs;
        base.skip_msg = c.skip_msg;
        // Leaves room for the case that puts the UIDs 9 and 8 into the index. They must stay below
        // next_uid, or the append would be refused instead of passing over the damage.
        base.next_uid = 10;
        board::squish_files sound = board::squish_base_bytes(base);
        net_board a, b;
        a.write_net(sound);
        board::squish_files damaged = sound;
        c.damage_it(damaged.sqd, damaged.sqi, sound.frames);
        b.write_net(damaged);
        // Both boards run under the same fixed clock, so the two summaries carry the same time and
        // their files can be compared byte for byte.
        e2e::run_output ra = a.store({support::fixed_clock}, e2e::faulty_binary());
        e2e::run_output rb = b.store({support::fixed_clock}, e2e::faulty_binary());
        EXPECT_EQ(rb.out, ra.out) << c.what;
        EXPECT_EQ(rb.code, 10) << c.what;
        std::string want_sqd = a.sqd(), want_sqi = a.sqi();
        // Repeating the damage on the sound result is valid because no old frame moves in the data
        // file. Index positions do shift in a trim, so the cases that damage the index are those
        // without one: a new case must keep to that.
        c.damage_it(want_sqd, want_sqi, sound.frames);
        EXPECT_EQ(b.sqd(), want_sqd) << c.what;
        EXPECT_EQ(b.sqi(), want_sqi) << c.what;
    }
}

TEST(SquishSave, TheDataFileOfTheAreaIsTheOneAppendedTo)
{
    // The net area is the scanned area itself, on disk in lower case.
    net_board b;
    e2e::run_output r = b.run({"John", "Smith", "/n$:C:\\MSG\\ECHO1"});
    EXPECT_EQ(tail_of(r.out), ends("\n\nMessage stored in C:\\MSG\\ECHO1\n"));
    // A run that opened the name as typed, in upper case, would have created a second base here
    // and left the area's own files without the summary.
    EXPECT_FALSE(board::file_exists(b / "msg/ECHO1.sqd"));
    EXPECT_FALSE(board::file_exists(b / "msg/ECHO1.sqi"));
    support::squish_view v = support::check_squish_files(b / "msg/echo1");
    EXPECT_EQ(v.problem, "");
    // The five messages of the area plus the summary. The subjects below show that the old ones
    // are still in their order and the new one is last.
    ASSERT_EQ(v.messages.size(), 6u);
    for (std::size_t i = 0; i < 5; i++)
        EXPECT_EQ(v.messages[i].subject, "Subject " + std::to_string(i + 1));
    EXPECT_EQ(v.messages[5].subject, "Mail Received");
}

TEST(SquishSave, TheEmptyPathNamesNoFile)
{
    net_board b;
    e2e::run_output r = b.run({"John", "Smith", "/n$:"});
    EXPECT_EQ(tail_of(r.out), "\n\nError #DW25: fatal - Could not create message file\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(board::file_exists(b / ".sqd"));
}

// The 300 bytes are more than a header needs, so size alone would not keep the run from appending.
// The name is what rules the file out, and it must be left as it is.
TEST(SquishSave, AHiddenDataFileIsNoBase)
{
    // A net path that ends in a separator (the driver drops one backslash,
    // not a slash) names the data file ".sqd".
    net_board b;
    board::make_dirs(b / "msg/NET");
    board::write_file(b / "msg/NET/.sqd", std::string(300, 'h'));
    e2e::run_output r = b.run({"John", "Smith", "/n$:C:\\MSG\\NET/"});
    EXPECT_EQ(tail_of(r.out), "\n\nError #DW25: fatal - Could not create message file\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(board::read_file(b / "msg/NET/.sqd"), std::string(300, 'h'));
    EXPECT_EQ(sorted_names(b / "msg/NET"), std::vector<std::string>{".sqd"});
}

// The append reads the index once, in pieces of index_piece_entries, and no
// frame header but those it writes into: its calls do not grow with the base.
TEST(SquishSave, TheAppendCostsTheIndexAndAConstant)
{
    for (std::uint32_t max_msgs : {0u, 100000u}) {
        std::map<std::string, long> calls[2];
        const int sizes[2] = {3, 20000};
        for (int i = 0; i < 2; i++) {
            net_board b;
            board::squish_base base = board::old_messages(sizes[i], board::old_text::growing);
            // The 100000 of the loop only selects the trimming round. The real limit is the size
            // of the base, so that the small and the large one both exceed it by one and drop one
            // message.
            base.max_msgs = max_msgs != 0 ? static_cast<std::uint32_t>(sizes[i]) : 0;
            b.write_net(board::squish_base_bytes(base));
            calls[i] = b.count_calls({"John", "Smith", "/n$:C:\\MSG\\NET"});
        }
        // 20,000 entries are four pieces, 3 one; a trim writes its copy in as many.
        const long more_pieces = static_cast<long>((sizes[1] - 1) / squish::index_piece_entries);
        // Guards the numbers used below: the result is 3 as long as a piece holds 5000 to 6666
        // entries. If the piece size is changed beyond that, the test stops here and not at a
        // puzzling count of calls.
        ASSERT_EQ(more_pieces, 3);
        const std::string what = max_msgs != 0 ? "trimming" : "appending";
        EXPECT_EQ(calls[1]["read"], calls[0]["read"] + more_pieces) << what;
        // A plain append writes a single entry to the index whatever its length. A trim writes the
        // whole index anew, and so needs the three extra pieces.
        EXPECT_EQ(calls[1]["write"], calls[0]["write"] + (max_msgs != 0 ? more_pieces : 0)) << what;
        for (const char* kind : {"seek", "open", "stat", "sync", "close"})
            EXPECT_EQ(calls[1][kind], calls[0][kind]) << what << ": " << kind;
    }
}

// An error other than "not found" says nothing about whether the base exists. Treated as a missing
// file, it would lead to a new base in place of the two messages here, so the run must stop with
// the data file unchanged.
TEST(SquishSave, ALookupThatFailsIsNoMissingBase)
{
    net_board b;
    b.write_net(board::squish_base_bytes(board::old_messages(2, board::old_text::growing)));
    std::string before = b.sqd();
    e2e::run_output r = b.store({"DRUVO_FAULT_PATH=" + b / "msg/NET.sqd" + ":EIO"}, e2e::faulty_binary());
    EXPECT_EQ(tail_of(r.out), "\n\nError #DL32: fatal - Could not look up message file\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(b.sqd(), before);
}

// The one case where a missing index is made good: with a single message it is the state that a
// first append leaves when it is cut short before writing the index. A base of three messages
// without an index is refused in RefusedBases.
TEST(SquishSave, RepairsABaseOfOneMessageWhoseIndexWasNeverWritten)
{
    net_board b;
    board::squish_files f = board::squish_base_bytes(board::old_messages(1, board::old_text::growing));
    b.write_net(f);
    ::unlink((b / "msg/NET.sqi").c_str());
    e2e::run_output r = b.store();
    // The repair is told on a line of its own before the usual one, and the run then goes on to
    // store its message: one old and one new make the two checked below.
    EXPECT_EQ(tail_of(r.out), ends("\n\nRepaired an unfinished append in C:\\MSG\\NET\n" + stored.substr(2)));
    support::squish_view v = support::check_squish_files(b / "msg/NET");
    EXPECT_EQ(v.problem, "");
    ASSERT_EQ(v.messages.size(), 2u);
    EXPECT_EQ(v.messages[0].subject, "Topic 1");
    EXPECT_EQ(v.messages[0].uid, 1u);
}

// An append cut short after its commit, in every state that a kill or a
// power loss leaves: the next run finishes it and then appends its own
// message, and the files end exactly as if the first append had finished.
TEST(SquishSave, FinishesAnAppendThatACrashCutShort)
{
    using support::index_as;
    using support::links_as;
    // In the trims the old index is as long as the finished one: with three messages and a limit
    // of three, both hold three entries. The length alone thus does not show that the append was
    // cut short, unlike in the cases where an entry is missing.
    struct {
        const char* what;
        int n;
        std::uint32_t max_msgs, skip_msg;
        links_as links;
        index_as index;
        // False for the files of a finished append, where a repair line would mean that a sound
        // base was taken for an unfinished one.
        bool repaired;
    } cases[] = {
        {"the links and the index entry lost", 3, 0, 0, links_as::before, index_as::one_short, true},
        {"the link torn, the entry lost", 3, 0, 0, links_as::torn, index_as::one_short, true},
        {"the entry lost", 3, 0, 0, links_as::after, index_as::one_short, true},
        {"the entry cut short", 3, 0, 0, links_as::after, index_as::partial, true},
        {"the entry torn, its first eight bytes lost", 3, 0, 0, links_as::after, index_as::torn, true},
        {"an entry too many", 3, 0, 0, links_as::after, index_as::extra, true},
        {"the first message's entry lost", 1, 0, 0, links_as::after, index_as::one_short, true},
        {"a trim: its links and its index not written", 3, 3, 0, links_as::before, index_as::before, true},
        {"a trim: its links torn", 3, 3, 0, links_as::torn, index_as::before, true},
        {"a trim: its index not renamed into place", 3, 3, 0, links_as::after, index_as::before, true},
        {"a trim at max_msgs 1", 1, 1, 0, links_as::after, index_as::before, true},
        {"a trim past a spared message", 4, 4, 1, links_as::before, index_as::before, true},
        {"a trim past a spared message, of the last one", 3, 3, 2, links_as::torn, index_as::before, true},
        {"nothing lost", 3, 0, 0, links_as::after, index_as::after, false},
    };
    for (const auto& c : cases) {
        board::squish_base base = board::old_messages(c.n, board::old_text::growing);
        base.max_msgs = c.max_msgs;
        base.skip_msg = c.skip_msg;
        support::append_states st;
        st.before = board::squish_base_bytes(base);
        net_board whole, cut;
        whole.write_net(st.before);
        // This first append is run to its end, and the bytes it leaves are the "after" state from
        // which the cut files are put together. The test therefore needs no layout of its own for
        // a finished append.
        ASSERT_EQ(whole.store({support::fixed_clock}, e2e::faulty_binary()).code, 10) << c.what;
        st.sqd_after = whole.sqd();
        st.sqi_after = whole.sqi();
        board::write_file(cut / "msg/NET.sqd", support::unfinished_data(st, c.links));
        board::write_file(cut / "msg/NET.sqi", support::unfinished_index(st, c.index));

        // New mail, so that the next summary is another than the one cut short.
        support::add_echo_mail(whole);
        support::add_echo_mail(cut);
        // The second append on the uncut base gives the result to match. Both runs use the fixed
        // clock, and both boards got the same new mail, so any difference comes from the repair.
        e2e::run_output finished = whole.store({support::fixed_clock}, e2e::faulty_binary());
        e2e::run_output r = cut.store({support::fixed_clock}, e2e::faulty_binary());
        const std::string line = c.repaired ? "Repaired an unfinished append in C:\\MSG\\NET\n" : "";
        EXPECT_EQ(tail_of(r.out), ends("\n\n" + line + stored.substr(2))) << c.what;
        EXPECT_EQ(tail_of(finished.out), ends(stored)) << c.what;
        EXPECT_EQ(cut.sqd(), whole.sqd()) << c.what;
        EXPECT_EQ(cut.sqi(), whole.sqi()) << c.what;
        EXPECT_EQ(support::check_squish_files(cut / "msg/NET").problem, "") << c.what;
    }
}

// What a crashed run leaves under hidden names beside the base is removed
// by the next run that writes there.
TEST(SquishSave, RemovesTheHiddenLeftoversOfACrashedRun)
{
    // No base, a base of one message and one of three, since the run creates the files in the
    // first case and appends in the others.
    for (int n : {0, 1, 3}) {
        net_board b;
        if (n > 0)
            b.write_net(board::squish_base_bytes(board::old_messages(n, board::old_text::growing)));
        for (const char* name : {".NET.sqd.new", ".NET.sqi.new", ".NET.sqi.fixed"})
            board::write_file(b / ("msg/" + std::string(name)), std::string(40, 'x'));
        const std::vector<std::string> names = sorted_names(b / "msg");
        e2e::run_output r = b.store();
        // No repair line is expected: leftovers under hidden names are not by themselves a sign of
        // an unfinished append.
        EXPECT_EQ(tail_of(r.out), ends(stored)) << n;
        std::vector<std::string> want;
        // The expected names are those from before the run less the ones that start with ".NET";
        // rfind with position 0 matches at the start of the name and nowhere else.
        for (const std::string& name : names)
            if (name.rfind(".NET", 0) != 0)
                want.push_back(name);
        // The run adds the two files of the new base. They are put at the end of the list, so it
        // has to be sorted again to compare with sorted_names.
        if (n == 0) {
            want.push_back("NET.sqd");
            want.push_back("NET.sqi");
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(sorted_names(b / "msg"), want) << n;
        EXPECT_EQ(support::check_squish_files(b / "msg/NET").problem, "") << n;
    }
}

TEST(SquishSave, WaitsForTheLockOfAnotherProgram)
{
    net_board b;
    b.write_net(board::squish_base_bytes(board::old_messages(2, board::old_text::growing)));
    auto start = std::chrono::steady_clock::now();
    support::lock_holder other(b / "msg/NET.sqd", 1500);
    e2e::run_output r = b.store();
    // The bound lies 100 ms below the 1500 that the lock is held, to allow for timing. A run that
    // ignored the lock would finish well before it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(support::check_squish_files(b / "msg/NET").messages.size(), 3u);
}

TEST(SquishSave, GivesUpOnALockHeldTooLong)
{
    net_board b;
    b.write_net(board::squish_base_bytes(board::old_messages(2, board::old_text::growing)));
    std::string sqd = b.sqd(), sqi = b.sqi();
    // The holder lives until the end of the test, so the lock is still held while the program
    // waits and while the files are compared.
    support::lock_holder other(b / "msg/NET.sqd");
    // The twin's clock moves on by each pause of the wait, so the 5 seconds
    // pass at once.
    e2e::run_output r = b.store({"DRUVO_FAULT_STEP_NS=0"}, e2e::faulty_binary());
    EXPECT_EQ(tail_of(r.out), "\n\nError #DW31: fatal - Message base is locked by another program\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(b.sqd(), sqd);
    EXPECT_EQ(b.sqi(), sqi);
}

// Here the data file is created by the run itself before the lock is refused. Since nothing was
// stored, it must be removed again, and no index may be left beside it.
TEST(SquishSave, ANewBaseThatCannotBeLockedIsRemoved)
{
    net_board b;
    e2e::run_output r = b.store({"DRUVO_FAULT_LOCKED=1", "DRUVO_FAULT_STEP_NS=0"}, e2e::faulty_binary());
    EXPECT_EQ(tail_of(r.out), "\n\nError #DW31: fatal - Message base is locked by another program\n");
    EXPECT_FALSE(board::file_exists(b / "msg/NET.sqd"));
    EXPECT_FALSE(board::file_exists(b / "msg/NET.sqi"));
}

} // namespace
