// Unfinished appends from the two ends of a whole one.
#include "unfinished.h"

#include <algorithm>

#include "e2e.h"

namespace support {

// Takes the data file after the append and puts back, wholly or in part, only the link fields that
// the append changed in old frames. The base header and the new frame stay as the append left
// them, and links_as::after changes nothing.
std::string unfinished_data(const append_states& s, links_as links)
{
    std::string out = s.sqd_after;
    const std::string& old = s.before.sqd;
    for (std::uint32_t frame : s.before.frames)
        for (std::size_t field : {4u, 8u}) {
            const std::size_t at = frame + field;
            if (old.compare(at, 4, s.sqd_after, at, 4) == 0)
                continue;
            if (links == links_as::before)
                out.replace(at, 4, old, at, 4);
            else if (links == links_as::torn)
                out.replace(at + 1, 3, old, at + 1, 3);
        }
    return out;
}

// Entries are 12 bytes, and the index after the append must hold at least one. From 43 entries,
// 516 bytes, one_short leaves 504 bytes and partial 511, with 7 bytes of the last entry. The torn
// form keeps the size but zeroes the first 8 bytes of the last entry, and extra repeats the first
// entry at the end.
std::string unfinished_index(const append_states& s, index_as index)
{
    const std::string& sqi = s.sqi_after;
    switch (index) {
    case index_as::before: return s.before.sqi;
    case index_as::after: return sqi;
    case index_as::one_short: return sqi.substr(0, sqi.size() - 12);
    case index_as::partial: return sqi.substr(0, sqi.size() - 5);
    case index_as::torn: return sqi.substr(0, sqi.size() - 12) + std::string(8, '\0') + sqi.substr(sqi.size() - 4);
    case index_as::extra: return sqi + sqi.substr(0, 12);
    }
    return sqi;
}

net_state squish_across_sectors(bool trim)
{
    // A frame of a text of L bytes takes 267 + L; the first starts at 256.
    board::squish_base base = board::old_messages(42, board::old_text::numbered, trim ? 42 : 0);
    if (trim) {
        // 256 + 267 + 491 = 1014, so the four bytes of that link run from 1022 over the boundary
        // at 1024.
        base.messages[0].text = std::string(491, 'a'); // the second frame at 1014: its prev_frame at 1022
    } else {
        // The last frame's next_frame at 510 past a sector's start.
        const std::uint32_t at = board::squish_base_bytes(base).frames.back() + 4;
        // Padding the message before the last moves only the last frame. With at % 512 = 100 the
        // padding is 922 % 512 = 410, which brings the field to 510, two bytes before the
        // boundary.
        base.messages[40].text += std::string((510 + 512 - at % 512) % 512, 'p');
    }
    // Built again because the padding has moved the offsets; the lambda below holds its own copy
    // and can run after this function returns.
    const board::squish_files files = board::squish_base_bytes(base);
    return {trim ? "trim across sectors" : "Way A across sectors", "/n$:C:\\MSG\\NET", net_files,
            [files](const e2e::board_dir& at) {
                board::write_file(at / "msg/NET.sqd", files.sqd);
                board::write_file(at / "msg/NET.sqi", files.sqi);
            },
            trim ? 42u : 0u};
}

// Runs a real append on a scratch board to get the state after it, then mixes that with the state
// before. Links and index are chosen independently, so any pairing can be laid out.
net_state squish_unfinished(const char* name, int n, std::uint32_t max_msgs, std::uint32_t skip_msg, links_as links,
                            index_as index)
{
    board::squish_base base = board::old_messages(n, board::old_text::numbered, max_msgs);
    base.skip_msg = skip_msg;
    append_states st;
    st.before = board::squish_base_bytes(base);
    e2e::board_dir b;
    make_echo_area(b);
    board::write_file(b / "msg/NET.sqd", st.before.sqd);
    board::write_file(b / "msg/NET.sqi", st.before.sqi);
    b.run({"John", "Smith", "/n$:C:\\MSG\\NET"}, {fixed_clock}, e2e::faulty_binary());
    st.sqd_after = board::read_file(b / "msg/NET.sqd");
    st.sqi_after = board::read_file(b / "msg/NET.sqi");
    const std::string sqd = unfinished_data(st, links), sqi = unfinished_index(st, index);
    return {name, "/n$:C:\\MSG\\NET", net_files,
            [sqd, sqi](const e2e::board_dir& at) {
                board::write_file(at / "msg/NET.sqd", sqd);
                board::write_file(at / "msg/NET.sqi", sqi);
            },
            max_msgs};
}

net_state jam_across_sectors()
{
    board::jam_base base = jam_old_messages();
    auto short_of_sector = [](std::size_t size, std::size_t least) {
        // Pads to 60 bytes before a sector boundary, so that a longer record appended there
        // crosses it. A size of 1000 gets 476, making 1476 = 2 * 512 + 452. Padding below least
        // takes a whole sector more.
        std::size_t pad = (512 - 60 + 512 - size % 512) % 512;
        return pad < least ? pad + 512 : pad;
    };
    board::jam_message& last = base.messages.back();
    last.text += std::string(short_of_sector(board::jam_base_bytes(base).jdt.size(), 0), 'p');
    last.subfields = {{2, 0, last.from}, {3, 0, last.to}, {6, 0, last.subject}};
    // Measured after the other subfields are set, as they count towards the size. A subfield has 8
    // bytes of its own before its data, so the padding must be at least 8 or pad - 8 would wrap
    // around: a padding of 5 becomes 517, with 509 bytes of data.
    const std::size_t pad = short_of_sector(board::jam_base_bytes(base).jhr.size(), 8);
    last.subfields.push_back({2000, 0, std::string(pad - 8, 's')});
    const board::jam_files files = board::jam_base_bytes(base);
    return {"JAM append across sectors", "/n!:C:\\MSG\\NET", jam_net_files,
            [files](const e2e::board_dir& at) { board::write_jam_files(at / "msg/NET", files); }, 0, net_format::jam};
}

// Keeps the whole text file of a real append, but only the first header_bytes and entry_bytes of
// what it added to the header and index files. Zero leaves nothing of the addition, and a count
// past its end takes all of it.
net_state jam_unfinished(const char* name, std::size_t header_bytes, std::size_t entry_bytes)
{
    const board::jam_files old = board::jam_base_bytes(jam_old_messages());
    e2e::board_dir b;
    make_echo_area(b);
    board::write_jam_files(b / "msg/NET", old);
    b.run({"John", "Smith", "/n!:C:\\MSG\\NET"}, {fixed_clock}, e2e::faulty_binary());
    const std::string jhr = board::read_file(b / "msg/NET.jhr"), jdx = board::read_file(b / "msg/NET.jdx");
    // Starting from the old files keeps the old start of the header file too, so a change that the
    // append made there does not show.
    board::jam_files left = old;
    left.jdt = board::read_file(b / "msg/NET.jdt");
    left.jhr += jhr.substr(old.jhr.size(), header_bytes);
    left.jdx += jdx.substr(old.jdx.size(), entry_bytes);
    return {name, "/n!:C:\\MSG\\NET", jam_net_files,
            [left](const e2e::board_dir& at) { board::write_jam_files(at / "msg/NET", left); }, 0, net_format::jam};
}

} // namespace support
