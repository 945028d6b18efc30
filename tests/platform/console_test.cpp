// What a terminal is shown: code page 437 as UTF-8, or control bytes as '.'.
#include "platform/console.h"

#include <gtest/gtest.h>

namespace {

using platform::console_mode;

TEST(Console, TheModeFollowsTheSettingThenTheTerminalAndItsCodeset)
{
    struct {
        const char* setting;
        bool terminal;
        const char* codeset;
        console_mode mode;
    } cases[] = {
        {"auto", false, "UTF-8", console_mode::raw},  {"auto", true, "UTF-8", console_mode::utf8},
        {"auto", true, "utf8", console_mode::utf8},   {"auto", true, "ANSI_X3.4-1968", console_mode::plain},
        {"raw", true, "UTF-8", console_mode::raw},    {"utf8", false, "", console_mode::utf8},
        {"plain", false, "", console_mode::plain},    {"bogus", true, "UTF-8", console_mode::utf8},
        {"", false, "UTF-8", console_mode::raw},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::choose_console_mode(c.setting, c.terminal, c.codeset), c.mode)
            << c.setting << " " << c.terminal << " " << c.codeset;
}

TEST(Console, RendersEveryByte)
{
    auto render = [](console_mode m, std::string_view bytes) {
        std::string out;
        platform::render_for_console(m, bytes, out);
        return out;
    };
    EXPECT_EQ(render(console_mode::utf8, "\xC9\xCD\xBB \xEA Ren\x82\n"), "╔═╗ Ω René\n");
    EXPECT_EQ(render(console_mode::utf8, "\x1B[2J\x01\x7F\x07\x0D"), "←[2J☺⌂•♪");
    EXPECT_EQ(render(console_mode::utf8, "\xB0\xDB\xE1\xFF"), "░█ß\xC2\xA0");
    EXPECT_EQ(render(console_mode::plain, "\x1B[2J\x01\x7F\n\x82"), ".[2J..\n\x82");
    EXPECT_EQ(render(console_mode::raw, "\x1B\x82\n"), "\x1B\x82\n");
}

} // namespace
