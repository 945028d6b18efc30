// Every file of a small Squish base and of a small FTSC area cut at every
// length: the scan gives its defined line or result each time, and the
// writer refuses a cut base as it was or leaves it sound. The scanners
// run in this process, with the console caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "board.h"
#include "bounded_run.h"
#include "e2e.h"
#include "expected.h"
#include "ftsc/scan_ftsc.h"
#include "in_process.h"
#include "report/report.h"
#include "squish/save_squish.h"
#include "squish/scan_squish.h"
#include "squish_check.h"
#include "support.h"

namespace {

using support::console_line;

const report::user_name user = report::make_user_name("john", "smith");

struct scanned {
    std::string out;
    bool matched = false; // the driver counts the area as one with mail
};

// utf8: on a UTF-8 console, which reads the control information with the
// headers.
scanned scan_squish_here(bool utf8 = false)
{
    report::summary_report r;
    r.text.assign(report::report_header);
    scanned s;
    s.out = support::run_here([&](report::run_context& run) {
        if (utf8)
            run.console.mode = platform::console_mode::utf8;
        report::scan_context ctx{run, r, user, true, {}};
        const report::outcome o = squish::scan_squish(ctx, "echo", "ECHO\n", "ECHO");
        s.matched = report::area_matched(o, 0, ctx.matches);
    });
    return s;
}

TEST(Truncation, EveryFileOfASquishBase)
{
    support::temp_dir dir;
    support::scoped_cwd here(dir.path);
    // Each message with control information, as a tosser writes it.
    board::squish_base base = board::five_messages();
    for (int i = 1; i <= 5; i++)
        base.controls.push_back("\x01MSGID: 2:5020/1 " + std::to_string(i) + "\x01" "CHRS: LATIN-1 2");
    const board::squish_files f = board::squish_base_bytes(base);
    const std::string sql = board::squish_lastread_bytes(0);
    const std::string scanning = "\nScanning SQUISH: ECHO\n";
    const std::string ss11 = "Error #SS11: reading file during scan\n";
    const std::string two = console_line(2, "From 2", "Subject 2"), four = console_line(4, "From 4", "Subject 4");
    auto write = [&](const std::string& a, const std::string& b, const std::string& c) {
        board::write_file("echo.sql", a);
        board::write_file("echo.sqi", b);
        board::write_file("echo.sqd", c);
    };

    for (std::size_t n = 0; n <= sql.size(); n++) {
        write(sql.substr(0, n), f.sqi, f.sqd);
        scanned s = scan_squish_here();
        if (n < 4) {
            EXPECT_EQ(s.out, scanning + "Error #SD1: reading .SQL file\n") << "lastread cut at " << n;
            EXPECT_FALSE(s.matched);
        } else {
            EXPECT_EQ(s.out, scanning + two + four);
            EXPECT_TRUE(s.matched);
        }
    }
    for (std::size_t n = 0; n <= f.sqi.size(); n++) {
        write(sql, f.sqi.substr(0, n), f.sqd);
        scanned s = scan_squish_here();
        // Only whole entries count; the second and fourth are the matches.
        std::size_t entries = n / 12;
        std::string want = n == 0 ? "Error #SL3: during index file read\n"
                                  : std::string(entries >= 2 ? two : "") + (entries >= 4 ? four : "");
        EXPECT_EQ(s.out, scanning + want) << "index cut at " << n;
        EXPECT_EQ(s.matched, entries >= 2) << "index cut at " << n;
    }
    // The data file cut at every length, under the index in file order and
    // in reverse (the frames read backwards, as other programs' bases may
    // list them); a UTF-8 console, whose reads go on past the headers, gives
    // the same lines at every cut.
    for (bool reversed : {false, true}) {
        std::vector<std::size_t> frame_at(5);
        std::string sqi;
        for (std::size_t p = 0; p < 5; p++) {
            frame_at[p] = reversed ? 4 - p : p;
            sqi += f.sqi.substr(12 * frame_at[p], 12);
        }
        for (std::size_t n = 0; n <= f.sqd.size(); n++) {
            write(sql, sqi, f.sqd.substr(0, n));
            scanned s = scan_squish_here();
            std::string want;
            bool matched = false;
            if (n < 2) {
                want = "Error #SL6: reading message file\n";
            } else if (n < 256) {
                want = "Error #SL8: reading message file\n";
            } else {
                // Every message whose headers the cut leaves whole, in index
                // order, up to the first that it cuts.
                for (std::size_t p = 0; p < 5; p++) {
                    if (f.frames[frame_at[p]] + 28 + 238 > n) {
                        want += ss11;
                        matched = false;
                        break;
                    }
                    if (frame_at[p] == 1 || frame_at[p] == 3) {
                        want += console_line(static_cast<int>(p + 1), "From " + std::to_string(frame_at[p] + 1),
                                     "Subject " + std::to_string(frame_at[p] + 1));
                        matched = true;
                    }
                }
            }
            EXPECT_EQ(s.out, scanning + want) << "data file cut at " << n << (reversed ? ", index reversed" : "");
            EXPECT_EQ(s.matched, matched) << "data file cut at " << n << (reversed ? ", index reversed" : "");
            scanned u = scan_squish_here(true);
            EXPECT_EQ(u.out, s.out) << "UTF-8, data file cut at " << n << (reversed ? ", index reversed" : "");
            EXPECT_EQ(u.matched, s.matched) << "UTF-8, data file cut at " << n;
        }
    }
}

// What the test wrote into a *.MSG file, and what a scanner can still read
// of a text field once the file is cut at n: the text up to the cut. The
// fields stand at 0 (from), 36 (to) and 72 (subject) of the header.
struct written_message {
    std::string from, to, subject;
};
constexpr std::size_t from_at = 0, to_at = 36, subject_at = 72;

std::string text_before_cut(const std::string& text, std::size_t field_at, std::size_t n)
{
    return n <= field_at ? std::string() : text.substr(0, std::min(text.size(), n - field_at));
}

// John Smith's mail: both of his names, in any case.
bool names_john_smith(std::string to)
{
    for (char& c : to)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return to.find("john") != std::string::npos && to.find("smith") != std::string::npos;
}

TEST(Truncation, EveryFileOfAnFtscArea)
{
    support::temp_dir dir;
    support::scoped_cwd here(dir.path);
    const std::map<std::string, written_message> messages = {
        {"1.MSG", {"Old Friend", "John Smith", "Old news"}},
        {"2.MSG", {"Ann Lee", "John Smith", "Re: hello"}},
        {"3.MSG", {"Bob", "Someone Else", "Other"}},
        {"12.MSG", {"Sysop", "Smith, John", "Welcome aboard"}},
    };
    std::map<std::string, std::string> files = {{"lastread", board::ftsc_lastread_bytes(1)}};
    for (const auto& [name, m] : messages)
        files[name] = board::ftsc_message_bytes({m.from, m.to, m.subject, "", 0, "x\r"});
    for (const auto& [name, bytes] : files)
        board::write_file(name, bytes);
    const std::vector<std::string> order = e2e::listing_order(dir.path);
    const std::string scanning = "\nScanning FTSC  : " + here.disk.cwd + "\n";

    for (const auto& [cut_name, cut_bytes] : files) {
        for (std::size_t n = 0; n <= cut_bytes.size(); n++) {
            board::write_file(cut_name, cut_bytes.substr(0, n));
            // A cut lastread gives 0; a cut header reads as far as it goes.
            const int lastread = cut_name == "lastread" && n < 4 ? 0 : 1;
            std::string want = scanning;
            for (const std::string& name : order) {
                if (messages.count(name) == 0)
                    continue;
                const int number = std::stoi(name);
                if (number <= lastread)
                    continue;
                const written_message& m = messages.at(name);
                const std::size_t left = name == cut_name ? n : files.at(name).size();
                if (names_john_smith(text_before_cut(m.to, to_at, left)))
                    want += console_line(number, text_before_cut(m.from, from_at, left),
                                         text_before_cut(m.subject, subject_at, left));
            }
            report::summary_report r;
            r.text.assign(report::report_header);
            bool matched = false;
            std::string out = support::run_here([&](report::run_context& run) {
                report::scan_context ctx{run, r, user, true, {}};
                const report::outcome o = ftsc::scan_ftsc(ctx, "LOCAL\n");
                matched = report::area_matched(o, 0, ctx.matches);
            });
            EXPECT_EQ(out, want) << cut_name << " cut at " << n;
            EXPECT_EQ(matched, want != scanning) << cut_name << " cut at " << n;
        }
        board::write_file(cut_name, cut_bytes);
    }
}

// The net base cut at every length: refused as it was, or stored in a
// sound base that still holds every old message.
TEST(Truncation, TheWriterOnEveryCutOfItsBase)
{
    support::temp_dir dir;
    support::scoped_cwd here(dir.path);
    const board::squish_base three = board::old_messages(3);
    const board::squish_files f = board::squish_base_bytes(three);
    const support::squish_view old = support::check_squish_base(f.sqd, f.sqi);
    ASSERT_EQ(old.problem, "");
    std::tm start{};
    start.tm_year = 124;
    start.tm_mday = 1;

    for (int which = 0; which < 2; which++) {
        const std::string& whole = which == 0 ? f.sqd : f.sqi;
        for (std::size_t n = 0; n < whole.size(); n++) {
            std::string sqd = which == 0 ? f.sqd.substr(0, n) : f.sqd;
            std::string sqi = which == 1 ? f.sqi.substr(0, n) : f.sqi;
            board::write_file("NET.sqd", sqd);
            board::write_file("NET.sqi", sqi);
            report::summary_report r;
            r.text.assign(report::report_header);
            bool stored = false;
            std::string out = support::run_here([&](report::run_context& run) {
                const report::summary_header header = report::make_summary_header(user, "01 Jan 24  00:00:00", start);
                stored = squish::save_squish(run, r, "NET", header) == report::outcome::ok;
            });
            const std::string what = std::string(which == 0 ? "data file" : "index") + " cut at " + std::to_string(n);
            if (!stored) {
                EXPECT_EQ(out.rfind("Error ", 0), 0u) << what << ": " << out;
                EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << what << ": " << out;
                EXPECT_EQ(board::read_file("NET.sqd"), sqd) << what;
                EXPECT_EQ(board::read_file("NET.sqi"), sqi) << what;
                continue;
            }
            support::squish_view v = support::check_squish_files("NET");
            EXPECT_EQ(v.problem, "") << what << ": " << out;
            if (which == 0 && n < 256) {
                EXPECT_EQ(v.messages.size(), 1u) << what; // a new base
                continue;
            }
            ASSERT_EQ(v.messages.size(), old.messages.size() + 1) << what << ": " << out;
            for (std::size_t i = 0; i < old.messages.size(); i++) {
                const support::stored_message &a = v.messages[i], &b = old.messages[i];
                EXPECT_TRUE(a.frame == b.frame && a.uid == b.uid && a.from == b.from && a.subject == b.subject &&
                            a.text == b.text)
                    << what << ", message " << i;
            }
        }
    }
}

} // namespace
