// The name hash, bit for bit.
#include "squish/hash.h"

#include <gtest/gtest.h>

namespace {

// Compares squish_hash with fixed values and checks its case folding and upper bound; for "abc",
// the lower-case codes give (0x61 * 16 + 0x62) * 16 + 0x63 = 0x6783.
TEST(SquishHash, WorkedExamples)
{
    EXPECT_EQ(squish::squish_hash("abc"), 0x6783u);
    EXPECT_EQ(squish::squish_hash("ABC"), 0x6783u);
    EXPECT_EQ(squish::squish_hash("abcdefghij"), 0x1ABEFEFAu);
    EXPECT_EQ(squish::squish_hash(""), 0u);
}

TEST(SquishHash, OnlyAsciiLettersFold)
{
    EXPECT_EQ(squish::squish_hash("John Smith"), squish::squish_hash("jOHN sMITH"));
    EXPECT_NE(squish::squish_hash("\x80mile"), squish::squish_hash("\x87mile"));
    // A byte above 0x7F counts as unsigned; sign extension would set higher bits.
    EXPECT_EQ(squish::squish_hash("\xFF"), 0xFFu);
}

TEST(SquishHash, StaysBelowBit31)
{
    for (std::string name : {std::string(40, 'z'), std::string(100, '\xFF'), std::string("a very long user name here")})
        EXPECT_LT(squish::squish_hash(name), 0x80000000u) << name;
}

} // namespace
