// Hostile fidoconfigs, read by the probe (the reader alone) within a time
// and memory bound: include chains that loop or would read a file an
// exponential number of times, lines of 10 MB, 100,000 nested ifs, a
// variable that doubles line by line, patterns that a recursive matcher
// would take forever over, and a million areas.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board.h"
#include "bounded_run.h"
#include "support.h"

namespace {

// The sanitizer's shadow and quarantine come on top of what a read holds.
long bound_mb(long release_mb)
{
    return hostile::sanitized ? release_mb * 3 + 300 : release_mb;
}

hostile::bounded_output probe(const support::temp_dir& d, const std::vector<std::string>& args)
{
    return hostile::run_bounded_program(FIDOCONFIG_PROBE, d.path, args, {120, bound_mb(128)});
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; i++)
        out += piece;
    return out;
}

TEST(HostileFidoconfig, IncludeChainsThatLoopOrMultiply)
{
    support::temp_dir d;
    // f0 includes f1 ... f299, which includes f0 again: each file is read once.
    std::string want;
    for (int i = 0; i < 300; i++) {
        const std::string n = std::to_string(i);
        board::write_file(d / ("f" + n), "EchoArea A" + n + " /a" + n + "\ninclude f" +
                                             (i == 299 ? std::string("0") : std::to_string(i + 1)) + "\n");
        want += "squish /a" + n + " A" + n + " f" + n + ":1\n";
    }
    hostile::bounded_output r = probe(d, {"f0"});
    EXPECT_EQ(r.out, want + "end\n<stderr>druvo: warning: fidoconfig f299 line 2: f0 is already being read\n");
    EXPECT_EQ(r.code, 0);

    // Each of 40 files includes the next twice: read again, the last would
    // be read 2^40 times; the second include of a file is an error.
    for (int i = 0; i < 40; i++)
        board::write_file(d / ("g" + std::to_string(i)),
                          i == 39 ? "EchoArea LEAF /leaf\n" : repeated("include g" + std::to_string(i + 1) + "\n", 2));
    r = probe(d, {"g0"});
    EXPECT_EQ(r.out, "squish /leaf LEAF g39:1\nError #FC3: fatal - Error in fidoconfig g38 line 2\nfatal\n");
}

TEST(HostileFidoconfig, LinesOfTenMegabytes)
{
    support::temp_dir d;
    const std::size_t ten_mb = 10u << 20;
    board::write_file(d / "config", "# " + std::string(ten_mb, 'c') + "\n" +
                                        "EchoArea BIG /big -d \"" + std::string(ten_mb, 'x') + "\" -b Jam\n" +
                                        "EchoArea BRACKETS /b -d " + std::string(ten_mb, '[') + "\n" +
                                        "EchoArea TICK /t " + std::string(ten_mb / 2, '`') + "\n" +
                                        "EchoArea LAST /last " + repeated("-x ", ten_mb / 3));
    hostile::bounded_output r = probe(d, {"config"});
    EXPECT_EQ(r.out, "jam /big BIG config:2\nsquish /b BRACKETS config:3\nsquish /t TICK config:4\n"
                     "squish /last LAST config:5\nend\n"
                     "<stderr>druvo: warning: fidoconfig config line 4: a command in backquotes was not run\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_LE(r.peak_rss_mb, bound_mb(64));
}

TEST(HostileFidoconfig, AHundredThousandNestedIfs)
{
    support::temp_dir d;
    const std::size_t n = 100000;
    board::write_file(d / "config", repeated("if 1 == 1\n", n) + "EchoArea DEEP /deep\n" + repeated("endif\n", n) +
                                        "if 1 == 2\n" + repeated("if a == a\nelseif b == b\nelse\n", n) +
                                        "EchoArea NOT /x\n" + repeated("endif\n", n) + "else\n" +
                                        "EchoArea AFTER /after\n" + "endif\n" + repeated("ifdef OS\n", n) +
                                        "EchoArea OPEN /open\n");
    hostile::bounded_output r = probe(d, {"config"});
    EXPECT_EQ(r.out, "squish /deep DEEP config:100001\nsquish /after AFTER config:600005\n"
                     "squish /open OPEN config:700007\nend\n");
    EXPECT_LE(r.peak_rss_mb, bound_mb(32));
}

TEST(HostileFidoconfig, AVariableThatDoublesEndsAtAnErrorLine)
{
    support::temp_dir d;
    board::write_file(d / "config", "set X=a\n" + repeated("set X=[X][X]\n", 40) + "EchoArea A /a\n");
    hostile::bounded_output r = probe(d, {"config"});
    // Line k+1 makes X 2^k bytes long; the first line whose expansion
    // passes what a line may grow by is in error.
    int line = 1;
    while ((1ull << line) <= (16ull << 20) + 6)
        line++;
    EXPECT_EQ(r.out, "Error #FC3: fatal - Error in fidoconfig config line " + std::to_string(line + 1) + "\nfatal\n");
    EXPECT_LE(r.peak_rss_mb, bound_mb(96));
}

TEST(HostileFidoconfig, PatternsWithManyStars)
{
    support::temp_dir d;
    const std::string text(100000, 'a');
    const std::string stars = repeated("*a", 40);
    // In an if line a set is written "[[]a]", since "[a]" is a variable.
    board::write_file(d / "config", "if " + text + " !~ " + stars + "b\nEchoArea NOT /x\nendif\n" +
                                        "if " + text + " !~ " + stars + "\nEchoArea A /a\nendif\n" +
                                        "if " + text.substr(0, 20000) + "b =~ *" + repeated("[[]a]", 1000) +
                                        "b\nEchoArea NOT /x\nelse\nEchoArea B /b\nendif\n");
    hostile::bounded_output r = probe(d, {"config"});
    EXPECT_EQ(r.out, "squish /a A config:5\nsquish /b B config:10\nend\n");
}

TEST(HostileFidoconfig, AMillionAreas)
{
    support::temp_dir d;
    {
        // Written as it is made: the test's own memory would count in the
        // peak of the child until its exec.
        std::ofstream config(d / "config", std::ios::binary);
        for (int i = 0; i < 1000000; i++)
            config << "EchoArea AREA." << i << " /spool/echo/" << i << " -b Jam\n";
    }
    hostile::bounded_output r = probe(d, {"--count", "config"});
    EXPECT_EQ(r.out, "1000000 areas, the last jam /spool/echo/999999 AREA.999999 config:1000000\nend\n");
    EXPECT_EQ(r.code, 0);
    // Holding the areas would take more than 60 MB; the bound leaves room
    // for the test process that the child is until its exec.
    EXPECT_LE(r.peak_rss_mb, bound_mb(24));
}

} // namespace
