// The Squish record codecs, field by field at the offsets of records.h.
#include "squish/records.h"

#include <algorithm>

#include "platform/le.h"

namespace squish {

using platform::get_u16;
using platform::get_u32;
using platform::put_u16;
using platform::put_u32;

namespace {

// The byte count comes from the field's own array type, so it can't disagree with the struct; the
// offset is not checked, and the caller must leave N bytes after it. base_name, for instance,
// takes 80 bytes from 24 and ends at 104, where first_frame begins.
template <std::size_t N>
void put_bytes(std::span<std::uint8_t> b, std::size_t at, const std::array<std::uint8_t, N>& field)
{
    std::copy(field.begin(), field.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Copies the field raw, with no search for a terminator, so whatever follows a name's end survives
// a decode and a later encode.
template <std::size_t N>
void get_bytes(std::span<const std::uint8_t> b, std::size_t at, std::array<std::uint8_t, N>& field)
{
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, field.begin());
}

} // namespace

// header_len and frame_header_size are written as the struct holds them, not from the constants,
// so an append keeps the frame header size that the base already uses.
base_header_bytes encode_squish_base_header(const squish_base_header& h)
{
    base_header_bytes b{};
    put_u16(b, 0, h.header_len);
    put_u16(b, 2, h.reserved);
    put_u32(b, 4, h.msg_count);
    put_u32(b, 8, h.high_msg);
    put_u32(b, 12, h.skip_msg);
    put_u32(b, 16, h.high_water);
    put_u32(b, 20, h.next_uid);
    put_bytes(b, 24, h.base_name);
    put_u32(b, 104, h.first_frame);
    put_u32(b, 108, h.last_frame);
    put_u32(b, 112, h.first_free_frame);
    put_u32(b, 116, h.last_free_frame);
    put_u32(b, 120, h.end_frame);
    put_u32(b, 124, h.max_msgs);
    put_u16(b, 128, h.keep_days);
    put_u16(b, 130, h.frame_header_size);
    put_bytes(b, 132, h.reserved_tail);
    return b;
}

// Checks no value: read_header in save_squish.cpp compares header_len and frame_header_size
// afterwards. The reserved bytes are kept too, because an append decodes the header, changes its
// counts and links, and writes all 256 bytes back.
squish_base_header decode_squish_base_header(std::span<const std::uint8_t, base_header_size> b)
{
    squish_base_header h;
    h.header_len = get_u16(b, 0);
    h.reserved = get_u16(b, 2);
    h.msg_count = get_u32(b, 4);
    h.high_msg = get_u32(b, 8);
    h.skip_msg = get_u32(b, 12);
    h.high_water = get_u32(b, 16);
    h.next_uid = get_u32(b, 20);
    get_bytes(b, 24, h.base_name);
    h.first_frame = get_u32(b, 104);
    h.last_frame = get_u32(b, 108);
    h.first_free_frame = get_u32(b, 112);
    h.last_free_frame = get_u32(b, 116);
    h.end_frame = get_u32(b, 120);
    h.max_msgs = get_u32(b, 124);
    h.keep_days = get_u16(b, 128);
    h.frame_header_size = get_u16(b, 130);
    get_bytes(b, 132, h.reserved_tail);
    return h;
}

// The links must stay at 4 and 8, the values of next_frame_at and prev_frame_at, since the append
// and the repair overwrite them alone without encoding a whole header.
frame_header_bytes encode_squish_frame_header(const squish_frame_header& f)
{
    frame_header_bytes b{};
    put_u32(b, 0, f.frame_id);
    put_u32(b, 4, f.next_frame);
    put_u32(b, 8, f.prev_frame);
    put_u32(b, 12, f.frame_length);
    put_u32(b, 16, f.msg_length);
    put_u32(b, 20, f.control_length);
    put_u16(b, 24, f.frame_type);
    put_u16(b, 26, f.reserved);
    return b;
}

// A wrong frame_id is returned like any other value; the caller has to compare it.
squish_frame_header decode_squish_frame_header(std::span<const std::uint8_t, frame_header_size> b)
{
    squish_frame_header f;
    f.frame_id = get_u32(b, 0);
    f.next_frame = get_u32(b, 4);
    f.prev_frame = get_u32(b, 8);
    f.frame_length = get_u32(b, 12);
    f.msg_length = get_u32(b, 16);
    f.control_length = get_u32(b, 20);
    f.frame_type = get_u16(b, 24);
    f.reserved = get_u16(b, 26);
    return f;
}

void encode_net_addr(const net_addr& a, std::span<std::uint8_t, 8> b)
{
    put_u16(b, 0, a.zone);
    put_u16(b, 2, a.net);
    put_u16(b, 4, a.node);
    put_u16(b, 6, a.point);
}

net_addr decode_net_addr(std::span<const std::uint8_t, 8> b)
{
    return {get_u16(b, 0), get_u16(b, 2), get_u16(b, 4), get_u16(b, 6)};
}

void encode_dos_stamp(const dos_stamp& s, std::span<std::uint8_t, 4> b)
{
    put_u16(b, 0, s.date_word);
    put_u16(b, 2, s.time_word);
}

dos_stamp decode_dos_stamp(std::span<const std::uint8_t, 4> b)
{
    return {get_u16(b, 0), get_u16(b, 2)};
}

msg_header_bytes encode_squish_msg_header(const squish_msg_header& m)
{
    msg_header_bytes b{};
    // The helpers take spans of fixed length, which subspan with template arguments gives; they
    // write straight into b.
    std::span<std::uint8_t> s(b);
    put_u32(b, 0, m.attr);
    put_bytes(b, 4, m.from_name);
    put_bytes(b, 40, m.to_name);
    put_bytes(b, 76, m.subject);
    encode_net_addr(m.orig_addr, s.subspan<148, 8>());
    encode_net_addr(m.dest_addr, s.subspan<156, 8>());
    encode_dos_stamp(m.date_written, s.subspan<164, 4>());
    encode_dos_stamp(m.date_arrived, s.subspan<168, 4>());
    // The cast keeps the two's complement bits, so -60 is stored as 0xFFC4 and get_s16 reads it
    // back as -60.
    put_u16(b, 172, static_cast<std::uint16_t>(m.utc_offset));
    put_u32(b, 174, m.reply_to);
    // The ninth UID starts at 178 + 4 * 8 = 210 and ends at 214, where msg_uid begins.
    for (std::size_t i = 0; i < m.replies.size(); i++)
        put_u32(b, 178 + 4 * i, m.replies[i]);
    put_u32(b, 214, m.msg_uid);
    put_bytes(b, 218, m.ftsc_date);
    return b;
}

squish_msg_header decode_squish_msg_header(std::span<const std::uint8_t, msg_header_size> b)
{
    squish_msg_header m;
    m.attr = get_u32(b, 0);
    get_bytes(b, 4, m.from_name);
    get_bytes(b, 40, m.to_name);
    get_bytes(b, 76, m.subject);
    m.orig_addr = decode_net_addr(b.subspan<148, 8>());
    m.dest_addr = decode_net_addr(b.subspan<156, 8>());
    m.date_written = decode_dos_stamp(b.subspan<164, 4>());
    m.date_arrived = decode_dos_stamp(b.subspan<168, 4>());
    m.utc_offset = platform::get_s16(b, 172);
    m.reply_to = get_u32(b, 174);
    for (std::size_t i = 0; i < m.replies.size(); i++)
        m.replies[i] = get_u32(b, 178 + 4 * i);
    m.msg_uid = get_u32(b, 214);
    get_bytes(b, 218, m.ftsc_date);
    return m;
}

// frame_offset comes first with its low byte leading; torn_from in repair.cpp counts on that when
// it looks for an offset whose low bytes were lost.
index_entry_bytes encode_squish_index_entry(const squish_index_entry& e)
{
    index_entry_bytes b{};
    put_u32(b, 0, e.frame_offset);
    put_u32(b, 4, e.msg_uid);
    put_u32(b, 8, e.name_hash);
    return b;
}

squish_index_entry decode_squish_index_entry(std::span<const std::uint8_t, index_entry_size> b)
{
    // The values are matched to members by position, so reordering squish_index_entry would swap
    // them without an error; net_addr and dos_stamp are filled the same way.
    return {get_u32(b, 0), get_u32(b, 4), get_u32(b, 8)};
}

squish_lastread decode_squish_lastread(std::span<const std::uint8_t, lastread_size> b)
{
    return {get_u32(b, 0)};
}

dos_stamp pack_dos_stamp(const std::tm& t)
{
    // Masking stops a value that is too large from spilling into the neighbouring field. The cast
    // to unsigned makes a negative one wrap: 1979 gives -1, which 7 bits turn into 127.
    auto bits = [](int value, unsigned width) {
        return static_cast<std::uint16_t>(static_cast<unsigned>(value) & ((1u << width) - 1));
    };
    dos_stamp s;
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and - 80. 15 March 2024 gives 15 |
    // 3 << 5 | 44 << 9 = 0x586F.
    s.date_word = static_cast<std::uint16_t>(bits(t.tm_mday, 5) | bits(t.tm_mon + 1, 4) << 5 |
                                             bits(t.tm_year - 80, 7) << 9);
    // Halving drops an odd second, since five bits can't hold 0 to 59. 13:45:30 gives 15 | 45 << 5
    // | 13 << 11 = 0x6DAF, and 13:45:31 gives the same word.
    s.time_word = static_cast<std::uint16_t>(bits(t.tm_sec / 2, 5) | bits(t.tm_min, 6) << 5 |
                                             bits(t.tm_hour, 5) << 11);
    return s;
}

} // namespace squish
