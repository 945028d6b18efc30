// The budget of a scan on small generated boards, in counts: with strace,
// an old message costs no call, a new FTSC message exactly its header read,
// the new messages of a Squish or JAM base one positioned read for each
// window of their headers, an area a small constant, and no directory is
// listed twice; a UTF-8 console adds one read per matching FTSC message and
// the loading of each charset's converter once; names beyond ASCII add the
// loading of a locale once and the read of each new FTSC message's kludges,
// names of ASCII nothing; with an allocation counter preloaded, no message
// costs a heap allocation. These are the budgets of the scan itself, so the
// runs leave the reads ahead out (DRUVO_READAHEAD=0); with them on, the
// scan's own thread makes the very same calls. Not timed.
//
//   druvo_perf_tests DRUVO DRUVO-MKBOARD [ALLOC-COUNTER.so]
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "board.h"
#include "e2e.h"
#include "jam_board.h"
#include "support.h"

// A sanitized build maps memory as its allocator pleases.
#if defined(__SANITIZE_ADDRESS__)
#define DRUVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRUVO_SANITIZED 1
#endif
#endif

namespace {

std::string druvo_path;
std::string mkboard_path;
std::string alloc_counter_path;

// The allocator's own mappings differ with the build (a sanitizer maps as it
// pleases), so they are counted apart from the rest.
const std::set<std::string> memory_kinds = {"mmap", "munmap", "mprotect", "brk", "madvise", "mremap"};

// What one traced run did.
struct trace_counts {
    std::map<std::string, long> by_kind; // every call but the allocator's
    long memory = 0;                     // the allocator's mappings
    long total = 0;                      // of by_kind
    long dir_opens = 0;                  // openat of a directory
    long stdout_writes = 0;
    long kind(const std::string& k) const
    {
        auto it = by_kind.find(k);
        return it == by_kind.end() ? 0 : it->second;
    }
};

std::string find_strace()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/strace").c_str(), X_OK) == 0)
            return dir + "/strace";
    return {};
}

// Why strace cannot trace here, or empty when it can.
std::string strace_problem()
{
    static const std::string problem = [] {
        std::string strace = find_strace();
        if (strace.empty())
            return std::string("no strace on PATH");
        support::temp_dir scratch;
        support::run_result r = support::run_program(strace, {"-f", "-qq", "-o", scratch / "t", "/bin/true"}, scratch.path);
        if (r.code != 0)
            return "strace fails: " + r.err;
        return std::string();
    }();
    return problem;
}

#define REQUIRE_STRACE()                                                                          \
    do {                                                                                          \
        ASSERT_FALSE(druvo_path.empty() || mkboard_path.empty()) << "usage: druvo_perf_tests DRUVO MKBOARD"; \
        if (!strace_problem().empty())                                                            \
            GTEST_SKIP() << "strace cannot trace here (" << strace_problem() << ")";             \
    } while (0)

// A generated board in its own directory.
struct generated_board {
    support::temp_dir dir;
    explicit generated_board(const std::vector<std::string>& options)
    {
        std::vector<std::string> args{dir.path};
        args.insert(args.end(), options.begin(), options.end());
        support::run_result r = support::run_program(mkboard_path, args, dir.path);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
    std::string path() const { return dir.path; }
};

// The least that the scan of a board can cost, as druvo-mkboard counts it.
std::map<std::string, long> model_of(const std::string& board)
{
    support::run_result r = support::run_program(mkboard_path, {"--cost", board}, board);
    EXPECT_EQ(r.code, 0) << r.out;
    std::map<std::string, long> m;
    std::istringstream in(r.out);
    std::string key;
    long value;
    while (in >> key >> value)
        m[key] = value;
    return m;
}

// "1234 openat(AT_FDCWD, "x", O_RDONLY|O_DIRECTORY) = 3" and the like.
trace_counts parse_trace(const std::string& text)
{
    trace_counts t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The process id, then blanks, then the call.
        std::size_t start = line.find(' ');
        start = start == std::string::npos ? 0 : line.find_first_not_of(' ', start);
        if (start == std::string::npos)
            continue;
        std::size_t paren = line.find('(', start);
        if (paren == std::string::npos || line.compare(start, 3, "---") == 0 || line.compare(start, 3, "+++") == 0 ||
            line.compare(start, 4, "<...") == 0)
            continue;
        std::string kind = line.substr(start, paren - start);
        if (memory_kinds.count(kind) != 0) {
            t.memory++;
            continue;
        }
        t.by_kind[kind]++;
        t.total++;
        if (kind == "openat" && line.find("O_DIRECTORY") != std::string::npos)
            t.dir_opens++;
        if (kind == "write" && line.compare(paren, 3, "(1,") == 0)
            t.stdout_writes++;
    }
    return t;
}

