// The JAM record codecs, field by field in the order of the tables in
// records.h.
#include "jam/records.h"

#include <algorithm>

#include "platform/le.h"

namespace jam {

using platform::get_u16;
using platform::get_u32;
using platform::put_u16;
using platform::put_u32;

namespace {

// The length of b is not checked: it must hold at least four bytes, which the whole record arrays
// passed here do.
void put_signature(std::span<std::uint8_t> b, const signature_bytes& s)
{
    std::copy(s.begin(), s.end(), b.begin());
}

// The four bytes are returned as found, not compared with the JAM signature, so the decoders
// accept a damaged record and their callers must test it, as open_header does.
signature_bytes get_signature(std::span<const std::uint8_t> b)
{
    signature_bytes s;
    std::copy_n(b.begin(), s.size(), s.begin());
    return s;
}

} // namespace

header_block_bytes encode_jam_header_block(const jam_header_block& h)
{
    header_block_bytes b{};
    put_signature(b, h.signature);
    put_u32(b, 4, h.date_created);
    put_u32(b, 8, h.mod_counter);
    put_u32(b, 12, h.active_msgs);
    put_u32(b, 16, h.password_crc);
    put_u32(b, 20, h.base_msg_num);
    // 24 + 1000 = 1024, so the copy ends exactly at the end of the block. An append rewrites the
    // whole block, and this carries the reserved bytes through unchanged.
    std::copy(h.reserved.begin(), h.reserved.end(), b.begin() + 24);
    return b;
}

jam_header_block decode_jam_header_block(std::span<const std::uint8_t, header_block_size> b)
{
    jam_header_block h;
    h.signature = get_signature(b);
    h.date_created = get_u32(b, 4);
    h.mod_counter = get_u32(b, 8);
    h.active_msgs = get_u32(b, 12);
    h.password_crc = get_u32(b, 16);
    h.base_msg_num = get_u32(b, 20);
    std::copy_n(b.begin() + 24, h.reserved.size(), h.reserved.begin());
    return h;
}

// Only the fixed 76 bytes are made. subfield_len is written as given, so the caller must set it to
// the number of subfield bytes that follow.
msg_header_bytes encode_jam_msg_header(const jam_msg_header& m)
{
    msg_header_bytes b{};
    put_signature(b, m.signature);
    put_u16(b, 4, m.revision);
    put_u16(b, 6, m.reserved);
    put_u32(b, 8, m.subfield_len);
    put_u32(b, 12, m.times_read);
    put_u32(b, 16, m.msgid_crc);
    put_u32(b, 20, m.reply_crc);
    put_u32(b, 24, m.reply_to);
    put_u32(b, 28, m.reply_1st);
    put_u32(b, 32, m.reply_next);
    put_u32(b, 36, m.date_written);
    put_u32(b, 40, m.date_received);
    put_u32(b, 44, m.date_processed);
    put_u32(b, 48, m.msg_num);
    put_u32(b, 52, m.attribute);
    put_u32(b, 56, m.attribute2);
    put_u32(b, 60, m.txt_offset);
    put_u32(b, 64, m.txt_len);
    put_u32(b, 68, m.password_crc);
    put_u32(b, 72, m.cost);
    return b;
}

// Lengths and offsets are not checked against any file: a caller must bound subfield_len,
// txt_offset and txt_len before reading by them.
jam_msg_header decode_jam_msg_header(std::span<const std::uint8_t, msg_header_size> b)
{
    jam_msg_header m;
    m.signature = get_signature(b);
    m.revision = get_u16(b, 4);
    m.reserved = get_u16(b, 6);
    m.subfield_len = get_u32(b, 8);
    m.times_read = get_u32(b, 12);
    m.msgid_crc = get_u32(b, 16);
    m.reply_crc = get_u32(b, 20);
    m.reply_to = get_u32(b, 24);
    m.reply_1st = get_u32(b, 28);
    m.reply_next = get_u32(b, 32);
    m.date_written = get_u32(b, 36);
    m.date_received = get_u32(b, 40);
    m.date_processed = get_u32(b, 44);
    m.msg_num = get_u32(b, 48);
    m.attribute = get_u32(b, 52);
    m.attribute2 = get_u32(b, 56);
    m.txt_offset = get_u32(b, 60);
    m.txt_len = get_u32(b, 64);
    m.password_crc = get_u32(b, 68);
    m.cost = get_u32(b, 72);
    return m;
}

subfield_header_bytes encode_jam_subfield_header(const jam_subfield_header& s)
{
    subfield_header_bytes b{};
    put_u16(b, 0, s.lo_id);
    put_u16(b, 2, s.hi_id);
    put_u32(b, 4, s.dat_len);
    return b;
}

jam_subfield_header decode_jam_subfield_header(std::span<const std::uint8_t, subfield_header_size> b)
{
    // The values fill the members in their declared order, so reordering the struct would swap
    // lo_id and hi_id without an error.
    return {get_u16(b, 0), get_u16(b, 2), get_u32(b, 4)};
}

// For example, a hdr_offset of 1024 is stored in bytes 4 to 7 as 00 04 00 00.
index_entry_bytes encode_jam_index_entry(const jam_index_entry& e)
{
    index_entry_bytes b{};
    put_u32(b, 0, e.user_crc);
    put_u32(b, 4, e.hdr_offset);
    return b;
}

jam_index_entry decode_jam_index_entry(std::span<const std::uint8_t, index_entry_size> b)
{
    // A deleted entry comes back with hdr_offset equal to deleted_offset, to be tested before it
    // is used as a position.
    return {get_u32(b, 0), get_u32(b, 4)};
}

lastread_bytes encode_jam_lastread(const jam_lastread& l)
{
    lastread_bytes b{};
    put_u32(b, 0, l.user_crc);
    put_u32(b, 4, l.user_id);
    put_u32(b, 8, l.last_read_msg);
    put_u32(b, 12, l.high_read_msg);
    return b;
}

jam_lastread decode_jam_lastread(std::span<const std::uint8_t, lastread_size> b)
{
    return {get_u32(b, 0), get_u32(b, 4), get_u32(b, 8), get_u32(b, 12)};
}

std::optional<std::uint32_t> user_last_read(std::span<const std::uint8_t> piece, std::uint32_t user_crc)
{
    // The piece must start on a record boundary. In one of 40 bytes, the records at 0 and 16 are
    // looked at and the last 8 bytes are ignored.
    for (std::size_t at = 0; at + lastread_size <= piece.size(); at += lastread_size) {
        const jam_lastread r = decode_jam_lastread(piece.subspan(at).first<lastread_size>());
        if (r.user_crc == user_crc)
            return r.last_read_msg;
    }
    // Also the answer for an empty piece; a stored last_read_msg of 0 is returned as 0 and stays
    // distinct from this.
    return std::nullopt;
}

} // namespace jam
