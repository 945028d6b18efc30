// What a terminal is shown: code page 437 as UTF-8, or as ASCII.
#include "platform/console.h"

#include <gtest/gtest.h>

namespace {

using platform::console_mode;

TEST(Console, TheModeFollowsTheSettingThenTheTerminalItsCodesetAndItsLocaleName)
{
    struct {
        const char* setting;
        bool terminal;
        const char* codeset;
        const char* locale; // the first of LC_ALL, LC_CTYPE, LANG that is set
        console_mode mode;
    } cases[] = {
        {"auto", false, "UTF-8", "C.UTF-8", console_mode::raw},
        {"auto", true, "UTF-8", "", console_mode::utf8},
        {"auto", true, "utf8", "", console_mode::utf8},
        {"auto", true, "ANSI_X3.4-1968", "", console_mode::plain},
        // A UTF-8 locale that is not installed leaves the codeset ASCII.
        {"auto", true, "ANSI_X3.4-1968", "en_US.UTF-8", console_mode::utf8},
        {"auto", true, "ANSI_X3.4-1968", "de_DE.utf8@euro", console_mode::utf8},
        {"auto", true, "ANSI_X3.4-1968", "UTF-8", console_mode::utf8},
        {"auto", true, "ANSI_X3.4-1968", "en_us.Utf-8", console_mode::utf8},
        {"auto", true, "ANSI_X3.4-1968", "C", console_mode::plain},
        {"auto", true, "ANSI_X3.4-1968", "en_US.ISO-8859-1", console_mode::plain},
        {"auto", true, "ANSI_X3.4-1968", "en_US.UTF", console_mode::plain},
        {"raw", true, "UTF-8", "C.UTF-8", console_mode::raw},
        {"utf8", false, "", "", console_mode::utf8},
        {"plain", true, "UTF-8", "C.UTF-8", console_mode::plain},
        {"bogus", true, "UTF-8", "", console_mode::utf8},
        {"", false, "UTF-8", "C.UTF-8", console_mode::raw},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::choose_console_mode(c.setting, c.terminal, c.codeset, c.locale), c.mode)
            << c.setting << " " << c.terminal << " " << c.codeset << " " << c.locale;
}

std::string render(console_mode m, std::string_view bytes)
{
    std::string out;
    platform::render_for_console(m, bytes, out);
    return out;
}

TEST(Console, RendersEveryByte)
{
    EXPECT_EQ(render(console_mode::utf8, "\xC9\xCD\xBB \xEA Ren\x82\n"), "╔═╗ Ω René\n");
    EXPECT_EQ(render(console_mode::utf8, "\x1B[2J\x01\x7F\x07\x0D"), "←[2J☺⌂•♪");
    EXPECT_EQ(render(console_mode::utf8, "\xB0\xDB\xE1\xFF"), "░█ß\xC2\xA0");
    EXPECT_EQ(render(console_mode::plain, "\x1B[2J\x01\x7F\n"), ".[2J..\n");
    EXPECT_EQ(render(console_mode::raw, "\x1B\x82\n"), "\x1B\x82\n");
}

TEST(Console, PlainModeDrawsTheBoxesInAsciiAndNothingAboveItsRange)
{
    std::string all;
    for (int b = 0x80; b <= 0xFF; b++)
        all += static_cast<char>(b);
    // 0x80 to 0xB2: letters, signs and shades; 0xB3 to 0xDA: the box
    // characters; 0xDB to 0xFF: blocks, Greek and signs.
    const std::string boxes = "|"             // 0xB3
                              "++++++"        // 0xB4 to 0xB9
                              "|"             // 0xBA
                              "+++++++++"     // 0xBB to 0xC3
                              "-"             // 0xC4
                              "++++++++"      // 0xC5 to 0xCC
                              "="             // 0xCD
                              "+++++++++++++"; // 0xCE to 0xDA
    const std::string expect = std::string(0xB3 - 0x80, '?') + boxes + std::string(0x100 - 0xDB, '?');
    EXPECT_EQ(render(console_mode::plain, all), expect);
    EXPECT_EQ(render(console_mode::plain, "\xC9\xCD\xCD\xBB\n\xBA \xEA \xBA\n\xCC\xCD\xB9\n\xC8\xCD\xBC"),
              "+==+\n| ? |\n+=+\n+=+");
    EXPECT_EQ(render(console_mode::plain, "\xDA\xC4\xC2\xBF\n\xB3 \xC5\xB3\n\xC0\xC4\xC1\xD9"),
              "+-++\n| +|\n+-++");
}

} // namespace