// A traced run: what it printed and the trace.
struct traced_run {
    std::string out;
    std::string trace;
};

const std::vector<std::string> john_smith = {"John", "Smith"};

traced_run trace_run(const std::string& board, const std::string& console = "raw",
                     const std::vector<std::string>& names = john_smith, const std::string& warnings = "",
                     const std::string& ahead = "0")
{
    support::temp_dir scratch;
    const std::string trace = scratch / "trace";
    std::vector<std::string> args = {"-f", "-qq", "-o", trace, druvo_path};
    args.insert(args.end(), names.begin(), names.end());
    // LeakSanitizer cannot run under a tracer; a sanitized build leaves it out here.
    support::run_result r = support::run_program(
        find_strace(), args, board,
        {"DRUVO_DRIVE_C=" + board, "DRUVO_CONSOLE=" + console, "ASAN_OPTIONS=detect_leaks=0",
         "DRUVO_READAHEAD=" + ahead});
    EXPECT_EQ(r.code, 10) << r.out << r.err;
    EXPECT_EQ(r.err, warnings);
    return {r.out, board::read_file(trace)};
}

trace_counts traced_scan(const std::string& board)
{
    return parse_trace(trace_run(board).trace);
}

// The boards compared: 20 areas, a quarter of them Squish bases and a
// quarter JAM bases, names in AREAS.BBS in upper case and on disk in lower
// case, plus the empty NETMAIL.
std::vector<std::string> board_options(const char* messages, const char* read, std::vector<std::string> more = {})
{
    std::vector<std::string> o = {"--areas", "20", "--messages", messages, "--read", read, "--squish",
                                  "0.25", "--jam", "0.25", "--to-user", "0.2", "--upper"};
    o.insert(o.end(), more.begin(), more.end());
    return o;
}

// What every run pays before the first area: the loader, the locale, the
// time zone and AREAS.BBS, measured on a board without areas.
long startup_calls()
{
    generated_board empty({"--areas", "1", "--messages", "0"});
    board::write_file(empty.path() + "/AREAS.BBS", "; no areas\r\n");
    // Less the one write of the warning that the list names no area.
    trace_counts t = parse_trace(trace_run(empty.path(), "raw", john_smith,
                                           "druvo: warning: AREAS.BBS names no area\n").trace);
    return t.total - 1 - model_of(empty.path())["calls"];
}

// Calls beyond the model allowed for each area (the path lookups, the
// change into an FTSC area and back, the Squish base's three names).
constexpr long per_area_allowance = 24;

TEST(syscall_budget, old_messages_cost_nothing)
{
    REQUIRE_STRACE();
    // 25 old and 25 new messages per area, then 50 old and the same 25 new.
    generated_board base(board_options("50", "0.5"));
    generated_board more_old(board_options("75", "0.67"));
    auto m_base = model_of(base.path());
    auto m_more = model_of(more_old.path());
    ASSERT_EQ(m_base["new_messages"], m_more["new_messages"]);
    ASSERT_EQ(m_more["messages"] - m_more["new_messages"], 2 * (m_base["messages"] - m_base["new_messages"]));

    trace_counts a = traced_scan(base.path());
    trace_counts b = traced_scan(more_old.path());
    EXPECT_EQ(a.by_kind, b.by_kind) << "a call per old message";
#if !defined(DRUVO_SANITIZED)
    EXPECT_EQ(a.memory, b.memory) << "memory mapped per old message";
#endif
}

