// What a person sees: DRUVO in a real terminal (tmux) shows code page 437 as
// its characters under a locale whose name says UTF-8, as ASCII under any
// other, and never passes a control byte of a message field through; under
// UTF-8 it shows the sender and subject of each message in the charset its
// kludges name. In a pipe the bytes stay exactly as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "board.h"
#include "e2e.h"
#include "expected.h"
#include "jam_board.h"
#include "platform/console.h"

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
std::string screen_after_run(const e2e::board_dir& b, const std::string& locale_env)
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

// ---- Charsets.

enum class area { ftsc, squish, jam };

// One message of the charset board: where it is, its kludge (a *.MSG text
// line, a Squish control kludge or a JAM FTSKLUDGE subfield, without the
// 0x01), its stored sender and subject, and how a UTF-8 terminal shows them
// without DRUVO_CHARSET and with DRUVO_CHARSET=cp866.
struct charset_case {
    const char* what;
    area where;
    std::vector<std::string> kludges;
    std::string from, subject;
    std::string shown_from, shown_subject;
    std::string cp866_from, cp866_subject; // empty: as without the variable
};

const std::vector<charset_case>& charset_cases()
{
    static const std::vector<charset_case> cases = {
        {"CP866 and its level", area::ftsc, {"CHRS: CP866 2"},
         "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "\x8F\xE0\xA8\xA2\xA5\xE2 \xA8\xA7 \x8C\xAE\xE1\xAA\xA2\xEB",
         "Иван Петров", "Привет из Москвы", "", ""},
        {"KOI8-R, an escape drawn as CP437 draws it", area::ftsc, {"MSGID: 2:5020/1 1a2b", "CHRS: koi8-r 2"},
         "\xEF\xCC\xD8\xC7\xC1 \xF3\xC9\xC4\xCF\xD2\xCF\xD7\xC1", "\xF0\xCF\xC7\xCF\xC4\xC1 \x1B[2J",
         "Ольга Сидорова", "Погода ←[2J", "", ""},
        {"CP1251", area::ftsc, {"CHRS: CP1251 2"},
         "\xD2\xE0\xF0\xE0\xF1 \xD8\xE5\xE2\xF7\xF3\xEA", "\xC4\xEE\xE1\xF0\xE8\xE9 \xE4\xE5\xED\xFC",
         "Тарас Шевчук", "Добрий день", "", ""},
        {"Latin-1, its C1 control (CSI) as U+FFFD", area::ftsc, {"CHRS: LATIN-1 2"},
         "Jos\xE9 M\xFCller", "Gr\xFC\xDF" "e aus K\xF6ln \x9B" "2J",
         "José Müller", "Grüße aus Köln �2J", "", ""},
        {"UTF-8, padded by its characters", area::ftsc, {"CHRS: UTF-8 4"},
         "Жанна Ким", "Ура, работает", "Жанна Ким", "Ура, работает", "", ""},
        {"invalid UTF-8", area::ftsc, {"CHRS: UTF-8 4"},
         "Bad \xC3\x28 seq", "Cut \xE2\x82", "Bad �( seq", "Cut �", "", ""},
        {"CODEPAGE: 866", area::ftsc, {"CODEPAGE: 866"},
         "\x8F\xF1\xE2\xE0 \x88\xA2\xA0\xAD\xAE\xA2", "\x8A\xAE\xA4\xAE\xA2\xA0\xEF \xE1\xE2\xE0\xA0\xAD\xA8\xE6\xA0",
         "Пётр Иванов", "Кодовая страница", "", ""},
        {"no kludge: the default", area::ftsc, {},
         "Ren\x82 Roy", "Caf\x82 \x8F\xE0\xA8", "René Roy", "Café Åα¿", "RenВ Roy", "CafВ При"},
        {"an unknown charset: the default", area::ftsc, {"CHRS: EBCDIC 2", "CHRS: CP866 2"},
         "Unknown", "\x8F\xE0\xA8", "Unknown", "Åα¿", "", "При"},
        {"Squish control information, +7_FIDO", area::squish, {"MSGID: 2:5020/1 1a2b", "CHRS: +7_FIDO 2"},
         "\x91\xA5\xE0\xA3\xA5\xA9", "\x8E\xE2\xA2\xA5\xE2", "Сергей", "Ответ", "", ""},
        {"Squish without a charset kludge", area::squish, {"MSGID: 2:5020/1 3c4d"},
         "Fran\x87ois", "Squish", "François", "Squish", "FranЗois", ""},
        {"JAM, CHRS over the CODEPAGE before it", area::jam, {"MSGID: 2:5020/1 5e6f", "CODEPAGE: 866", "CHRS: KOI8-R 2"},
         "\xEE\xC1\xD4\xC1\xCC\xD8\xD1", "\xF7\xCF\xD0\xD2\xCF\xD3", "Наталья", "Вопрос", "", ""},
        {"JAM without a charset kludge", area::jam, {},
         "Fran\x87ois", "JAM", "François", "JAM", "FranЗois", ""},
    };
    return cases;
}

