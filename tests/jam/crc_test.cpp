// The name CRC of the index and the lastread file.
#include "jam/crc.h"

#include <gtest/gtest.h>

namespace {

TEST(JamCrc, KnownNamesAndCaseFolding)
{
    struct {
        const char* name;
        std::uint32_t crc;
    } cases[] = {
        {"john smith", 0xBE43D433},
        {"JOHN SMITH", 0xBE43D433}, // A to Z folded first
        {"John Smith", 0xBE43D433},
        {"", 0xFFFFFFFF},
        {"all", 0xC4E78E22},
        {"a", 0x174841BC},
        // Bytes above 0x7F are taken as they are: no folding of 0x8E to 0x84.
        {"\x8E", 0x27FDBE55},
        {"\x84", 0xC728574B},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jam::jam_crc(c.name), c.crc) << c.name;
}

} // namespace
