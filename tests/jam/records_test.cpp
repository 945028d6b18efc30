// The JAM records at the byte offsets of the published layout.
#include "jam/records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Works for a record of any size, since N is taken from the array. The result is a vector so that
// it compares directly with a braced list of bytes. Nothing checks the range: at + n must not
// exceed N.
template <std::size_t N>
bytes slice(const std::array<std::uint8_t, N>& b, std::size_t at, std::size_t n)
{
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// A distinct value for the field at each offset: its offset in the low byte
// and a tag above, so that a field written one place off shows.
std::uint32_t mark(std::size_t at)
{
    // The tag's low 12 bits are clear, so the offset goes in unchanged: mark(72) is 0xA0B0C048,
    // stored as 48 C0 B0 A0. The four bytes differ, so a wrong byte order shows too.
    return 0xA0B0C000u | static_cast<std::uint32_t>(at);
}

// Built by shifts, so the expected bytes are the same whatever the host's byte order, and do not
// depend on the encoder under test.
bytes le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

TEST(JamHeaderBlock, FieldsAtTheirOffsetsAndReservedBytesKept)
{
    jam::jam_header_block h;
    h.signature = jam::signature;
    h.date_created = mark(4);
    h.mod_counter = mark(8);
    h.active_msgs = mark(12);
    h.password_crc = mark(16);
    h.base_msg_num = mark(20);
    // The step 7 is odd, so any 256 neighbouring bytes all differ and a shifted copy is noticed.
    // The last index, 999, gives 6994, which is cut to 0x52 and must land in byte 1023.
    for (std::size_t i = 0; i < h.reserved.size(); i++)
        h.reserved[i] = static_cast<std::uint8_t>(i * 7 + 1);
    auto b = jam::encode_jam_header_block(h);
    EXPECT_EQ(slice(b, 0, 4), (bytes{'J', 'A', 'M', 0}));
    for (std::size_t at : {4, 8, 12, 16, 20})
        EXPECT_EQ(slice(b, at, 4), le32(mark(at))) << at;
    EXPECT_EQ(b[24], 1);
    EXPECT_EQ(b[1023], static_cast<std::uint8_t>(999 * 7 + 1));
    // A round trip alone would pass if both directions shared a wrong offset; the byte checks
    // above pin the encoder, so this one then pins the decoder.
    EXPECT_EQ(jam::encode_jam_header_block(jam::decode_jam_header_block(b)), b);
}

TEST(JamMsgHeader, FieldsAtTheirOffsets)
{
    jam::jam_msg_header m;
    m.signature = jam::signature;
    m.revision = 0x0201;
    m.reserved = 0x0403;
    m.subfield_len = mark(8);
    m.times_read = mark(12);
    m.msgid_crc = mark(16);
    m.reply_crc = mark(20);
    m.reply_to = mark(24);
    m.reply_1st = mark(28);
    m.reply_next = mark(32);
    m.date_written = mark(36);
    m.date_received = mark(40);
    m.date_processed = mark(44);
    m.msg_num = mark(48);
    m.attribute = mark(52);
    m.attribute2 = mark(56);
    m.txt_offset = mark(60);
    m.txt_len = mark(64);
    m.password_crc = mark(68);
    m.cost = mark(72);
    auto b = jam::encode_jam_msg_header(m);
    EXPECT_EQ(slice(b, 0, 8), (bytes{'J', 'A', 'M', 0, 0x01, 0x02, 0x03, 0x04}));
    // From 8 on every field is 32 bits wide, so steps of 4 reach each one, the last at 72.
    for (std::size_t at = 8; at < 76; at += 4)
        EXPECT_EQ(slice(b, at, 4), le32(mark(at))) << at;
    EXPECT_EQ(jam::encode_jam_msg_header(jam::decode_jam_msg_header(b)), b);
}

TEST(JamSmallRecords, SubfieldIndexAndLastread)
{
    // No two bytes are alike, so swapped halves of the id or swapped bytes within a field would
    // show.
    auto s = jam::encode_jam_subfield_header({0x0203, 0x0405, 0x0A0B0C0D});
    EXPECT_EQ(slice(s, 0, 8), (bytes{0x03, 0x02, 0x05, 0x04, 0x0D, 0x0C, 0x0B, 0x0A}));
    jam::jam_subfield_header sd = jam::decode_jam_subfield_header(s);
    EXPECT_EQ(sd.lo_id, 0x0203);
    EXPECT_EQ(sd.hi_id, 0x0405);
    EXPECT_EQ(sd.dat_len, 0x0A0B0C0Du);

    auto e = jam::encode_jam_index_entry({0xBE43D433, 1024});
    // 1024 is 0x400, hence 00 04 00 00.
    EXPECT_EQ(slice(e, 0, 8), (bytes{0x33, 0xD4, 0x43, 0xBE, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(jam::decode_jam_index_entry(e).hdr_offset, 1024u);

    auto l = jam::encode_jam_lastread({mark(0), mark(4), mark(8), mark(12)});
    for (std::size_t at : {0, 4, 8, 12})
        EXPECT_EQ(slice(l, at, 4), le32(mark(at))) << at;
    // Each mark names its slot, so high_read_msg must come back as 0xA0B0C00C, from offset 12.
    jam::jam_lastread ld = jam::decode_jam_lastread(l);
    EXPECT_EQ(ld.user_crc, mark(0));
    EXPECT_EQ(ld.last_read_msg, mark(8));
    EXPECT_EQ(ld.high_read_msg, mark(12));
}

} // namespace