TEST(syscall_budget, new_messages_cost_their_header_reads)
{
    REQUIRE_STRACE();
    // 25 old and 25 new messages per area, then the same 25 old and 50 new.
    generated_board base(board_options("50", "0.5"));
    generated_board more_new(board_options("75", "0.34"));
    auto m_base = model_of(base.path());
    auto m_more = model_of(more_new.path());
    ASSERT_EQ(m_more["new_messages"], 2 * m_base["new_messages"]);

    trace_counts a = traced_scan(base.path());
    trace_counts b = traced_scan(more_new.path());
    std::set<std::string> kinds;
    for (const auto& [k, n] : a.by_kind)
        kinds.insert(k);
    for (const auto& [k, n] : b.by_kind)
        kinds.insert(k);
    // FTSC: one open, one read and one close each; Squish and JAM: the
    // windows, here one read for 25 new messages as for 50.
    for (const std::string& k : kinds)
        EXPECT_EQ(b.kind(k) - a.kind(k), m_more[k] - m_base[k]) << k << " per new message";
    EXPECT_EQ(b.total - a.total, m_more["calls"] - m_base["calls"]);
    EXPECT_EQ(b.kind("pread64"), a.kind("pread64"));
}

TEST(syscall_budget, half_of_a_thousand_new_squish_messages_cost_a_handful_of_reads)
{
    REQUIRE_STRACE();
    // Four Squish bases of 1,000 messages, 500 of them new; and the same
    // with none new. Their frames, 331 bytes apart, fill three windows.
    const std::vector<std::string> common = {"--areas", "4", "--messages", "1000", "--squish", "1", "--upper"};
    std::vector<std::string> half = common, none = common;
    half.insert(half.end(), {"--read", "0.5"});
    none.insert(none.end(), {"--read", "1"});
    generated_board with_new(half), without(none);
    auto m = model_of(with_new.path());
    ASSERT_EQ(m["new_messages"], 4 * 500);
    trace_counts t = traced_scan(with_new.path());
    trace_counts u = traced_scan(without.path());
    // The loader's own positioned reads are in both.
    EXPECT_EQ(t.kind("pread64") - u.kind("pread64"), m["pread64"]);
    EXPECT_EQ(m["pread64"], 4 * 3);
    EXPECT_EQ(t.total - u.total, 4 * 3) << "a call per new message";
    EXPECT_EQ(t.kind("lseek"), u.kind("lseek"));
    EXPECT_EQ(t.kind("read"), u.kind("read"));
}

TEST(syscall_budget, half_of_a_thousand_new_jam_messages_cost_a_handful_of_reads)
{
    REQUIRE_STRACE();
    // Four JAM bases of 1,000 messages, 500 of them new; and the same with
    // none new. Their headers, about 120 bytes apart, fill two windows.
    const std::vector<std::string> common = {"--areas", "4", "--messages", "1000", "--jam", "1", "--upper"};
    std::vector<std::string> half = common, none = common;
    half.insert(half.end(), {"--read", "0.5"});
    none.insert(none.end(), {"--read", "1"});
    generated_board with_new(half), without(none);
    auto m = model_of(with_new.path());
    auto m_none = model_of(without.path());
    ASSERT_EQ(m["jam_areas"], 4);
    ASSERT_EQ(m["new_messages"], 4 * 500);
    trace_counts t = traced_scan(with_new.path());
    trace_counts u = traced_scan(without.path());
    // Without new messages: the header block and one piece of the index.
    EXPECT_EQ(m_none["pread64"], 4 * 2);
    EXPECT_EQ(m["pread64"] - m_none["pread64"], 4 * 2);
    EXPECT_EQ(t.kind("pread64") - u.kind("pread64"), m["pread64"] - m_none["pread64"]);
    EXPECT_EQ(t.total - u.total, 4 * 2) << "a call per new message";
    EXPECT_EQ(t.kind("read"), u.kind("read"));
}

