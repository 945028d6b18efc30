// DRUVO end to end on Squish areas: what the scanner reads and prints.
#include <gtest/gtest.h>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "patch.h"

namespace {

using support::console_line;
using e2e::banner;
using e2e::board_dir;
using e2e::closing;
using support::patch_u16;
using support::patch_u32;

// The scan prints the path in capitals although AREAS.BBS holds it in lower case, so this line
// also pins down how the path is shown. The leading newline belongs to it.
const std::string scanning = "\nScanning SQUISH: C:\\MSG\\ECHO1\n";


// A board with one Squish area. The `$` before the path in AREAS.BBS marks the area as Squish, and
// the line `first` above it names no area. The base's files come later from write(), so a test can
// first damage their bytes in memory.
struct squish_board : board_dir {
    squish_board()
    {
        board::make_dirs(*this / "msg");
        board::write_file(*this / "AREAS.BBS", "first\n$c:\\msg\\echo1 ECHO1\n");
    }
    // The base's files in lower case, as a Linux board has them.
    void write(const board::squish_files& f, const std::string& lastread = "-") const
    {
        // A lastread of "-" means that no .sql is written, while "" writes an empty one. The
        // scanner treats the two differently: a missing file falls back to high_water, an empty
        // one is an error. An .sql left by an earlier call stays in place.
        board::write_file(*this / "msg/echo1.sqd", f.sqd);
        board::write_file(*this / "msg/echo1.sqi", f.sqi);
        if (lastread != "-")
            board::write_file(*this / "msg/echo1.sql", lastread);
    }
    // Drops the exit code and returns the text alone. Tests that care about the code, or pass more
    // arguments, call run() themselves.
    std::string scan() const { return run({"John", "Smith"}).out; }
};

// The whole output of a run that scans the area; a scan that printed one
// of its error lines says so on standard error, after it.
std::string ran(const std::string& body)
{
    return banner() + "<date>\n" + scanning + body + closing() + e2e::scan_error_told(body, "C:\\MSG\\ECHO1");
}

// A message is new when its UID is above the limit. The limit is the first UID in the .sql, or the
// base's high_water if the .sql is missing or that UID is zero. With no .sql and a high_water of
// 3, message 2 is old and message 4 is new.
TEST(SquishScan, TheLastreadUidDecidesWhatIsNew)
{
    const std::string two = console_line(2, "From 2", "Subject 2");
    const std::string four = console_line(4, "From 4", "Subject 4");
    struct {
        const char* what;
        std::string lastread;
        std::uint32_t high_water;
        std::string expect;
    } cases[] = {
        {"uid 2 read", board::squish_lastread_bytes(2), 0, four},
        {"uid 1 read", board::squish_lastread_bytes(1), 0, two + four},
        {"no lastread: high_water", "-", 3, "Could not open LASTREAD read file\n" + four},
        {"zero: high_water", board::squish_lastread_bytes(0), 0, two + four},
        {"zero with high_water", board::squish_lastread_bytes(0), 2, four},
        {"only the first record counts", board::squish_lastread_bytes(3) + board::squish_lastread_bytes(0), 0, four},
        {"a short lastread", std::string(3, '\0'), 0, "Error #SD1: reading .SQL file\n"},
        {"an empty lastread", "", 0, "Error #SD1: reading .SQL file\n"},
        {"everything read", board::squish_lastread_bytes(5), 0, ""},
    };
    for (const auto& c : cases) {
        // A new board for each row, because the row without a lastread must not find the .sql of
        // the row before it.
        squish_board b;
        board::squish_base base = board::five_messages();
        base.high_water = c.high_water;
        b.write(board::squish_base_bytes(base), c.lastread);
        EXPECT_EQ(b.scan(), ran(c.expect)) << c.what;
    }
}

// The scan covers the smaller of two counts: the whole entries in the index and the header's
// msg_count. Messages 2 and 4 are the ones to John Smith, so the lines printed show how far it
// got.
TEST(SquishScan, IndexAgainstMsgCount)
{
    const std::string two = console_line(2, "From 2", "Subject 2");
    const std::string four = console_line(4, "From 4", "Subject 4");
    struct {
        const char* what;
        // An entry takes 12 bytes, so 60 bytes hold all five. In 30 bytes there are two whole
        // entries and 6 bytes left over, which are ignored without an error.
        std::size_t index_bytes; // of the five entries, cut here
        std::uint32_t msg_count;
        std::string expect;
    } cases[] = {
        {"an index of 30 bytes: two entries", 30, 5, two},
        {"msg_count above the index", 60, 9, two + four},
        {"msg_count below the index", 60, 3, two},
        {"msg_count 0x80000000 counts as negative", 60, 0x80000000u, ""},
        {"an empty index", 0, 5, "Error #SL3: during index file read\n"},
    };
    for (const auto& c : cases) {
        squish_board b;
        board::squish_files f = board::squish_base_bytes(board::five_messages());
        f.sqi.resize(c.index_bytes);
        // Changes the count in the header alone. The frames and the index keep their five
        // messages, so the two counts can disagree.
        patch_u32(f.sqd, support::msg_count_at, c.msg_count);
        b.write(f, board::squish_lastread_bytes(0));
        EXPECT_EQ(b.scan(), ran(c.expect)) << c.what;
    }
}

// Spoils the entries of both messages to John Smith, each in a different way, so a clean scan
// prints nothing. The entry helpers count from 0: 1 is message 2 and 3 is message 4. The limit
// itself is already read, so a UID of 1 against a lastread of 1 is not new.
TEST(SquishScan, EntriesPassedOver)
{
    squish_board b;
    board::squish_files f = board::squish_base_bytes(board::five_messages());
    patch_u32(f.sqi, support::entry_frame_at(1), 255);     // below header_len: no seek
    patch_u32(f.sqi, support::entry_uid_at(3), 1);   // a UID equal to lastread
    b.write(f, board::squish_lastread_bytes(1));
    EXPECT_EQ(b.scan(), ran(""));
}

TEST(SquishScan, NothingNewWithoutAReadOfAFrame)
{
    squish_board b;
    board::squish_base base = board::five_messages();
    base.next_uid = 3; // next_uid - 1 is lastread
    board::squish_files f = board::squish_base_bytes(base);
    // Leaves just the 256-byte base header. If the scan went on to the frames, it would print a
    // read error instead of the empty body expected here.
    f.sqd.resize(256); // no frame could be read anyway
    b.write(f, board::squish_lastread_bytes(2));
    EXPECT_EQ(b.scan(), ran(""));
    // The subtraction is unsigned, so 0 - 1 wraps to the highest UID and lies above the lastread
    // of 2. Message 2 is then old by its own UID, and message 4 is reported.
    base.next_uid = 0; // 2^32 - 1: the scan goes on
    // The bytes are built again from the base, since f was cut to its header above. This write
    // replaces the shortened data file.
    b.write(board::squish_base_bytes(base), board::squish_lastread_bytes(2));
    EXPECT_EQ(b.scan(), ran(console_line(4, "From 4", "Subject 4")));
}

TEST(SquishScan, BaseFilesThatCannotBeRead)
{
    struct {
        const char* what;
        // Changes the files in place. The returned string is not used. The rows' lambdas capture
        // nothing, which lets them convert to this plain function pointer.
        std::string (*damage)(board::squish_files&);
        std::string expect;
    } cases[] = {
        {"no index", [](board::squish_files& f) { f.sqi = "-"; return std::string(); },
         "Error #SL4: could not open index file\n"},
        {"a data file of one byte", [](board::squish_files& f) { f.sqd.resize(1); return std::string(); },
         "Error #SL6: reading message file\n"},
        {"header_len 0", [](board::squish_files& f) { patch_u16(f.sqd, support::header_len_at, 0); return std::string(); },
         "Error #SL8: reading message file\n"},
        {"header_len below 132", [](board::squish_files& f) { patch_u16(f.sqd, support::header_len_at, 131); return std::string(); },
         "Error #SL8: reading message file\n"},
        {"header_len 0xFFFF", [](board::squish_files& f) { patch_u16(f.sqd, support::header_len_at, 0xFFFF); return std::string(); },
         "Error #SL8: reading message file\n"},
        {"a header longer than the file", [](board::squish_files& f) { f.sqd.resize(200); return std::string(); },
         "Error #SL8: reading message file\n"},
        {"a frame_header_size past 16 bits", [](board::squish_files& f) { patch_u16(f.sqd, support::frame_header_size_at, 65300); return std::string(); },
         "Error #SL8: reading message file\n"},
        {"a frame past the end after a match",
         [](board::squish_files& f) { patch_u32(f.sqi, support::entry_frame_at(3), 100000); return std::string(); },
         console_line(2, "From 2", "Subject 2") + "Error #SS11: reading file during scan\n"},
    };
    for (const auto& c : cases) {
        squish_board b;
        board::squish_files f = board::squish_base_bytes(board::five_messages());
        c.damage(f);
        b.write(f, board::squish_lastread_bytes(0));
        // An index of "-" is this test's mark for no index. write() has stored it as a one-byte
        // file, which must be removed, or the scanner would open it and fail in another way.
        if (f.sqi == "-")
            ::unlink((b / "msg/echo1.sqi").c_str());
        EXPECT_EQ(b.scan(), ran(c.expect)) << c.what;
    }
}

TEST(SquishScan, AHeaderLenOtherThan256IsFollowed)
{
    // A base whose header is 300 bytes: frames start after it, and entries
    // below 300 are passed over.
    squish_board b;
    board::squish_files f = board::squish_base_bytes(board::five_messages());
    // Puts 44 zero bytes between the old header and the first frame, as 300 - 256 = 44. Each frame
    // moves up by that much, so the index offsets below need the same 44 added.
    std::string sqd = f.sqd.substr(0, 256) + std::string(44, '\0') + f.sqd.substr(256);
    patch_u16(sqd, support::header_len_at, 300);
    std::string sqi = f.sqi;
    for (int i = 0; i < 5; i++) {
        const std::size_t at = support::entry_frame_at(static_cast<std::size_t>(i));
        patch_u32(sqi, at, support::get_u32(f.sqi, at) + 44);
    }
    patch_u32(sqi, support::entry_frame_at(0), 256); // inside the longer header
    // The third member, the list of frame offsets, stays empty: the old offsets no longer fit the
    // moved frames, and write() does not use them.
    b.write({sqd, sqi, {}}, board::squish_lastread_bytes(0));
    EXPECT_EQ(b.scan(), ran(console_line(2, "From 2", "Subject 2") + console_line(4, "From 4", "Subject 4")));
}

// The index entry alone decides that a frame is read. Message 2 is still reported although its
// frame has lost its id and carries the type of a free one.
TEST(SquishScan, FramesAreTestedWhateverTheirSignature)
{
    squish_board b;
    board::squish_files f = board::squish_base_bytes(board::five_messages());
    patch_u32(f.sqd, f.frames[1], 0);        // no frame id
    patch_u16(f.sqd, f.frames[1] + 24, 1);   // the type of a free frame
    b.write(f, board::squish_lastread_bytes(0));
    EXPECT_EQ(b.scan(), ran(console_line(2, "From 2", "Subject 2") + console_line(4, "From 4", "Subject 4")));
}

TEST(SquishScan, ADirectoryOrMissingDataFileIsNoArea)
{
    squish_board b;
    board::make_dirs(b / "msg/echo1.sqd");
    // ran() does not fit here, because the area is dropped before its "Scanning" line is printed.
    // The warning goes to stderr, which run() adds to the output behind a mark.
    EXPECT_EQ(b.scan(), banner() + "<date>\n" + closing() + "<stderr>druvo: warning: no area of AREAS.BBS was found\n");
}

TEST(SquishScan, MatchesGoIntoTheSummary)
{
    squish_board b;
    board::make_dirs(b / "net");
    b.write(board::squish_base_bytes(board::five_messages()), board::squish_lastread_bytes(0));
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\NET"});
    ASSERT_EQ(r.code, 10);
    std::string stored = board::read_file(b / "net/1.msg").substr(190);
    EXPECT_EQ(stored, support::whole_summary(support::section_header("ECHO1\n") +
                                             support::report_line(2, "From 2", "Subject 2") +
                                             support::report_line(4, "From 4", "Subject 4")) +
                          std::string(1, '\0'));
}

TEST(SquishScan, AReadErrorAfterMatchesKeepsThemButCountsNoArea)
{
    squish_board b;
    // The directory is there, so a missing 1.msg can't be blamed on a failed write.
    board::make_dirs(b / "net");
    board::squish_files f = board::squish_base_bytes(board::five_messages());
    // Damages the fifth entry, behind both matches. They are printed before the error, which ends
    // the area.
    patch_u32(f.sqi, support::entry_frame_at(4), 100000);
    b.write(f, board::squish_lastread_bytes(0));
    e2e::run_output r = b.run({"John", "Smith", "/n:C:\\NET"});
    EXPECT_EQ(r.out, ran(console_line(2, "From 2", "Subject 2") + console_line(4, "From 4", "Subject 4") +
                         "Error #SS11: reading file during scan\n"));
    EXPECT_FALSE(board::file_exists(b / "net/1.msg")); // no area counted: no summary
}

} // namespace

