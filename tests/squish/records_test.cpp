// The Squish records at the byte offsets of the published layout.
#include "squish/records.h"

#include <gtest/gtest.h>

namespace {

using bytes = std::vector<std::uint8_t>;

// The range is not checked: at + n must stay within N.
template <std::size_t N>
bytes slice(const std::array<std::uint8_t, N>& b, std::size_t at, std::size_t n)
{
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Takes calendar values and shifts them to what std::tm holds, years from 1900 and months from 0.
// Nothing is normalised, so a year such as 2108 goes in as 208 and reaches the packing unchanged.
std::tm local(int year, int mon, int day, int h, int m, int s)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(DosStamp, PacksLikeADosDirectoryEntry)
{
    squish::dos_stamp s = squish::pack_dos_stamp(local(1992, 12, 21, 14, 5, 37));
    // Year - 1980 sits above bit 9, the month above bit 5 and the day below: 12 << 9 is 0x1800, 12
    // << 5 is 0x180 and 21 is 0x15, together 0x1995.
    EXPECT_EQ(s.date_word, 0x1995);
    // 14 << 11 is 0x7000, 5 << 5 is 0xA0 and 37 / 2 is 18 or 0x12, together 0x70B2.
    EXPECT_EQ(s.time_word, 0x70B2);
    std::array<std::uint8_t, 4> b;
    squish::encode_dos_stamp(s, b);
    // The date word comes before the time word, each with its low byte first.
    EXPECT_EQ(bytes(b.begin(), b.end()), (bytes{0x95, 0x19, 0xB2, 0x70}));
    // The low five bits count steps of two seconds, rounded down: 59 gives 29, and both 0 and 1
    // give 0.
    EXPECT_EQ(squish::pack_dos_stamp(local(1992, 12, 21, 14, 5, 59)).time_word & 31, 29);
    EXPECT_EQ(squish::pack_dos_stamp(local(1992, 12, 21, 14, 5, 0)).time_word & 31, 0);
    EXPECT_EQ(squish::pack_dos_stamp(local(1992, 12, 21, 14, 5, 1)).time_word & 31, 0);
    // Out of range values keep their low bits only.
    EXPECT_EQ(squish::pack_dos_stamp(local(2108, 1, 1, 0, 0, 0)).date_word >> 9, 0);
}

TEST(BaseHeader, FieldsAtTheirOffsetsAndReservedBytesKept)
{
    squish::squish_base_header h;
    h.header_len = 256;
    h.reserved = 0xA1A2;
    h.msg_count = 0x04030201;
    // From here most of the 32-bit fields hold their own byte offset, which lets the loop below
    // compare each with its position. Two swapped fields would fail it.
    h.high_msg = 8;
    h.skip_msg = 12;
    h.high_water = 16;
    h.next_uid = 20;
    h.base_name[0] = 'N';
    h.first_frame = 104;
    h.last_frame = 108;
    h.first_free_frame = 112;
    h.last_free_frame = 116;
    h.end_frame = 120;
    h.max_msgs = 124;
    h.keep_days = 128;
    h.frame_header_size = 28;
    // The last reserved byte must land at 255, the end of the 256 byte header, so the tail starts
    // at 132.
    h.reserved_tail[123] = 0xEE;
    auto b = squish::encode_squish_base_header(h);
    EXPECT_EQ(slice(b, 0, 8), (bytes{0x00, 0x01, 0xA2, 0xA1, 0x01, 0x02, 0x03, 0x04}));
    for (std::size_t at : {8, 12, 16, 20, 104, 108, 112, 116, 120, 124})
        EXPECT_EQ(slice(b, at, 4), (bytes{static_cast<std::uint8_t>(at), 0, 0, 0})) << at;
    EXPECT_EQ(b[24], 'N');
    EXPECT_EQ(slice(b, 128, 4), (bytes{128, 0, 28, 0}));
    EXPECT_EQ(b[255], 0xEE);
    // Compares bytes rather than fields, so a field or reserved byte dropped in decoding shows up
    // as a difference.
    auto again = squish::encode_squish_base_header(squish::decode_squish_base_header(b));
    EXPECT_EQ(again, b);
}

TEST(FrameHeader, SignatureAndLinks)
{
    squish::squish_frame_header f;
    f.frame_id = squish::frame_id;
    f.next_frame = 0x11223344;
    f.prev_frame = 256;
    f.frame_length = 339;
    f.msg_length = 339;
    f.control_length = 0;
    f.frame_type = 0;
    f.reserved = 0x7777;
    auto b = squish::encode_squish_frame_header(f);
    EXPECT_EQ(slice(b, 0, 12), (bytes{0x53, 0x44, 0xAE, 0xAF, 0x44, 0x33, 0x22, 0x11, 0x00, 0x01, 0x00, 0x00}));
    // 339 is 0x153, stored as 0x53, 0x01 and two zero bytes.
    EXPECT_EQ(slice(b, 12, 8), (bytes{0x53, 0x01, 0, 0, 0x53, 0x01, 0, 0}));
    EXPECT_EQ(slice(b, 24, 4), (bytes{0, 0, 0x77, 0x77}));
    EXPECT_EQ(squish::encode_squish_frame_header(squish::decode_squish_frame_header(b)), b);
}

TEST(MsgHeader, FieldsAtTheirOffsets)
{
    squish::squish_msg_header m;
    m.attr = 9;
    m.from_name[0] = 'F';
    m.to_name[0] = 'T';
    m.subject[0] = 'S';
    m.orig_addr = {1, 2, 3, 4};
    m.dest_addr = {5, 6, 7, 8};
    m.date_written = {0x1995, 0x70B2};
    m.date_arrived = {0x0102, 0x0304};
    m.utc_offset = -2;
    m.reply_to = 0xAABBCCDD;
    // The last of the replies. With four bytes each from offset 178, number 8 lies at 210, right
    // before msg_uid at 214.
    m.replies[8] = 0x01020304;
    m.msg_uid = 0x55;
    m.ftsc_date[19] = 'D';
    auto b = squish::encode_squish_msg_header(m);
    EXPECT_EQ(slice(b, 0, 4), (bytes{9, 0, 0, 0}));
    EXPECT_EQ(b[4], 'F');
    EXPECT_EQ(b[40], 'T');
    EXPECT_EQ(b[76], 'S');
    EXPECT_EQ(slice(b, 148, 16), (bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}));
    EXPECT_EQ(slice(b, 164, 8), (bytes{0x95, 0x19, 0xB2, 0x70, 0x02, 0x01, 0x04, 0x03}));
    // The offset of -2 is stored as a 16-bit two's complement value, 0xFFFE, low byte first.
    // reply_to follows at 174.
    EXPECT_EQ(slice(b, 172, 6), (bytes{0xFE, 0xFF, 0xDD, 0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(slice(b, 210, 8), (bytes{4, 3, 2, 1, 0x55, 0, 0, 0}));
    EXPECT_EQ(b[237], 'D');
    EXPECT_EQ(squish::encode_squish_msg_header(squish::decode_squish_msg_header(b)), b);
}

TEST(IndexAndLastread, Entries)
{
    auto b = squish::encode_squish_index_entry({256, 1, 0x6783});
    EXPECT_EQ(bytes(b.begin(), b.end()), (bytes{0, 1, 0, 0, 1, 0, 0, 0, 0x83, 0x67, 0, 0}));
    // The top bit is set so that a uid read as a signed number, or cut short, would not match.
    const std::array<std::uint8_t, 4> lr = {0x07, 0x00, 0x00, 0x80};
    EXPECT_EQ(squish::decode_squish_lastread(lr).last_read_uid, 0x80000007u);
}

} // namespace
