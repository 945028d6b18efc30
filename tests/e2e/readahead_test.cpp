// The reads ahead change nothing but the time. Each board is made twice and
// run under the faulty twin once with DRUVO_READAHEAD=0 and once with the
// reads ahead on (put out of the page cache first, so that they hint it): the output, the exit code, the twin's calls in their
// order with every change they made, their counts, and every file of the
// board afterwards must be the same. A writer's changes recorded alike show
// the threads gone before it ran (a close of the net base by another thread
// would have released its lock). Not timed: the gain is the benchmark's.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "board.h"
#include "crash_model.h"
#include "e2e.h"
#include "jam_board.h"
#include "net_areas.h"

namespace {

using e2e::board_dir;

const std::string off = "DRUVO_READAHEAD=0";
const std::string now = "DRUVO_FAULT_NOW=1766400000";

// A board of every kind of area: FTSC areas with lastread in either case or
// none, Squish and JAM bases with new messages to the user, names in
// AREAS.BBS in another case than on disk, a native path, missing areas, and
// more areas than the reads ahead reach at once.
void make_mixed_board(const board_dir& b)
{
    std::string areas = "; the board\r\n";
    for (int a = 0; a < 24; a++) {
        const std::string name = "area" + std::to_string(a);
        const std::string dir = b / ("msg/" + name);
        switch (a % 4) {
        case 0:
            board::make_dirs(dir);
            for (int m = 1; m <= 6; m++)
                board::write_ftsc_message(dir, m, {"Sysop", m % 2 == 0 ? "John Smith" : "All", "Topic " + name});
            board::write_file(dir + (a % 8 == 0 ? "/LASTREAD" : "/lastread"), board::ftsc_lastread_bytes(2));
            areas += "C:\\MSG\\" + name + " " + name + "\r\n";
            break;
        case 1:
            board::write_squish_base(b / ("msg/" + name), board::five_messages());
            board::write_file(b / ("msg/" + name + ".sql"), board::squish_lastread_bytes(1));
            areas += "$C:\\MSG\\" + name + " " + name + "\r\n";
            break;
        case 2: {
            board::jam_base base = board::five_jam_messages();
            base.lastread = {board::jam_lastread_for("john smith", 2)};
            board::write_jam_base(b / ("msg/" + name), base);
            areas += "!" + b / ("msg/" + name) + " " + name + "\r\n";
            break;
        }
        case 3: areas += "C:\\MSG\\GONE" + std::to_string(a) + " gone\r\n"; break;
        }
    }
    board::make_dirs(b / "msg/nolast");
    board::write_ftsc_message(b / "msg/nolast", 1, {"Sysop", "John Smith", "No lastread"});
    areas += "C:\\MSG\\NOLAST nolast\r\n";
    board::write_file(b / "AREAS.BBS", areas);
    board::write_file(b / "toss.log", "area5\r\narea4\r\narea10\r\n");
}

// The board's top as <board>, so that two boards compare (the native area
// line names it, and its "Scanning" line in upper case).
std::string without_top(std::string text, const std::string& top)
{
    for (const std::string& t : {e2e::resolved(top), top, e2e::upper(e2e::resolved(top)), e2e::upper(top)}) {
        for (std::size_t at = text.find(t); at != std::string::npos; at = text.find(t, at))
            text.replace(at, t.size(), "<board>");
    }
    return text;
}

// One record with the board's paths and the files' keys made the same for
// every board: each device and inode by the order it first appears, and the
// run's stamp in the FTSC writer's work file as <stamp>.
std::string normalized_record(const std::string& record, const std::string& top)
{
    static const std::regex stamp("\\.druvo-[0-9a-f]{16}\\.tmp");
    std::string text = std::regex_replace(without_top(record, top), stamp, ".druvo-<stamp>.tmp");
    static const std::regex key("\t[0-9]+:[0-9]+(\t|\n)");
    std::map<std::string, int> keys;
    std::string out;
    std::smatch m;
    while (std::regex_search(text, m, key)) {
        const std::string k = m.str().substr(1, m.str().size() - 2);
        const int id = keys.emplace(k, static_cast<int>(keys.size()) + 1).first->second;
        out += m.prefix().str() + "\tfile" + std::to_string(id) + m[1].str();
        text = m.suffix().str();
    }
    return out + text;
}

// Every file below dir out of the page cache (written to disk first: a
// page not yet written stays), so that the reads ahead find the board cold
// and hint it, as on the first run of the day.
void drop_files(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name, path = dir + "/" + name;
        if (name == "." || name == "..")
            continue;
        if (e->d_type == DT_DIR) {
            drop_files(path);
            continue;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    ::closedir(d);
}

void evict(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    drop_files(dir);
}

// What one run under the twin shows.
struct seen {
    std::string out;
    int code = -1;
    std::string record;
    std::string counts;
    std::string tree;
};

seen run_twin(const board_dir& b, const std::vector<std::string>& args, std::vector<std::string> env,
             bool cold = false)
{
    support::temp_dir scratch;
    env.push_back("DRUVO_RECORD=" + scratch / "record");
    env.push_back("DRUVO_FAULT_COUNTS=" + scratch / "counts");
    if (cold)
        evict(b.path());
    e2e::run_output r = b.run(args, env, e2e::faulty_binary());
    seen s{without_top(r.out, b.path()), r.code, "", board::read_file(scratch / "counts"), ""};
    if (board::file_exists(scratch / "record"))
        s.record = normalized_record(board::read_file(scratch / "record"), b.path());
    s.tree = without_top(crash::fingerprint(crash::read_tree(b.path())), b.path());
    return s;
}

void expect_same(const seen& without, const seen& with)
{
    EXPECT_EQ(without.out, with.out);
    EXPECT_EQ(without.code, with.code);
    EXPECT_EQ(without.record, with.record) << "the calls and their changes";
    EXPECT_EQ(without.counts, with.counts);
    EXPECT_EQ(without.tree, with.tree) << "the files afterwards";
}

struct same_case {
    const char* what;
    std::function<void(const board_dir&)> make;
    std::vector<std::string> args;
    std::vector<std::string> env;
};

std::function<void(const board_dir&)> with_net(const support::net_state& net)
{
    return [net](const board_dir& b) {
        support::make_echo_area(b);
        const std::string echo_line = board::read_file(b / "AREAS.BBS").substr(std::string("first\n").size());
        make_mixed_board(b);
        board::write_file(b / "AREAS.BBS", board::read_file(b / "AREAS.BBS") + echo_line);
        net.make_net(b);
    };
}

std::vector<std::string> net_args(const support::net_state& net)
{
    return {"John", "Smith", net.net_switch};
}

TEST(Readahead, ChangesNothingButTheTime)
{
    const std::vector<same_case> cases = {
        {"every kind of area", make_mixed_board, {"John", "Smith"}, {}},
        {"a toss log", make_mixed_board, {"John", "Smith", "/f:toss.log"}, {}},
        {"a user with no mail", make_mixed_board, {"Ann", "Lee"}, {}},
        {"a read of the area list fails", make_mixed_board, {"John", "Smith"}, {"DRUVO_FAULT=read:4"}},
        {"a listing fails", make_mixed_board, {"John", "Smith"}, {"DRUVO_FAULT=readdir:5:always"}},
        {"a JAM scan's read fails", make_mixed_board, {"John", "Smith"}, {"DRUVO_FAULT=read:9"}},
        {"the console fails", make_mixed_board, {"John", "Smith"}, {"DRUVO_FAULT=stdout:1"}},
        {"an FTSC summary", with_net(support::ftsc_net()), net_args(support::ftsc_net()), {}},
        {"a new Squish base", with_net(support::squish_new_base()), net_args(support::squish_new_base()), {}},
        {"a Squish trim", with_net(support::squish_trim()), net_args(support::squish_trim()), {}},
        {"a JAM append", with_net(support::jam_append()), net_args(support::jam_append()), {}},
        {"a new JAM base", with_net(support::jam_new_base()), net_args(support::jam_new_base()), {}},
        {"a fatal write", with_net(support::jam_append()), net_args(support::jam_append()), {"DRUVO_FAULT=write:2"}},
        {"a locked net base", with_net(support::squish_append()), net_args(support::squish_append()),
         {"DRUVO_FAULT_LOCKED=1", "DRUVO_FAULT_STEP_NS=1000000"}},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.what);
        board_dir without, with;
        c.make(without);
        c.make(with);
        std::vector<std::string> env_off = c.env, env_on = c.env;
        env_off.push_back(off);
        env_off.push_back(now);
        env_on.push_back(now);
        expect_same(run_twin(without, c.args, env_off, true), run_twin(with, c.args, env_on, true));
    }
}

TEST(Readahead, ThreadsThatCannotStartChangeNothing)
{
    board_dir without, with;
    with_net(support::jam_append())(without);
    with_net(support::jam_append())(with);
    const std::vector<std::string> args = net_args(support::jam_append());
    expect_same(run_twin(without, args, {off, now}), run_twin(with, args, {"DRUVO_FAULT_NO_THREADS=1", now}));
}

// Calls of every kind failed in turn, a writer's among them: each run ends
// as it does without the reads ahead.
TEST(Readahead, TheFaultLoopSeesTheSameRuns)
{
    const support::net_state net = support::squish_append();
    board_dir counted;
    with_net(net)(counted);
    std::map<std::string, long> calls = counted.count_calls(net_args(net), {off, now});
    long all = 0;
    for (const auto& [kind, n] : calls)
        all += n;
    ASSERT_GT(all, 40);
    for (long n = 1; n <= all; n += all / 40) {
        SCOPED_TRACE("call " + std::to_string(n));
        const std::string fault = "DRUVO_FAULT=any:" + std::to_string(n);
        board_dir without, with;
        with_net(net)(without);
        with_net(net)(with);
        expect_same(run_twin(without, net_args(net), {fault, off, now}),
                    run_twin(with, net_args(net), {fault, now}));
    }
}

} // namespace
