// The name CRC, a byte at a time through a table made at compile time.
#include "jam/crc.h"

#include <array>

#include "platform/ascii_case.h"

namespace jam {

namespace {

constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; i++) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; bit++)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> crc_table = make_table();

} // namespace

std::uint32_t jam_crc(std::string_view name)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : name) {
        auto b = static_cast<std::uint8_t>(platform::fold_ascii(c));
        crc = crc_table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

} // namespace jam
