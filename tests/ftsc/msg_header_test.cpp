// The FTSC header at its byte offsets, numbers from file names, lastread.
#include "ftsc/file_names.h"
#include "ftsc/msg_header.h"

#include <gtest/gtest.h>

#include "platform/text_field.h"

namespace {

// Checks three things by fixed examples: the message header, whose texts and little-endian words
// must land at given bytes and come back on decoding, the numbers taken from message file names,
// and the lastread word. No test touches the disk; the inputs are built in memory. The header
// tests fill their texts through set_text, which cuts and ends them, so a change in it shows here
// too.
TEST(FtscHeader, EncodesEveryFieldAtItsOffset)
{
    ftsc::ftsc_msg_header h;
    platform::set_text(h.from_name, "DRUVO 2.02");
    platform::set_text(h.to_name, "john smith");
    platform::set_text(h.subject, "Mail Received");
    platform::set_text(h.date_time, "21 Dec 24  11:00:00");
    h.times_read = 0x0102;
    h.dest_zone = 0x0304;
    h.attribute = 9;
    h.next_reply = 0xBEEF;
    auto b = ftsc::encode_ftsc_msg_header(h);

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[0]), 11), std::string("DRUVO 2.02\0", 11));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[36]), 10), "john smith");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[72]), 13), "Mail Received");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[144]), 20), std::string("21 Dec 24  11:00:00\0", 20));
    EXPECT_EQ(b[164], 0x02);
    EXPECT_EQ(b[165], 0x01);
    EXPECT_EQ(b[176], 0x04);
    EXPECT_EQ(b[177], 0x03);
    EXPECT_EQ(b[186], 0x09);
    EXPECT_EQ(b[187], 0x00);
    EXPECT_EQ(b[188], 0xEF);
    EXPECT_EQ(b[189], 0xBE);
    EXPECT_EQ(b[46], 0); // zero behind the NUL of a text

    ftsc::ftsc_msg_header back = ftsc::decode_ftsc_msg_header(b);
    EXPECT_EQ(back.next_reply, 0xBEEF);
    EXPECT_EQ(back.dest_zone, 0x0304);
    EXPECT_EQ(back.to_name, h.to_name);
}

TEST(FtscHeader, TextsKeepTheirNul)
{
    ftsc::ftsc_msg_header h;
    platform::set_text(h.to_name, std::string(40, 'x'));
    EXPECT_EQ(h.to_name[34], 'x');
    EXPECT_EQ(h.to_name[35], 0);
}

TEST(FtscNames, MessageNumbersFromFileNames)
{
    // The number at the start of the name is kept in 16 bits with a sign: 40000 - 65536 = -25536
    // and 70000 - 65536 = 4464. Twenty nines are 10^20 - 1, whose low 16 bits are all ones, hence
    // -1. A name that starts with no number gives 0.
    struct {
        const char* name;
        std::int16_t number;
    } cases[] = {
        {"12.MSG", 12},      {"12.msg", 12},     {"0012.MSG", 12},  {"12ABC.MSG", 12},
        {"README.MSG", 0},   {"40000.MSG", -25536}, {"70000.MSG", 4464}, {" 7.msg", 7},
        {"-3.msg", -3},      {"+5.msg", 5},      {"32767.msg", 32767}, {"99999999999999999999.msg", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ftsc::msg_number_of(c.name), c.number) << c.name;
    EXPECT_EQ(ftsc::msg_file_name(18), "18.msg");
    EXPECT_EQ(ftsc::msg_file_name(-2), "-2.msg");
}

TEST(FtscNames, LastreadIsTheSecondWord)
{
    const std::uint8_t a[] = {0x05, 0x00, 0x07, 0x00};
    const std::uint8_t b[] = {0x00, 0x00, 0xFF, 0xFF};
    // One byte short of a whole second word, which must give 0 and not 7.
    const std::uint8_t c[] = {0x05, 0x00, 0x07};
    EXPECT_EQ(ftsc::lastread_number_of(a), 7);
    EXPECT_EQ(ftsc::lastread_number_of(b), -1);
    EXPECT_EQ(ftsc::lastread_number_of(c), 0);
}

} // namespace