struct budget_case {
    const char* what;
    std::vector<std::string> more;
    bool exact_case = false; // AREAS.BBS names as on disk
};

TEST(syscall_budget, an_area_costs_the_model_and_a_small_constant)
{
    REQUIRE_STRACE();
    const long startup = startup_calls();
    const std::vector<budget_case> cases = {
        {"upper-case AREAS.BBS, lower-case disk", {}},
        {"the same case on both sides", {}, true},
        {"areas in nested directories", {"--spread"}},
        {"lastread files named LASTREAD", {"--upper-lastread"}},
        {"half the areas without a lastread file", {"--no-lastread", "0.5"}},
        {"native paths in AREAS.BBS", {"--native"}},
    };
    for (const budget_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = board_options("50", "0.5", c.more);
        if (c.exact_case)
            options.erase(std::find(options.begin(), options.end(), "--upper"));
        generated_board g(options);
        auto m = model_of(g.path());
        trace_counts t = traced_scan(g.path());
        const long areas = m["areas"];

        EXPECT_LE(t.total, m["calls"] + startup + per_area_allowance * areas)
            << "model " << m["calls"] << ", startup " << startup << ", areas " << areas;
        for (const char* k : {"openat", "read", "close", "lseek", "pread64"})
            EXPECT_LE(t.kind(k), m[k] + 8 + 2 * areas) << k;
        // Each area's own listing once, and each directory that holds areas
        // once more when its names must be compared without regard to case.
        EXPECT_LE(t.dir_opens, m["dir_opens"] + m["distinct_dirs"] + 1) << "a directory listed twice";
        EXPECT_LE(t.kind("getdents64"), m["getdents64"] + 2 * m["distinct_dirs"] + 2);
        // One write of standard output for these few lines.
        EXPECT_EQ(t.stdout_writes, 1);
    }
}

// The calls of a trace made by one thread (the first process id of the
// trace is the run's main thread), or by all the others.
trace_counts calls_of(const std::string& trace, bool main_thread)
{
    std::istringstream in(trace);
    std::string line, first, kept;
    while (std::getline(in, line)) {
        const std::string pid = line.substr(0, line.find(' '));
        if (first.empty())
            first = pid;
        if ((pid == first) == main_thread)
            kept += line + "\n";
    }
    return parse_trace(kept);
}

TEST(syscall_budget, the_reads_ahead_add_no_call_to_the_scan)
{
    REQUIRE_STRACE();
    generated_board g(board_options("50", "0.5", {"--spread", "--upper-lastread"}));
    const std::string off = trace_run(g.path(), "raw", john_smith, "", "0").trace;
    const std::string on = trace_run(g.path(), "raw", john_smith, "", "1").trace;
    const trace_counts scan_off = calls_of(off, true), scan_on = calls_of(on, true);
    // What the scan asks of the system, on its own thread; starting and
    // stopping the threads costs the thread calls alone.
    for (const char* k : {"openat", "read", "close", "lseek", "pread64", "getdents64", "newfstatat", "chdir", "getcwd",
                          "write", "fstat", "fcntl"})
        EXPECT_EQ(scan_on.kind(k), scan_off.kind(k)) << k;
    EXPECT_EQ(calls_of(off, false).total, 0) << "threads without the reads ahead";
    EXPECT_GT(calls_of(on, false).kind("openat"), 0) << "the reads ahead opened nothing";
}