namespace {

// Five messages "From 1" .. "From 5", all to John Smith, each with a text of
// text_bytes.
board::squish_files all_to_john(std::size_t text_bytes)
{
    // The text length sets how far apart the frames lie, and so which of them can share a read.
    // With every message addressed to John Smith, each frame served leaves a line in the output.
    board::squish_base base = board::five_messages();
    for (board::squish_message& m : base.messages) {
        m.to = "John Smith";
        m.text = std::string(text_bytes, 'x') + "\r";
    }
    return board::squish_base_bytes(base);
}

// The number printed is the entry's place in the index, while sender and subject come from the
// frame it names. message(1, 5) is therefore the first entry pointing at the fifth frame.
std::string message(int position, int frame)
{
    const std::string k = std::to_string(frame);
    return console_line(position, "From " + k, "Subject " + k);
}

TEST(SquishScan, FramesAreServedInIndexOrderWhateverTheirPlace)
{
    // Each entry names a frame (1 to 5, or 0: past the end of the data file)
    // and a UID; lastread is 2 where old entries are mixed in, else 0. Frames
    // within 16 KiB of each other share one read of at most 64 KiB.
    struct entry {
        int frame;
        std::uint32_t uid;
    };
    struct {
        const char* what;
        std::size_t text_bytes;
        std::vector<entry> entries;
        int cut_in_frame; // the data file ends inside this frame's headers
        std::string expect;
        long reads; // of frame headers; a read cut short takes a second call to see the end
    } cases[] = {
        {"in file order", 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, 0,
         message(1, 1) + message(2, 2) + message(3, 3) + message(4, 4) + message(5, 5), 1},
        {"backwards", 5, {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 5}}, 0,
         message(1, 5) + message(2, 4) + message(3, 3) + message(4, 2) + message(5, 1), 1},
        {"repeated, and back", 5, {{2, 1}, {4, 2}, {2, 3}, {2, 4}, {1, 5}}, 0,
         message(1, 2) + message(2, 4) + message(3, 2) + message(4, 2) + message(5, 1), 1},
        {"old entries between new ones", 5, {{1, 3}, {2, 1}, {3, 4}, {4, 2}, {5, 5}}, 0,
         message(1, 1) + message(3, 3) + message(5, 5), 1},
        {"frames 20 KB apart, backwards", 20000, {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 5}}, 0,
         message(1, 5) + message(2, 4) + message(3, 3) + message(4, 2) + message(5, 1), 5},
        {"frames 70 KB apart, out of order", 70000, {{3, 1}, {1, 2}, {2, 3}, {5, 4}, {4, 5}}, 0,
         message(1, 3) + message(2, 1) + message(3, 2) + message(4, 5) + message(5, 4), 5},
        {"a frame past the end between two others", 5, {{1, 1}, {0, 2}, {2, 3}}, 0,
         message(1, 1) + "Error #SS11: reading file during scan\n", 2},
        {"the file cut in a frame read with earlier ones", 5, {{1, 1}, {5, 2}, {2, 3}}, 5,
         message(1, 1) + "Error #SS11: reading file during scan\n", 2},
        {"the file cut in the last frame, read first", 5, {{5, 1}, {1, 2}}, 5,
         "Error #SS11: reading file during scan\n", 2},
    };
    for (const auto& c : cases) {
        squish_board b;
        board::squish_files f = all_to_john(c.text_bytes);
        f.sqi.assign(12 * c.entries.size(), '\0');
        for (std::size_t i = 0; i < c.entries.size(); i++) {
            const entry& e = c.entries[i];
            // An entry with frame 0 gets the file's size as its offset, the first byte past the
            // end. Other numbers count from 1, hence the - 1.
            patch_u32(f.sqi, support::entry_frame_at(i), e.frame == 0 ? static_cast<std::uint32_t>(f.sqd.size()) : f.frames[e.frame - 1]);
            patch_u32(f.sqi, support::entry_uid_at(i), e.uid);
        }
        // Must match the number of entries, since a lower msg_count would end the scan early.
        patch_u32(f.sqd, support::msg_count_at, static_cast<std::uint32_t>(c.entries.size()));
        if (c.cut_in_frame != 0)
            f.sqd.resize(f.frames[c.cut_in_frame - 1] + 100);
        // The row's name picks the lastread: a name containing "old" gets 2, which passes over
        // UIDs 1 and 2. Renaming a row can therefore change what it tests.
        const bool mixed = std::string(c.what).find("old") != std::string::npos;
        b.write(f, board::squish_lastread_bytes(mixed ? 2 : 0));
        EXPECT_EQ(b.scan(), ran(c.expect)) << c.what;
        const long reads = b.count_calls({"John", "Smith"})["read"];
        // The second run still reads AREAS.BBS, the .sql, the index and the header, but no frames.
        // Subtracting its count from the first run's leaves the frame reads alone.
        b.write(f, board::squish_lastread_bytes(0xFFFFFFFF)); // nothing new: no frame read
        EXPECT_EQ(reads - b.count_calls({"John", "Smith"})["read"], c.reads) << c.what;
    }
}

