// The records of a JAM base: the header file (.jhr) holds a header block and
// then the message headers, each followed by its subfields; the text file
// (.jdt) the texts; the index (.jdx) one entry per message number; the
// lastread file (.jlr) one record per user. All integers are unsigned
// little-endian.
//
// jam_header_block, 1024 bytes at offset 0 of .jhr:
//   offset size field
//        0    4 signature 'J' 'A' 'M' 0
//        4    4 date_created (seconds since 1970, local time)
//        8    4 mod_counter
//       12    4 active_msgs
//       16    4 password_crc (0xFFFFFFFF: none)
//       20    4 base_msg_num: the number of the first index entry
//       24 1000 reserved, kept as found
//
// jam_msg_header, 76 bytes, then subfield_len bytes of subfields:
//   offset size field              offset size field
//        0    4 signature 'JAM' 0       40    4 date_received
//        4    2 revision (1)            44    4 date_processed
//        6    2 reserved                48    4 msg_num
//        8    4 subfield_len            52    4 attribute
//       12    4 times_read              56    4 attribute2
//       16    4 msgid_crc               60    4 txt_offset (in .jdt)
//       20    4 reply_crc               64    4 txt_len
//       24    4 reply_to                68    4 password_crc
//       28    4 reply_1st               72    4 cost
//       32    4 reply_next
//       36    4 date_written
//
// jam_subfield_header, 8 bytes, then dat_len bytes of data without a NUL:
//        0    2 lo_id (the subfield's kind)
//        2    2 hi_id
//        4    4 dat_len
//
// jam_index_entry, 8 bytes: 0 user_crc, 4 hdr_offset (0xFFFFFFFF: deleted).
// jam_lastread, 16 bytes: 0 user_crc, 4 user_id, 8 last_read_msg,
// 12 high_read_msg.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace jam {

constexpr std::size_t header_block_size = 1024;
constexpr std::size_t msg_header_size = 76;
constexpr std::size_t subfield_header_size = 8;
constexpr std::size_t index_entry_size = 8;
constexpr std::size_t lastread_size = 16;

using signature_bytes = std::array<std::uint8_t, 4>;
constexpr signature_bytes signature = {'J', 'A', 'M', 0};

constexpr std::uint32_t no_crc = 0xFFFFFFFF;
constexpr std::uint32_t deleted_offset = 0xFFFFFFFF; // an index entry's hdr_offset

constexpr std::uint32_t attribute_private = 0x00000004;
constexpr std::uint32_t attribute_sent = 0x00000010;
constexpr std::uint32_t attribute_deleted = 0x80000000;

// The subfield kinds (lo_id) that DRUVO reads and writes.
constexpr std::uint16_t subfield_sender = 2;
constexpr std::uint16_t subfield_receiver = 3;
constexpr std::uint16_t subfield_subject = 6;
constexpr std::uint16_t subfield_ftskludge = 2000; // one kludge line, without its 0x01

struct jam_header_block {
    signature_bytes signature{};
    std::uint32_t date_created = 0;
    std::uint32_t mod_counter = 0;
    std::uint32_t active_msgs = 0;
    std::uint32_t password_crc = 0;
    std::uint32_t base_msg_num = 0;
    std::array<std::uint8_t, 1000> reserved{};
};

struct jam_msg_header {
    signature_bytes signature{};
    std::uint16_t revision = 0;
    std::uint16_t reserved = 0;
    std::uint32_t subfield_len = 0;
    std::uint32_t times_read = 0;
    std::uint32_t msgid_crc = 0;
    std::uint32_t reply_crc = 0;
    std::uint32_t reply_to = 0;
    std::uint32_t reply_1st = 0;
    std::uint32_t reply_next = 0;
    std::uint32_t date_written = 0;
    std::uint32_t date_received = 0;
    std::uint32_t date_processed = 0;
    std::uint32_t msg_num = 0;
    std::uint32_t attribute = 0;
    std::uint32_t attribute2 = 0;
    std::uint32_t txt_offset = 0;
    std::uint32_t txt_len = 0;
    std::uint32_t password_crc = 0;
    std::uint32_t cost = 0;
};

struct jam_subfield_header {
    std::uint16_t lo_id = 0;
    std::uint16_t hi_id = 0;
    std::uint32_t dat_len = 0;
};

struct jam_index_entry {
    std::uint32_t user_crc = 0;
    std::uint32_t hdr_offset = 0;
};

struct jam_lastread {
    std::uint32_t user_crc = 0;
    std::uint32_t user_id = 0;
    std::uint32_t last_read_msg = 0;
    std::uint32_t high_read_msg = 0;
};

using header_block_bytes = std::array<std::uint8_t, header_block_size>;
using msg_header_bytes = std::array<std::uint8_t, msg_header_size>;
using subfield_header_bytes = std::array<std::uint8_t, subfield_header_size>;
using index_entry_bytes = std::array<std::uint8_t, index_entry_size>;
using lastread_bytes = std::array<std::uint8_t, lastread_size>;

header_block_bytes encode_jam_header_block(const jam_header_block& h);
jam_header_block decode_jam_header_block(std::span<const std::uint8_t, header_block_size> b);

msg_header_bytes encode_jam_msg_header(const jam_msg_header& m);
jam_msg_header decode_jam_msg_header(std::span<const std::uint8_t, msg_header_size> b);

subfield_header_bytes encode_jam_subfield_header(const jam_subfield_header& s);
jam_subfield_header decode_jam_subfield_header(std::span<const std::uint8_t, subfield_header_size> b);

index_entry_bytes encode_jam_index_entry(const jam_index_entry& e);
jam_index_entry decode_jam_index_entry(std::span<const std::uint8_t, index_entry_size> b);

lastread_bytes encode_jam_lastread(const jam_lastread& l);
jam_lastread decode_jam_lastread(std::span<const std::uint8_t, lastread_size> b);

// A lastread file is read this many records at a time.
constexpr std::size_t lastread_piece_records = 1024;

// The last_read_msg of the first whole record in a piece of a lastread
// file that carries the user's CRC; none when no record does.
std::optional<std::uint32_t> user_last_read(std::span<const std::uint8_t> piece, std::uint32_t user_crc);

} // namespace jam
