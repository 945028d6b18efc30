// What a person sees: DRUVO in a real terminal (tmux) shows code page 437 as
// its characters under a locale whose name says UTF-8, as ASCII under any
// other, and never passes a control byte of a message field through; in a
// pipe the bytes stay exactly as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "board.h"
#include "e2e.h"

namespace {

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

struct odd_board : e2e::board_dir {
    odd_board()
    {
        board::make_dirs(*this / "msg/a");
        board::write_file(*this / "AREAS.BBS", "first\nC:\\MSG\\A A\n");
        board::ftsc_message m;
        m.from = "Ren\x82 Roy";
        m.to = "John Smith";
        m.subject = "Hi \x1B[2J there";
        board::write_ftsc_message(*this / "msg/a", 1, m);
    }
};

// The screen of a tmux terminal after DRUVO ran on the board in it, with
// the locale variables given.
std::string screen_after_run(const odd_board& b, const std::string& locale_env)
{
    const std::string sock = b / "tmux.sock";
    const std::string tmux = "tmux -u -f /dev/null -S " + quoted(sock);
    const std::string run = "printf 'BEFORE THE RUN\\n'; env -i PATH=/usr/bin:/bin " + locale_env +
                            " TZ=UTC DRUVO_DRIVE_C=" + quoted(b.path()) + " " + quoted(e2e::druvo_binary()) +
                            " John Smith; printf '__END__\\n'; sleep 60";
    if (std::system((tmux + " new-session -d -x 120 -y 60 -c " + quoted(b.path()) + " " + quoted(run)).c_str()) != 0)
        return "tmux did not start";
    std::string screen;
    for (int i = 0; i < 100 && screen.find("__END__") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        screen = output_of(tmux + " capture-pane -p -t 0");
    }
    std::system((tmux + " kill-server 2>/dev/null").c_str());
    return screen;
}

std::string repeated(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++)
        r += s;
    return r;
}

TEST(Terminal, EachLocaleGetsCharactersItCanShowAndNoControlByte)
{
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    const std::vector<std::string> utf8 = {
        "╔" + repeated("═", 52) + "╗",
        "║ DRUVO 2.02Ω - Personal mail scanner for BBS users -║",
        "╚" + repeated("═", 52) + "╝",
        "Message #1    From: René Roy                   Regarding: Hi ←[2J there",
    };
    const std::vector<std::string> ascii = {
        "+" + repeated("=", 52) + "+",
        "| DRUVO 2.02? - Personal mail scanner for BBS users -|",
        "+" + repeated("=", 52) + "+",
        "Message #1    From: Ren? Roy                   Regarding: Hi .[2J there",
    };
    struct {
        const char* what;
        std::string locale_env;
        const std::vector<std::string>& lines;
    } cases[] = {
        {"a UTF-8 locale", "LANG=C.UTF-8", utf8},
        // Named, not installed: the C library falls back to ASCII.
        {"a UTF-8 locale that is not installed", "LANG=zz_ZZ.UTF-8", utf8},
        {"LC_ALL first", "LC_ALL=C LANG=C.UTF-8", ascii},
        {"an ASCII locale", "LANG=C", ascii},
    };
    for (const auto& c : cases) {
        odd_board b;
        const std::string screen = screen_after_run(b, c.locale_env);
        ASSERT_NE(screen.find("__END__"), std::string::npos) << c.what << ":\n" << screen;
        EXPECT_NE(screen.find("BEFORE THE RUN"), std::string::npos) << c.what << ": the screen was cleared:\n" << screen;
        for (const std::string& line : c.lines)
            EXPECT_NE(screen.find(line), std::string::npos) << c.what << ": no line " << line << " in\n" << screen;
    }
}

TEST(Terminal, APipeGetsTheBytesAsTheyAre)
{
    odd_board b;
    e2e::run_output r = b.run({"John", "Smith"});
    EXPECT_NE(r.out.find("Message #1    From: Ren\x82 Roy                   Regarding: Hi \x1B[2J there\n"),
              std::string::npos);
    EXPECT_EQ(r.out.substr(0, e2e::banner().size()), e2e::banner());
}

} // namespace
