// Small edits of file images at named offsets, for damaged fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace support {

inline void patch_u16(std::string& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

inline void patch_u32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t get_u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Offsets in a Squish base header, written out here from the record's
// layout rather than taken from its codec.
constexpr std::size_t header_len_at = 0, msg_count_at = 4, high_msg_at = 8, skip_msg_at = 12, high_water_at = 16,
                      next_uid_at = 20, first_frame_at = 104, last_frame_at = 108, end_frame_at = 120,
                      max_msgs_at = 124, frame_header_size_at = 130;
constexpr std::size_t base_name_at = 24;
// In a Squish frame header, and in the message header behind it.
constexpr std::size_t frame_length_at = 12, msg_length_at = 16;
constexpr std::size_t to_name_at = 40, date_written_at = 164;
// The message header of a base's first frame, behind the 256-byte base
// header and a 28-byte frame header.
constexpr std::size_t first_message_at = 256 + 28;
// The fields of Squish index entry i (12 bytes each).
constexpr std::size_t entry_frame_at(std::size_t i) { return 12 * i; }
constexpr std::size_t entry_uid_at(std::size_t i) { return 12 * i + 4; }
constexpr std::size_t entry_hash_at(std::size_t i) { return 12 * i + 8; }

// Offsets in a JAM base, written out here from the records' layout: the
// header block of .jhr (1024 bytes) and its fields; a message header (76
// bytes, its subfields behind it) and its fields; a subfield (its id in
// the low 16 bits of the first word, dat_len, then the data); the fields
// of index entry i (8 bytes each).
constexpr std::size_t jam_block_size = 1024, jam_header_size = 76;
constexpr std::size_t jam_date_created_at = 4, jam_mod_counter_at = 8, jam_active_msgs_at = 12,
                      jam_base_msg_num_at = 20;
constexpr std::size_t jam_subfield_len_at = 8, jam_msg_num_at = 48, jam_attribute_at = 52, jam_txt_offset_at = 60,
                      jam_txt_len_at = 64;
constexpr std::size_t jam_dat_len_at = 4, jam_subfield_data_at = 8;
constexpr std::size_t jam_entry_crc_at(std::size_t i) { return 8 * i; }
constexpr std::size_t jam_entry_offset_at(std::size_t i) { return 8 * i + 4; }

} // namespace support