// The allocations of one run, counted by the preloaded counter.
long allocations_of_scan(const std::string& board, const std::string& console = "raw",
                         const std::vector<std::string>& names = john_smith)
{
    support::temp_dir scratch;
    support::run_result r = support::run_program(
        druvo_path, names, board,
        {"DRUVO_DRIVE_C=" + board, "DRUVO_CONSOLE=" + console, "DRUVO_READAHEAD=0", "LD_PRELOAD=" + alloc_counter_path,
         "DRUVO_ALLOC_COUNT=" + scratch / "count"});
    EXPECT_EQ(r.code, 10) << r.out << r.err;
    if (!board::file_exists(scratch / "count")) {
        ADD_FAILURE() << "the counter " << alloc_counter_path << " wrote nothing";
        return -1;
    }
    std::istringstream in(board::read_file(scratch / "count"));
    std::string word;
    long n = -1;
    in >> word >> n;
    return n;
}

TEST(heap_budget, no_message_costs_an_allocation)
{
    ASSERT_FALSE(druvo_path.empty() || mkboard_path.empty()) << "usage: druvo_perf_tests DRUVO MKBOARD COUNTER";
    if (alloc_counter_path.empty())
        GTEST_SKIP() << "no allocation counter in this build (a sanitizer keeps the allocator)";
    // 25 old and 25 new messages per area; 50 old; 50 new.
    generated_board base(board_options("50", "0.5"));
    generated_board more_old(board_options("75", "0.67"));
    generated_board more_new(board_options("75", "0.34"));
    const long a = allocations_of_scan(base.path());
    EXPECT_GT(a, 0);
    EXPECT_EQ(allocations_of_scan(more_old.path()), a) << "an allocation per old message";
    EXPECT_EQ(allocations_of_scan(more_new.path()), a) << "an allocation per new message";
}

// ---- A UTF-8 console.

// The console lines printed under "Scanning FTSC": the matching messages
// whose kludges are read from their files.
long ftsc_matches(const std::string& out)
{
    long n = 0;
    bool in_ftsc = false;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Scanning ", 0) == 0)
            in_ftsc = line.rfind("Scanning FTSC", 0) == 0;
        n += in_ftsc && line.rfind("Message #", 0) == 0;
    }
    return n;
}

// A trace with the loading of the C library's converters taken out: the
// opens of their files (the gconv cache and modules) and every call on
// those files until they are closed, and the lock taken around them
// (futex, which nothing else in a run takes). With locale_paths, the same
// for the loading of the C.UTF-8 locale (its files, found or not, and the
// alias file).
struct converter_split {
    std::string rest;
    long opens = 0;
    long calls = 0; // the opens included; the memory mappings left in rest
};

const std::vector<std::string> converter_paths = {"/gconv/"};
const std::vector<std::string> locale_paths = {"/gconv/", "/usr/lib/locale/", "/usr/share/locale/"};

// "1234 read(3, ..." -> "read", "3".
void call_and_first_argument(const std::string& line, std::string& call, std::string& first)
{
    std::size_t start = line.find(' ');
    start = start == std::string::npos ? 0 : line.find_first_not_of(' ', start);
    std::size_t paren = start == std::string::npos ? std::string::npos : line.find('(', start);
    if (paren == std::string::npos) {
        call.clear();
        first.clear();
        return;
    }
    call = line.substr(start, paren - start);
    first = line.substr(paren + 1, line.find_first_of(",)", paren) - paren - 1);
}

converter_split take_out_converters(const std::string& text, const std::vector<std::string>& paths = converter_paths)
{
    converter_split split;
    std::set<std::string> fds;
    std::istringstream in(text);
    std::string line, call, first;
    while (std::getline(in, line)) {
        call_and_first_argument(line, call, first);
        const bool opens = call == "openat" && std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
                               return line.find(p) != std::string::npos;
                           });
        const bool on_file = fds.count(first) != 0 && memory_kinds.count(call) == 0;
        if (opens) {
            split.opens++;
            std::size_t eq = line.rfind("= ");
            if (eq != std::string::npos)
                fds.insert(line.substr(eq + 2));
        }
        if (call == "close" && on_file)
            fds.erase(first);
        if (opens || on_file || call == "futex")
            split.calls++;
        else
            split.rest += line + "\n";
    }
    return split;
}

