// The writer tests' boards and shared checks.
#include "net_areas.h"

#include <algorithm>

#include "squish/index_pass.h"
#include "squish/records.h"

namespace support {

// Builds the boards that the writer tests run on and judges what a run leaves of them. Each
// net_state holds a make_net closure that does nothing until make_board has laid down the echo
// area and then calls it on the board. After a run, snapshot compares files byte by byte, while
// messages_of and unreadable_squish compare old messages by UID and frame content, wherever their
// frames lie. These two file lists are set up at run time, so the builders, which copy them, must
// not be called from another file's static initialiser.
const std::vector<std::string> net_files = {"msg/NET.sqd", "msg/NET.sqi"};
// Hidden files such as .NET.jhr.new are not in the list, so a snapshot of it doesn't show them;
// net_dir names the directory where they lie.
const std::vector<std::string> jam_net_files = {"msg/NET.jhr", "msg/NET.jdt", "msg/NET.jdx", "msg/NET.jlr"};

namespace {

// Messages "From 1" .. "From n" on "Subject 1" .. "Subject n", the fourth
// and from the sixth on to John Smith, the others to Ann Lee.
void write_echo_area(const e2e::board_dir& b, int n)
{
    board::squish_base echo;
    // With n = 5 only message 4 is to John Smith; with n = 6 messages 4 and 6 are.
    for (int i = 1; i <= n; i++)
        echo.messages.push_back({"From " + std::to_string(i), i == 4 || i > 5 ? "John Smith" : "Ann Lee",
                                 "Subject " + std::to_string(i), "text\r", 0});
    board::write_squish_base(b / "msg/echo1", echo);
}

} // namespace

void make_echo_area(const e2e::board_dir& b)
{
    board::make_dirs(b / "msg");
    board::write_file(b / "AREAS.BBS", "first\n$C:\\MSG\\ECHO1 ECHO1\n");
    write_echo_area(b, 5);
    // Lastread 3 leaves messages 4 and 5 new, and of these only 4 is to John Smith, which is the
    // one that summary_text reports.
    board::write_file(b / "msg/echo1.sql", board::squish_lastread_bytes(3));
}

void add_echo_mail(const e2e::board_dir& b)
{
    // Writes the whole base again with six messages and leaves echo1.sql at 3, so message 4 is
    // still new beside message 6. The directory must be there already from make_echo_area.
    write_echo_area(b, 6);
}

void make_board(const e2e::board_dir& b, const net_state& net)
{
    // Must come first: it makes the msg directory, which builders such as squish_append and
    // squish_short_data_file write into without making it.
    make_echo_area(b);
    net.make_net(b);
}

std::string net_dir(const net_state& net)
{
    return net.format == net_format::ftsc ? "msg/net" : "msg";
}

net_state ftsc_net()
{
    // 3.msg is listed but not made, so a snapshot before the run holds nullopt for it and a later
    // one shows whether it has appeared.
    return {"FTSC summary", "/n:C:\\MSG\\NET", {"msg/net/1.msg", "msg/net/2.msg", "msg/net/3.msg"},
            [](const e2e::board_dir& b) {
                board::make_dirs(b / "msg/net");
                board::write_ftsc_message(b / "msg/net", 1, {});
                board::write_ftsc_message(b / "msg/net", 2, {});
            },
            0, net_format::ftsc};
}

net_state squish_new_base()
{
    return {"Squish base created new", "/n$:C:\\MSG\\NET", net_files, [](const e2e::board_dir&) {}};
}

net_state squish_header_only()
{
    return {"Way B", "/n$:C:\\MSG\\NET", net_files, [](const e2e::board_dir& b) {
                board::write_squish_base(b / "msg/NET", board::old_messages(0));
                // Written after the base, so that the junk stands in place of any index written
                // with it. 36 bytes are three whole 12-byte entries, though the base has no
                // message.
                board::write_file(b / "msg/NET.sqi", std::string(36, 'x'));
            }};
}

net_state squish_append()
{
    return {"Way A", "/n$:C:\\MSG\\NET", net_files,
            [](const e2e::board_dir& b) {
                board::write_squish_base(b / "msg/NET", board::old_messages(3, board::old_text::numbered, 0));
            }};
}

net_state squish_trim()
{
    return {"trim at max_msgs", "/n$:C:\\MSG\\NET", net_files,
            [](const e2e::board_dir& b) {
                // The limit in the base and the max_msgs of the net_state are both 5 and must be
                // changed together. The base is full, so one more message forces the oldest out.
                board::write_squish_base(b / "msg/NET", board::old_messages(5, board::old_text::numbered, 5));
            }, 5};
}

net_state squish_trim_at_one()
{
    return {"trim at max_msgs 1", "/n$:C:\\MSG\\NET", net_files,
            [](const e2e::board_dir& b) {
                // The one old message is both first and last in the chain, so trimming it leaves
                // no old frame to link the new one to.
                board::write_squish_base(b / "msg/NET", board::old_messages(1, board::old_text::numbered, 1));
            }, 1};
}

net_state squish_short_data_file()
{
    return {"Way C", "/n$:C:\\MSG\\NET", net_files, [](const e2e::board_dir& b) {
                // 200 bytes are short of the 256-byte base header, and the 30 bytes of index are
                // two entries and a half.
                board::write_file(b / "msg/NET.sqd", std::string(200, 'j'));
                board::write_file(b / "msg/NET.sqi", std::string(30, 'i'));
            }};
}

net_state squish_trim_of_many_pieces()
{
    // Stops the build if the piece size changes so that 5,500 entries no longer take exactly two
    // pieces, the second one partial; otherwise the test would still pass but no longer cross a
    // piece boundary.
    static_assert(squish::index_piece_entries < 5500 && 5500 < 2 * squish::index_piece_entries);
    return {"trim of 5,500 messages", "/n$:C:\\MSG\\NET", net_files,
            [](const e2e::board_dir& b) {
                board::write_squish_base(b / "msg/NET", board::old_messages(5500, board::old_text::numbered, 5500));
            },
            5500};
}

net_state jam_new_base()
{
    return {"JAM base created new", "/n!:C:\\MSG\\NET", jam_net_files, [](const e2e::board_dir& b) { board::make_dirs(b / "msg"); },
            0, net_format::jam};
}

net_state jam_new_over_leftovers()
{
    return {"JAM base created over leftovers", "/n!:C:\\MSG\\NET", jam_net_files,
            [](const e2e::board_dir& b) {
                board::make_dirs(b / "msg");
                // No .jhr is written, so the base counts as absent although its text and index are
                // there. The 12 index bytes are one 8-byte entry and a half, and the hidden header
                // file is longer than the 1024-byte header block.
                board::write_file(b / "msg/NET.jdt", "old text\r");
                board::write_file(b / "msg/NET.jdx", std::string(12, 'x'));
                board::write_file(b / "msg/.NET.jhr.new", std::string(3000, 'h'));
                board::write_file(b / "msg/.NET.jdt.new", "stale");
            },
            0, net_format::jam};
}

board::jam_base jam_old_messages()
{
    board::jam_base base = board::five_jam_messages();
    // The five messages are numbered 10 to 14. Numbers 10 and 12 are deleted below, which leaves
    // three active against the 99 stated, and the lastread of 11 points at a message that is still
    // there.
    base.base_msg_num = 10;
    base.mod_counter = 7;
    base.active_msgs = 99;
    base.messages[0].attribute = 0x80000000; // deleted by its header
    base.messages[2].entry_deleted = true;
    base.lastread = {board::jam_lastread_for("John Smith", 11)};
    return base;
}

net_state jam_append()
{
    return {"JAM append", "/n!:C:\\MSG\\NET", jam_net_files,
            [](const e2e::board_dir& b) { board::write_jam_base(b / "msg/NET", jam_old_messages()); }, 0,
            net_format::jam};
}

net_state jam_append_stale_hidden()
{
    return {"JAM append beside a stopped creation's hidden files", "/n!:C:\\MSG\\NET", jam_net_files,
            [](const e2e::board_dir& b) {
                board::write_jam_base(b / "msg/NET", jam_old_messages());
                board::write_file(b / "msg/.NET.jdt.old", "old text\r");
                board::write_file(b / "msg/.NET.jdx.old", std::string(12, 'x'));
                board::write_file(b / "msg/.NET.jhr.new", "");
            },
            0, net_format::jam};
}

file_state snapshot(const e2e::board_dir& b, const std::vector<std::string>& files)
{
    file_state s;
    for (const std::string& f : files)
        s[f] = board::file_exists(b / f) ? std::optional(board::read_file(b / f)) : std::nullopt;
    return s;
}

std::vector<message_key> messages_of(const squish_view& v)
{
    std::vector<message_key> out;
    for (const auto& m : v.messages)
        out.push_back({m.uid, m.frame_bytes.substr(12)});
    return out;
}

std::vector<std::string> unreadable_squish(const std::string& sqd, const std::string& sqi,
                                           const std::vector<message_key>& old, bool may_drop_first)
{
    std::vector<std::string> problems;
    // Also guards the header decode below, which reads 256 bytes unchecked. A short file is a
    // problem only if there were old messages to lose.
    if (sqd.size() < 256) {
        if (!old.empty())
            problems.push_back("the data file is shorter than its header");
        return problems;
    }
    auto bytes = [](const std::string& s, std::size_t at) { return reinterpret_cast<const std::uint8_t*>(s.data()) + at; };
    auto header = squish::decode_squish_base_header(std::span<const std::uint8_t, 256>(bytes(sqd, 0), 256));
    // Offset 0 means no frame and passes. The 28ull makes the sums 64-bit, so an offset near the
    // top of 32 bits can't wrap round and seem to fit.
    auto whole = [&](std::uint32_t at) {
        if (at == 0)
            return true;
        if (at < 256 || at + 28ull > sqd.size())
            return false;
        auto f = squish::decode_squish_frame_header(std::span<const std::uint8_t, 28>(bytes(sqd, at), 28));
        return at + 28ull + f.frame_length <= sqd.size();
    };
    if (!whole(header.first_frame) || !whole(header.last_frame))
        problems.push_back("the header names a frame not wholly in the data file");
    if (header.end_frame > sqd.size())
        problems.push_back("end_frame lies past the end of the data file");
    std::vector<message_key> found;
    // Reads every whole entry, not just msg_count of them, and ignores a partial one at the end:
    // 30 bytes give two entries.
    for (std::size_t at = 0; at + 12 <= sqi.size(); at += 12) {
        auto e = squish::decode_squish_index_entry(std::span<const std::uint8_t, 12>(bytes(sqi, at), 12));
        // Zero needs its own test because whole(0) is true; without it the base header would be
        // decoded as a frame.
        if (e.frame_offset == 0 || !whole(e.frame_offset))
            continue;
        auto f = squish::decode_squish_frame_header(std::span<const std::uint8_t, 28>(bytes(sqd, e.frame_offset), 28));
        // Must give the same bytes as messages_of: the 28-byte frame header less its first 12 is
        // 16, so a frame_length of 300 gives a key of 316 bytes.
        found.push_back({e.msg_uid, sqd.substr(e.frame_offset + 12, 16 + f.frame_length)});
    }
    // Starting at 1 excuses only the oldest message. The others must match in both UID and
    // content, so a right UID on a damaged frame is still reported.
    for (std::size_t i = may_drop_first ? 1 : 0; i < old.size(); i++)
        if (std::find(found.begin(), found.end(), old[i]) == found.end())
            problems.push_back("old message UID " + std::to_string(old[i].first) + " is not found whole by its index");
    return problems;
}

} // namespace support