TEST(SquishScan, AFrameInsideAnotherIsReadAsStored)
{
    // One entry names the second frame, the other a frame 36 bytes into it:
    // that one's from_name is the second's to_name, its to_name the second's
    // subject. Each is judged on the bytes of the file, in either order, not
    // on what judging the other made of them.
    board::squish_base base = board::five_messages();
    // Seen from 36 bytes further on, this subject stands where to_name is expected. It still
    // matches with more text after the name, and the subject seen from there is empty.
    base.messages[1].subject = "John Smith was here";
    board::squish_files f = board::squish_base_bytes(base);
    patch_u32(f.sqd, support::msg_count_at, 2);
    struct {
        std::uint32_t first, next;
        std::string expect;
    } cases[] = {
        {f.frames[1], f.frames[1] + 36,
         console_line(1, "From 2", "John Smith was here") + console_line(2, "John Smith", "")},
        {f.frames[1] + 36, f.frames[1],
         console_line(1, "John Smith", "") + console_line(2, "From 2", "John Smith was here")},
    };
    for (const auto& c : cases) {
        squish_board b;
        // Keeps two entries of 12 bytes, in line with the msg_count of 2. Their offsets are set
        // anew for each row and their UIDs stay as built.
        f.sqi.resize(24);
        patch_u32(f.sqi, support::entry_frame_at(0), c.first);
        patch_u32(f.sqi, support::entry_frame_at(1), c.next);
        b.write(f, board::squish_lastread_bytes(0));
        EXPECT_EQ(b.scan(), ran(c.expect)) << c.first;
    }
}