// The messages of the charset boards: in each of an FTSC area, a Squish
// base and a JAM base, `each` messages for the user in CP866 and as many in
// KOI8-R, each charset named by its kludge.
void make_charset_board(const std::string& dir, int each)
{
    board::make_dirs(dir + "/a");
    board::write_file(dir + "/AREAS.BBS", "first\nC:\\A A\n$C:\\SQ SQ\n!C:\\JAM JAM\n");
    board::squish_base sq;
    board::jam_base jam;
    for (int i = 0; i < 2 * each; i++) {
        const std::string chrs = i % 2 == 0 ? "CHRS: CP866 2" : "CHRS: KOI8-R 2";
        const std::string from = i % 2 == 0 ? "\x88\xA2\xA0\xAD" : "\xE9\xD7\xC1\xCE"; // "Иван" either way
        board::ftsc_message m;
        m.from = from;
        m.to = "John Smith";
        m.text = "\x01" + chrs + "\rHello\r";
        board::write_ftsc_message(dir + "/a", i + 1, m);
        sq.messages.push_back({from, "John Smith", "Hello", "Hello\r", 0});
        sq.controls.push_back("\x01" + chrs);
        board::jam_message j;
        j.subfields = {{2, 0, from}, {3, 0, "John Smith"}, {6, 0, "Hello"}, {2000, 0, chrs}};
        jam.messages.push_back(j);
    }
    board::write_squish_base(dir + "/sq", sq);
    board::write_jam_base(dir + "/jam", jam);
}

TEST(syscall_budget, a_utf8_console_costs_a_read_per_matching_ftsc_message)
{
    REQUIRE_STRACE();
    // 25 old and 25 new messages per area, then 50 old and the same 25 new
    // (old_messages_cost_nothing: the same calls), without kludges: every
    // field shows as code page 437. The console's mode changes the calls
    // by one read of each FTSC match, and nothing else.
    generated_board base(board_options("50", "0.5"));
    generated_board more_old(board_options("75", "0.67"));
    for (const generated_board* g : {&base, &more_old}) {
        SCOPED_TRACE(g == &base ? "25 old messages per area" : "50 old messages per area");
        const traced_run raw = trace_run(g->path());
        const traced_run utf8 = trace_run(g->path(), "utf8");
        const long matches = ftsc_matches(utf8.out);
        ASSERT_GT(matches, 0);
        EXPECT_EQ(ftsc_matches(raw.out), matches);
        std::map<std::string, long> want = parse_trace(raw.trace).by_kind;
        want["pread64"] += matches;
        EXPECT_EQ(parse_trace(utf8.trace).by_kind, want) << matches << " matching FTSC messages";
    }
}

TEST(syscall_budget, each_charset_loads_its_converter_once_per_run)
{
    REQUIRE_STRACE();
    // Two charsets in every format: one message of each, then five.
    support::temp_dir one, five;
    make_charset_board(one.path, 1);
    make_charset_board(five.path, 5);
    long converter_calls = -1;
    for (const support::temp_dir* b : {&one, &five}) {
        const traced_run raw = trace_run(b->path);
        const traced_run utf8 = trace_run(b->path, "utf8");
        const converter_split split = take_out_converters(utf8.trace);
        SCOPED_TRACE(b == &one ? "one message each" : "five messages each");
        // The cache of the converters and the module of each charset.
        EXPECT_EQ(split.opens, 3);
        EXPECT_EQ(take_out_converters(raw.trace).calls, 0);
        // Beyond them, the read of the kludges of each FTSC match; nothing
        // for the Squish and JAM messages, whose kludges come with their
        // headers.
        std::map<std::string, long> want = parse_trace(raw.trace).by_kind;
        want["pread64"] += ftsc_matches(utf8.out);
        EXPECT_EQ(ftsc_matches(utf8.out), b == &one ? 2 : 10);
        EXPECT_EQ(parse_trace(split.rest).by_kind, want);
        if (converter_calls >= 0) {
            EXPECT_EQ(split.calls, converter_calls) << "the loading grew with the messages";
        }
        converter_calls = split.calls;
    }
    std::printf("the converters of two charsets: %ld calls, their memory mappings aside\n", converter_calls);
}