// The rows of an area in their order, numbered from 1 (the *.MSG file
// numbers, the Squish positions, the JAM numbers).
std::vector<const charset_case*> cases_in(area where)
{
    std::vector<const charset_case*> in;
    for (const charset_case& c : charset_cases())
        if (c.where == where)
            in.push_back(&c);
    return in;
}

std::string ftsc_text(const charset_case& c)
{
    std::string text;
    for (const std::string& k : c.kludges)
        text += "\x01" + k + "\r";
    return text + "Hello\r";
}

std::string squish_control(const charset_case& c)
{
    std::string control;
    for (const std::string& k : c.kludges)
        control += "\x01" + k;
    return control;
}

board::jam_message jam_message_of(const charset_case& c)
{
    board::jam_message m;
    m.subfields = {{2, 0, c.from}, {3, 0, "John Smith"}, {6, 0, c.subject}};
    for (const std::string& k : c.kludges)
        m.subfields.push_back({2000, 0, k});
    return m;
}

// Every row in one board: an FTSC area, a Squish base and a JAM base.
struct charset_board : e2e::board_dir {
    charset_board()
    {
        board::make_dirs(*this / "msg/a");
        board::write_file(*this / "AREAS.BBS", "first\nC:\\MSG\\A A\n$C:\\MSG\\SQ SQ\n!C:\\MSG\\JAM JAM\n");
        int n = 0;
        for (const charset_case* c : cases_in(area::ftsc)) {
            board::ftsc_message m;
            m.from = c->from;
            m.to = "John Smith";
            m.subject = c->subject;
            m.text = ftsc_text(*c);
            board::write_ftsc_message(*this / "msg/a", ++n, m);
        }
        board::squish_base sq;
        for (const charset_case* c : cases_in(area::squish)) {
            sq.messages.push_back({c->from, "John Smith", c->subject, "Hello\r", 0});
            sq.controls.push_back(squish_control(*c));
        }
        board::write_squish_base(*this / "msg/sq", sq);
        board::jam_base jam;
        for (const charset_case* c : cases_in(area::jam))
            jam.messages.push_back(jam_message_of(*c));
        board::write_jam_base(*this / "msg/jam", jam);
    }
};