TEST(SquishScan, CallsThatFailAbandonTheArea)
{
    // The opens of the run: AREAS.BBS, then the base's .sql, .sqi and .sqd.
    // Its reads: AREAS.BBS, .sql, .sqi, the length word, the base header,
    // then the frames: messages 1 and 2 in one read, 3 to 5 (20 KB further
    // on) in a second. A call that fails with an error (not a short read,
    // nor an offset the system refuses) names its file on standard error.
    const std::string ss10 = "Error #SS10: Could not Seek in message file\n";
    const std::string ss11 = "Error #SS11: reading file during scan\n";
    struct {
        const char* fault;
        std::string expect;
        const char* unreadable; // the file told, if any
    } cases[] = {
        {"open:2", "Could not open LASTREAD read file\n" + console_line(2, "From 2", "Subject 2") +
                       console_line(4, "From 4", "Subject 4"), "echo1.sql"},
        {"open:3", "Error #SL4: could not open index file\n", "echo1.sqi"},
        {"open:4", "Error #SL5: could not open message file\n", "echo1.sqd"},
        {"seek:1", "Error #SL7: Could not read message file\n", ""},
        {"read:6:EINVAL", ss10, ""},
        {"read:6:EOVERFLOW", ss10, ""},
        {"read:6", ss11, "echo1.sqd"},
        {"read:7:EINVAL", console_line(2, "From 2", "Subject 2") + ss10, ""},
        {"read:7:short", console_line(2, "From 2", "Subject 2") + ss11, ""},
    };
    board::squish_base base = board::five_messages();
    base.messages[1].text = std::string(20000, 'x') + "\r";
    for (const auto& c : cases) {
        squish_board b;
        b.write(board::squish_base_bytes(base), board::squish_lastread_bytes(0));
        e2e::run_output r = b.run({"John", "Smith"}, {std::string("DRUVO_FAULT=") + c.fault}, e2e::faulty_binary());
        std::string expect = ran(c.expect);
        if (*c.unreadable != '\0') {
            const std::string told = "druvo: warning: cannot read " + b / "msg" + "/" + c.unreadable +
                                     ": Input/output error\n";
            const std::size_t at = expect.find("<stderr>");
            expect = at == std::string::npos ? expect + "<stderr>" + told : expect.insert(at + 8, told);
        }
        EXPECT_EQ(r.out, expect) << c.fault;
        EXPECT_EQ(r.code, 10) << c.fault;
    }
}

} // namespace
