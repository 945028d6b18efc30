// The stored message of an FTSC area: one file N.msg per message, a 190-byte
// header, then the text and its NUL. All words are little-endian.
//
//   offset size field       offset size field
//        0   36 from_name      172    2 orig_net
//       36   36 to_name        174    2 dest_net
//       72   72 subject        176    2 dest_zone
//      144   20 date_time      178    2 orig_zone
//      164    2 times_read     180    2 dest_point
//      166    2 dest_node      182    2 orig_point
//      168    2 orig_node      184    2 reply_to
//      170    2 cost           186    2 attribute
//                              188    2 next_reply
//
// The scanner reads only the three texts, the first 144 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ftsc {

constexpr std::size_t header_size = 190;
constexpr std::size_t texts_size = 144;

struct ftsc_msg_header {
    std::array<std::uint8_t, 36> from_name{};
    std::array<std::uint8_t, 36> to_name{};
    std::array<std::uint8_t, 72> subject{};
    std::array<std::uint8_t, 20> date_time{};
    std::uint16_t times_read = 0;
    std::uint16_t dest_node = 0;
    std::uint16_t orig_node = 0;
    std::uint16_t cost = 0;
    std::uint16_t orig_net = 0;
    std::uint16_t dest_net = 0;
    std::uint16_t dest_zone = 0;
    std::uint16_t orig_zone = 0;
    std::uint16_t dest_point = 0;
    std::uint16_t orig_point = 0;
    std::uint16_t reply_to = 0;
    std::uint16_t attribute = 0;
    std::uint16_t next_reply = 0;
};

std::array<std::uint8_t, header_size> encode_ftsc_msg_header(const ftsc_msg_header& h);
ftsc_msg_header decode_ftsc_msg_header(std::span<const std::uint8_t, header_size> b);

// The three texts from the first 144 bytes; the other fields stay zero.
ftsc_msg_header decode_ftsc_msg_texts(std::span<const std::uint8_t, texts_size> b);

// The lastread number: the second word of the file, bytes 2 and 3; 0 when
// fewer than four bytes could be read.
std::int16_t lastread_number_of(std::span<const std::uint8_t> first_bytes);

} // namespace ftsc