// The characters of UTF-8 text: the bytes that do not continue another.
std::size_t characters(std::string_view utf8)
{
    std::size_t n = 0;
    for (char ch : utf8)
        n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

// A console line as a UTF-8 terminal gets it: the sender padded to 25
// characters.
std::string shown_line(long long number, std::string_view from, std::string_view subject)
{
    return "Message #" + support::padded(std::to_string(number), 3) + "  From: " + std::string(from) +
           std::string(25 - std::min<std::size_t>(25, characters(from)), ' ') + "  Regarding: " +
           std::string(subject) + "\n";
}

// The console line of every row, as a UTF-8 terminal shows it (with the
// default charset CP866 when cp866 is set), or as stored.
std::vector<std::string> expected_lines(bool shown, bool cp866)
{
    std::vector<std::string> lines;
    for (area where : {area::ftsc, area::squish, area::jam}) {
        long long n = 0;
        for (const charset_case* c : cases_in(where)) {
            ++n;
            const std::string& from = cp866 && !c->cp866_from.empty() ? c->cp866_from : c->shown_from;
            const std::string& subject = cp866 && !c->cp866_subject.empty() ? c->cp866_subject : c->shown_subject;
            lines.push_back(shown ? shown_line(n, from, subject) : support::console_line(n, c->from, c->subject));
        }
    }
    return lines;
}

const std::string utf8_banner_line = "║ DRUVO 2.02Ω - Personal mail scanner for BBS users -║";

TEST(Terminal, EachMessageShowsInTheCharsetItsKludgesName)
{
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    for (bool cp866 : {false, true}) {
        SCOPED_TRACE(cp866 ? "DRUVO_CHARSET=cp866" : "no DRUVO_CHARSET");
        charset_board b;
        const std::string screen = screen_after_run(b, cp866 ? "LANG=C.UTF-8 DRUVO_CHARSET=cp866" : "LANG=C.UTF-8");
        ASSERT_NE(screen.find("__END__"), std::string::npos) << screen;
        // The banner stays code page 437 whatever the default charset.
        EXPECT_NE(screen.find(utf8_banner_line), std::string::npos) << screen;
        std::size_t row = 0;
        for (std::string line : expected_lines(true, cp866)) {
            line.pop_back();
            EXPECT_NE(screen.find(line), std::string::npos)
                << charset_cases()[row++].what << ": no line\n" << line << "\nin\n" << screen;
        }
    }
}

// The bytes of a UTF-8 console, where a tmux screen hides trailing blanks
// and how wide a character is; a pipe and the plain mode keep the stored
// bytes, and so does the summary.
TEST(Terminal, TheCharsetChangesTheUtf8ConsoleAlone)
{
    charset_board b;
    for (bool cp866 : {false, true}) {
        SCOPED_TRACE(cp866 ? "DRUVO_CHARSET=cp866" : "no DRUVO_CHARSET");
        std::vector<std::string> env = {"DRUVO_CONSOLE=utf8"};
        if (cp866)
            env.push_back("DRUVO_CHARSET=cp866");
        e2e::run_output r = b.run({"John", "Smith"}, env);
        EXPECT_EQ(r.code, 10);
        EXPECT_NE(r.out.find(utf8_banner_line), std::string::npos);
        for (const std::string& line : expected_lines(true, cp866))
            EXPECT_NE(r.out.find(line), std::string::npos) << "no line " << line << " in\n" << r.out;
    }


    // A pipe: the stored bytes, whatever the charset.
    e2e::run_output raw = b.run({"John", "Smith"}, {"DRUVO_CHARSET=cp866"});
    EXPECT_EQ(raw.code, 10);
    EXPECT_EQ(raw.out.substr(0, e2e::banner().size()), e2e::banner());
    for (const std::string& line : expected_lines(false, false))
        EXPECT_NE(raw.out.find(line), std::string::npos) << "no line " << line << " in\n" << raw.out;
    // An ASCII terminal: the stored bytes drawn as ever.
    e2e::run_output plain = b.run({"John", "Smith"}, {"DRUVO_CONSOLE=plain", "DRUVO_CHARSET=cp866"});
    std::string drawn;
    platform::render_for_console(platform::console_mode::plain, raw.out, drawn);
    const std::string scan = "\nScanning ";
    ASSERT_NE(plain.out.find(scan), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.substr(plain.out.find(scan)), drawn.substr(drawn.find(scan)));

    // The summary of a UTF-8 console's run holds the stored bytes, as a
    // pipe's does: NET has the pipe's, NET2 the terminal's.
    board::make_dirs(b / "msg/net");
    board::make_dirs(b / "msg/net2");
    b.run({"John", "Smith", "/n:C:\\MSG\\NET"}, {"DRUVO_CHARSET=cp866"});
    b.run({"John", "Smith", "/n:C:\\MSG\\NET2"}, {"DRUVO_CONSOLE=utf8", "DRUVO_CHARSET=cp866"});
    const std::string piped = board::read_file(b / "msg/net/1.msg"), shown = board::read_file(b / "msg/net2/1.msg");
    ASSERT_GT(piped.size(), 190u);
    EXPECT_EQ(shown.substr(190), piped.substr(190)) << "the summary's text";
    for (const charset_case& c : charset_cases())
        EXPECT_NE(shown.find(support::padded(c.from, 25) + " " + c.subject + "\r"), std::string::npos)
            << c.what << ": its report line";
}

// A charset whose converter cannot be opened (the twin fails the opens)
// shows as the default, and a default that cannot as code page 437,
// without a word on either output. The KOI8-R bytes of "Петр" are
// "≡┼╘╥" in code page 437 and "Ё┼╘╥" in CP866.
TEST(Terminal, AConverterThatCannotOpenFallsBackToTheDefaultSilently)
{
    e2e::board_dir b;
    board::make_dirs(b / "msg/a");
    board::write_file(b / "AREAS.BBS", "first\nC:\\MSG\\A A\n");
    board::ftsc_message m;
    m.from = "\xF0\xC5\xD4\xD2";
    m.to = "John Smith";
    m.subject = "Fallback";
    m.text = "\x01" "CHRS: KOI8-R 2\rHello\r";
    board::write_ftsc_message(b / "msg/a", 1, m);
    struct {
        const char* what;
        std::vector<std::string> env;
        const char* from;
    } cases[] = {
        {"the converter opens", {}, "Петр"},
        {"KOI8-R cannot open", {"DRUVO_FAULT=converter:1"}, "≡┼╘╥"},
        {"KOI8-R cannot open, the default CP866 can", {"DRUVO_FAULT=converter:1", "DRUVO_CHARSET=CP866"}, "Ё┼╘╥"},
        {"neither opens", {"DRUVO_FAULT=converter:1:always", "DRUVO_CHARSET=CP866"}, "≡┼╘╥"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("DRUVO_CONSOLE=utf8");
        e2e::run_output r = b.run({"John", "Smith"}, env, e2e::faulty_binary());
        EXPECT_EQ(r.code, 10) << c.what;
        EXPECT_NE(r.out.find("\nScanning FTSC  : " + (b / "msg/a") + "\n" + shown_line(1, c.from, "Fallback") + "\n\n"),
                  std::string::npos)
            << c.what << ":\n" << r.out;
        EXPECT_EQ(r.out.find("<stderr>"), std::string::npos) << c.what;
    }
}

} // namespace
