// druvo-floor: the benchmark's floor. With --plan it writes down what a scan
// of a board needs, in the scan's order, as the cost model counts it: each
// directory listed, each file's bytes read. Given such a plan it reads
// exactly those bytes, one read at a time (each file opened, read and
// closed, each listing read to its end), or with --in-flight N from N
// threads at once, and prints what it read. Not a test: the benchmark times
// it beside DRUVO, warm and with the page cache dropped.
//
//   druvo-floor --plan DIR [--user FIRST LAST] > PLAN
//   druvo-floor PLAN [--in-flight N]
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cost_model.h"

namespace {

// A plan's lines: "L\tpath" for a listing, "R\toffset\tlength\tpath" for a read.
void write_plan(const std::string& dir, const std::string& user)
{
    std::vector<board::planned_read> plan;
    board::minimum_scan_cost(dir, user, &plan);
    for (const board::planned_read& p : plan) {
        if (p.listing)
            std::printf("L\t%s\n", p.path.c_str());
        else
            std::printf("R\t%" PRIu64 "\t%" PRIu64 "\t%s\n", p.offset, p.length, p.path.c_str());
    }
}

std::vector<board::planned_read> read_plan(const std::string& file)
{
    std::vector<board::planned_read> plan;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        board::planned_read p;
        std::istringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '\t');
        p.listing = kind == "L";
        if (!p.listing)
            fields >> p.offset >> p.length, fields.get();
        std::getline(fields, p.path);
        plan.push_back(p);
    }
    return plan;
}

struct tally {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

void list(const std::string& dir, tally& t)
{
    if (DIR* d = ::opendir(dir.c_str())) {
        while (::readdir(d) != nullptr)
            t.entries++;
        ::closedir(d);
    }
}

void read_step(int fd, const board::planned_read& p, std::vector<char>& buf, tally& t)
{
    if (buf.size() < p.length)
        buf.resize(p.length);
    ssize_t n = ::pread(fd, buf.data(), p.length, static_cast<off_t>(p.offset));
    if (n > 0)
        t.bytes += static_cast<std::uint64_t>(n);
}

// One step after another; a file read several times in a row stays open.
tally replay_serial(const std::vector<board::planned_read>& plan)
{
    tally t;
    std::vector<char> buf;
    std::string open_path;
    int fd = -1;
    for (const board::planned_read& p : plan) {
        if (p.listing || p.path != open_path) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            open_path.clear();
        }
        if (p.listing) {
            list(p.path, t);
            continue;
        }
        if (fd < 0) {
            fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
            open_path = p.path;
        }
        if (fd >= 0)
            read_step(fd, p, buf, t);
    }
    if (fd >= 0)
        ::close(fd);
    return t;
}

// N threads take the steps in order, each on its own.
tally replay_in_flight(const std::vector<board::planned_read>& plan, int threads)
{
    std::atomic<std::size_t> next{0};
    std::vector<tally> tallies(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; i++)
        pool.emplace_back([&, i] {
            std::vector<char> buf;
            for (std::size_t k; (k = next++) < plan.size();) {
                const board::planned_read& p = plan[k];
                if (p.listing) {
                    list(p.path, tallies[static_cast<std::size_t>(i)]);
                    continue;
                }
                int fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    read_step(fd, p, buf, tallies[static_cast<std::size_t>(i)]);
                    ::close(fd);
                }
            }
        });
    tally t;
    for (std::size_t i = 0; i < pool.size(); i++) {
        pool[i].join();
        t.bytes += tallies[i].bytes;
        t.entries += tallies[i].entries;
    }
    return t;
}

void usage()
{
    std::fputs("usage: druvo-floor --plan DIR [--user FIRST LAST] > PLAN\n"
               "       druvo-floor PLAN [--in-flight N]\n",
               stderr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string_view(argv[1]) == "--plan") {
        std::string user = "John Smith";
        if (argc == 6 && std::string_view(argv[3]) == "--user")
            user = std::string(argv[4]) + " " + argv[5];
        else if (argc != 3) {
            usage();
            return 2;
        }
        write_plan(argv[2], user);
        return 0;
    }
    int in_flight = 1;
    if (argc == 4 && std::string_view(argv[2]) == "--in-flight")
        in_flight = std::atoi(argv[3]);
    else if (argc != 2) {
        usage();
        return 2;
    }
    const std::vector<board::planned_read> plan = read_plan(argv[1]);
    const tally t = in_flight > 1 ? replay_in_flight(plan, in_flight) : replay_serial(plan);
    std::printf("steps %zu\nbytes_read %" PRIu64 "\nlisted_entries %" PRIu64 "\n", plan.size(), t.bytes, t.entries);
    return 0;
}
