// Little-endian integers at byte offsets: every record codec reads and writes
// its fields through these, never by casting structs onto file bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// Builds and splits integers one byte at a time, lowest byte first, so neither the host's byte
// order nor the alignment of the offset matters. The indexing is unchecked: callers must make sure
// that two or four bytes exist from the offset on.
inline std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(b[at]) |
                                      static_cast<std::uint16_t>(b[at + 1]) << 8);
}

inline std::int16_t get_s16(std::span<const std::uint8_t> b, std::size_t at)
{
    // The same 16 bits read as signed: bytes FF FF give -1.
    return static_cast<std::int16_t>(get_u16(b, at));
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at)
{
    // Each byte is widened before its shift, as a promoted int could overflow into its sign bit at
    // 24. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<std::uint32_t>(b[at]) |
           static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline void put_u16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_u32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    b[at + 2] = static_cast<std::uint8_t>(v >> 16);
    b[at + 3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace platform