TEST(heap_budget, a_utf8_console_costs_no_allocation_per_message)
{
    ASSERT_FALSE(druvo_path.empty() || mkboard_path.empty()) << "usage: druvo_perf_tests DRUVO MKBOARD COUNTER";
    if (alloc_counter_path.empty())
        GTEST_SKIP() << "no allocation counter in this build (a sanitizer keeps the allocator)";
    // Without kludges: 25 new messages per area, then 50.
    generated_board base(board_options("50", "0.5"));
    generated_board more_new(board_options("75", "0.34"));
    EXPECT_EQ(allocations_of_scan(more_new.path(), "utf8"), allocations_of_scan(base.path(), "utf8"))
        << "an allocation per new message";
    // Two charsets in every format, one message of each and then five
    // (whose lists of waiting messages and wanted headers grow in any
    // mode): the converters allocate when they open, once per charset.
    support::temp_dir one, five;
    make_charset_board(one.path, 1);
    make_charset_board(five.path, 5);
    const long decoding_one = allocations_of_scan(one.path, "utf8") - allocations_of_scan(one.path);
    EXPECT_GT(decoding_one, 0);
    EXPECT_EQ(allocations_of_scan(five.path, "utf8") - allocations_of_scan(five.path), decoding_one)
        << "an allocation per decoded message";
}

// ---- Names beyond ASCII.

// The new *.MSG messages of a run: the opens of their files.
long ftsc_new_messages(const std::string& trace)
{
    long n = 0;
    std::istringstream in(trace);
    std::string line, call, first;
    while (std::getline(in, line)) {
        call_and_first_argument(line, call, first);
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        n += call == "openat" && lower.find(".msg\"") != std::string::npos;
    }
    return n;
}

// A run's output without its clock: the date line and the time taken, on
// either console.
std::string without_clock(const std::string& out)
{
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (!e2e::is_date_line(line) && !line.starts_with("Time taken"))
            kept += line + "\n";
    return kept;
}

TEST(syscall_budget, names_of_ascii_cost_what_they_always_have)
{
    REQUIRE_STRACE();
    // Aliases of ASCII beside the names: the same calls, to the call, on a
    // console that shows stored bytes and on one that decodes fields; no
    // locale is loaded.
    generated_board g(board_options("50", "0.5"));
    for (const char* console : {"raw", "utf8"}) {
        SCOPED_TRACE(console);
        const traced_run plain = trace_run(g.path(), console);
        const traced_run aliased = trace_run(g.path(), console, {"John", "Smith", "/a:Sysop", "/A:Point Five"});
        EXPECT_EQ(without_clock(aliased.out), without_clock(plain.out));
        EXPECT_EQ(parse_trace(aliased.trace).by_kind, parse_trace(plain.trace).by_kind);
        EXPECT_EQ(take_out_converters(aliased.trace, locale_paths).opens, 0) << "a locale loaded";
    }
}

