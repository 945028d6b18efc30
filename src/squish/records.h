// The records of a Squish base: the data file (.sqd) holds a base header and
// then the frames, each a frame header and a message header, control
// information and the text; the index (.sqi) one entry per message; the
// lastread file (.sql) one UID per user. All integers are little-endian.
//
// squish_base_header, 256 bytes at offset 0 of the data file:
//   offset size field              offset size field
//        0    2 header_len            104    4 first_frame
//        2    2 reserved              108    4 last_frame
//        4    4 msg_count             112    4 first_free_frame
//        8    4 high_msg              116    4 last_free_frame
//       12    4 skip_msg              120    4 end_frame
//       16    4 high_water            124    4 max_msgs
//       20    4 next_uid              128    2 keep_days
//       24   80 base_name             130    2 frame_header_size
//                                     132  124 reserved
//
// squish_frame_header, 28 bytes at the start of every frame:
//        0    4 frame_id (0xAFAE4453)  16    4 msg_length
//        4    4 next_frame             20    4 control_length
//        8    4 prev_frame             24    2 frame_type (0: a message)
//       12    4 frame_length           26    2 reserved
//
// squish_msg_header, 238 bytes at the start of a message frame's body:
//        0    4 attr                  172    2 utc_offset (signed)
//        4   36 from_name             174    4 reply_to
//       40   36 to_name               178   36 replies (9 UIDs)
//       76   72 subject               214    4 msg_uid
//      148    8 orig_addr (net_addr)  218   20 ftsc_date
//      156    8 dest_addr (net_addr)
//      164    4 date_written (dos_stamp)
//      168    4 date_arrived (dos_stamp)
//
// squish_index_entry, 12 bytes: frame_offset, msg_uid, name_hash.
// net_addr, 8 bytes: zone, net, node, point. dos_stamp, 4 bytes: date_word,
// time_word, as in a DOS directory entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

namespace squish {

constexpr std::size_t base_header_size = 256;
constexpr std::size_t frame_header_size = 28;
constexpr std::size_t msg_header_size = 238;
constexpr std::size_t index_entry_size = 12;
constexpr std::size_t lastread_size = 4;
constexpr std::uint32_t frame_id = 0xAFAE4453;

// The scanner relies on the header reaching past frame_header_size.
constexpr std::size_t min_header_len = 132;

struct squish_base_header {
    std::uint16_t header_len = 0;
    std::uint16_t reserved = 0;
    std::uint32_t msg_count = 0;
    std::uint32_t high_msg = 0;
    std::uint32_t skip_msg = 0;
    std::uint32_t high_water = 0;
    std::uint32_t next_uid = 0;
    std::array<std::uint8_t, 80> base_name{};
    std::uint32_t first_frame = 0;
    std::uint32_t last_frame = 0;
    std::uint32_t first_free_frame = 0;
    std::uint32_t last_free_frame = 0;
    std::uint32_t end_frame = 0;
    std::uint32_t max_msgs = 0;
    std::uint16_t keep_days = 0;
    std::uint16_t frame_header_size = 0;
    std::array<std::uint8_t, 124> reserved_tail{};
};

struct squish_frame_header {
    std::uint32_t frame_id = 0;
    std::uint32_t next_frame = 0;
    std::uint32_t prev_frame = 0;
    std::uint32_t frame_length = 0;
    std::uint32_t msg_length = 0;
    std::uint32_t control_length = 0;
    std::uint16_t frame_type = 0;
    std::uint16_t reserved = 0;
};

struct net_addr {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;
};

struct dos_stamp {
    std::uint16_t date_word = 0;
    std::uint16_t time_word = 0;
};

struct squish_msg_header {
    std::uint32_t attr = 0;
    std::array<std::uint8_t, 36> from_name{};
    std::array<std::uint8_t, 36> to_name{};
    std::array<std::uint8_t, 72> subject{};
    net_addr orig_addr;
    net_addr dest_addr;
    dos_stamp date_written;
    dos_stamp date_arrived;
    std::int16_t utc_offset = 0;
    std::uint32_t reply_to = 0;
    std::array<std::uint32_t, 9> replies{};
    std::uint32_t msg_uid = 0;
    std::array<std::uint8_t, 20> ftsc_date{};
};

struct squish_index_entry {
    std::uint32_t frame_offset = 0;
    std::uint32_t msg_uid = 0;
    std::uint32_t name_hash = 0;
};

struct squish_lastread {
    std::uint32_t last_read_uid = 0;
};

// Offsets of the fields that are read or written alone.
constexpr std::size_t next_frame_at = 4; // in a frame header
constexpr std::size_t prev_frame_at = 8;
constexpr std::size_t from_name_at = 4;  // in a message header
constexpr std::size_t to_name_at = 40;
constexpr std::size_t subject_at = 76;

using base_header_bytes = std::array<std::uint8_t, base_header_size>;
using frame_header_bytes = std::array<std::uint8_t, frame_header_size>;
using msg_header_bytes = std::array<std::uint8_t, msg_header_size>;
using index_entry_bytes = std::array<std::uint8_t, index_entry_size>;

base_header_bytes encode_squish_base_header(const squish_base_header& h);
squish_base_header decode_squish_base_header(std::span<const std::uint8_t, base_header_size> b);

frame_header_bytes encode_squish_frame_header(const squish_frame_header& f);
squish_frame_header decode_squish_frame_header(std::span<const std::uint8_t, frame_header_size> b);

msg_header_bytes encode_squish_msg_header(const squish_msg_header& m);
squish_msg_header decode_squish_msg_header(std::span<const std::uint8_t, msg_header_size> b);

index_entry_bytes encode_squish_index_entry(const squish_index_entry& e);
squish_index_entry decode_squish_index_entry(std::span<const std::uint8_t, index_entry_size> b);

squish_lastread decode_squish_lastread(std::span<const std::uint8_t, lastread_size> b);

void encode_net_addr(const net_addr& a, std::span<std::uint8_t, 8> b);
net_addr decode_net_addr(std::span<const std::uint8_t, 8> b);

void encode_dos_stamp(const dos_stamp& s, std::span<std::uint8_t, 4> b);
dos_stamp decode_dos_stamp(std::span<const std::uint8_t, 4> b);

// Packs a broken-down local time; each value keeps only the low bits of its
// field: day 5, month (from 1) 4, years since 1980 7; seconds / 2 5,
// minutes 6, hours 5.
dos_stamp pack_dos_stamp(const std::tm& t);

} // namespace squish