TEST(syscall_budget, a_name_beyond_ascii_costs_the_kludge_reads_of_new_messages)
{
    REQUIRE_STRACE();
    // 25 new messages per area, then 50: a Cyrillic alias beside John Smith
    // reads the kludges of each new *.MSG message that the bytes do not
    // match, and a Cyrillic name those of every new one; Squish and JAM
    // messages bring theirs with their headers. The locale is loaded once.
    // The name's boards hold no JAM base, whose lastread record is the
    // user's own.
    struct {
        const char* what;
        std::vector<std::string> names;
        bool jam;
        bool bytes_match; // John Smith's messages match by their bytes
    } runs[] = {
        {"a Cyrillic alias", {"John", "Smith", "/a:Сисоп"}, true, true},
        {"a Cyrillic name", {"Иван", "Петров"}, false, false},
    };
    long loading = -1;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        const std::vector<std::string> formats =
            run.jam ? std::vector<std::string>{} : std::vector<std::string>{"--jam", "0"};
        generated_board base(board_options("50", "0.5", formats));
        generated_board more_new(board_options("75", "0.34", formats));
        for (const generated_board* g : {&base, &more_new}) {
            SCOPED_TRACE(g == &base ? "25 new messages per area" : "50 new messages per area");
            const traced_run ascii = trace_run(g->path());
            const long fresh = ftsc_new_messages(ascii.trace);
            const long matched = ftsc_matches(ascii.out);
            ASSERT_GT(matched, 0);
            ASSERT_GT(fresh, matched);
            const traced_run t = trace_run(g->path(), "raw", run.names);
            const converter_split split = take_out_converters(t.trace, locale_paths);
            EXPECT_GT(split.opens, 0) << "no locale loaded";
            std::map<std::string, long> want = parse_trace(ascii.trace).by_kind;
            want["pread64"] += run.bytes_match ? fresh - matched : fresh;
            EXPECT_EQ(parse_trace(split.rest).by_kind, want);
            if (loading >= 0) {
                EXPECT_EQ(split.calls, loading) << "the loading is not the same for every run";
            }
            loading = split.calls;
        }
    }
    std::printf("the C.UTF-8 locale: %ld calls, their memory mappings aside\n", loading);
}

TEST(heap_budget, a_name_beyond_ascii_costs_no_allocation_per_message)
{
    ASSERT_FALSE(druvo_path.empty() || mkboard_path.empty()) << "usage: druvo_perf_tests DRUVO MKBOARD COUNTER";
    if (alloc_counter_path.empty())
        GTEST_SKIP() << "no allocation counter in this build (a sanitizer keeps the allocator)";
    generated_board base(board_options("50", "0.5"));
    generated_board more_new(board_options("75", "0.34"));
    const std::vector<std::string> names = {"Иван", "Петров", "/a:Сисоп"};
    EXPECT_EQ(allocations_of_scan(more_new.path(), "raw", names), allocations_of_scan(base.path(), "raw", names))
        << "an allocation per new message";
}

TEST(fast_builders, make_the_same_bytes_as_the_reference_builders)
{
    board::ftsc_message m{"Ann Lee", "John Smith", "Re: hello", "20 Dec 26  09:12:44", 0x0101, "Hello John\r"};
    std::string fast = "left over";
    board::ftsc_message_bytes_into(fast, {m.from, m.to, m.subject, m.date, m.attribute, m.text});
    EXPECT_EQ(fast, board::ftsc_message_bytes(m));

    for (std::size_t count : {0u, 1u, 3u}) {
        board::squish_base base;
        base.messages = {{"Frank Moss", "All", "Weekly news", "News\r", 0},
                         {"Gina Wolf", "John Smith", "Your article", "Thanks\r", 7},
                         {"Hal Berg", "john smith", "Re: Your article", "", 0}};
        base.messages.resize(count);
        base.max_msgs = 100;
        base.skip_msg = 2;
        base.high_water = 1;
        base.base_name = "NEWS";
        board::squish_files want = board::squish_base_bytes(base);
        board::squish_stream s;
        board::squish_stream_start(s);
        for (const board::squish_message& msg : base.messages)
            board::squish_stream_add(s, {msg.from, msg.to, msg.subject, msg.text, msg.uid});
        board::squish_stream_finish(s, base);
        EXPECT_EQ(s.sqd, want.sqd) << count << " messages";
        EXPECT_EQ(s.sqi, want.sqi) << count << " messages";
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc >= 3) {
        druvo_path = argv[1];
        mkboard_path = argv[2];
    }
    if (argc >= 4)
        alloc_counter_path = argv[3];
    return RUN_ALL_TESTS();
}
