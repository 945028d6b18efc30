// What every fuzz target shares: a private directory of the process that
// the readers find their files in (the current directory), the console
// caught in a memory file, and checks that an input left no file open.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/dir.h"
#include "report/report.h"

namespace fuzz {

[[noreturn]] inline void fail(const std::string& why)
{
    std::fprintf(stderr, "druvo fuzz check failed: %s\n", why.c_str());
    std::abort();
}

inline void expect(bool ok, const std::string& why)
{
    if (!ok)
        fail(why);
}

struct process_state {
    std::string dir;
    std::vector<int> open_fds; // as the input began
};

inline process_state& state()
{
    static process_state s;
    return s;
}

inline std::vector<int> open_fds()
{
    std::vector<int> fds;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec))
        fds.push_back(std::atoi(e.path().filename().c_str()));
    std::sort(fds.begin(), fds.end());
    return fds;
}

// Once per process: the directory (under DRUVO_FUZZ_TMP, /dev/shm or /tmp)
// becomes the current directory, and standard output a memory file.
inline void init()
{
    process_state& s = state();
    if (!s.dir.empty())
        return;
    const char* base = std::getenv("DRUVO_FUZZ_TMP");
    std::string root = base != nullptr && *base != '\0' ? base : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = root + "/druvo-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr || ::chdir(tmpl.c_str()) != 0)
        fail("no temporary directory under " + root);
    s.dir = tmpl;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(state().dir, ec);
    });
    int out = ::memfd_create("druvo-stdout", MFD_CLOEXEC);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
        fail("no memory file for standard output");
    ::close(out);
}

// What one input's run owns: its console and what it learns of the disk.
struct input_run {
    platform::console console;
    platform::disk disk;
    report::run_context context{console, disk};
};

// Empties the directory; the input begins, with a run that has learned
// nothing of it yet.
inline void clear_dir(input_run& run)
{
    state().open_fds = open_fds();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(state().dir, ec))
        std::filesystem::remove_all(e.path(), ec);
    if (!platform::init_current_dir(run.disk))
        fail("no current directory");
}

inline void put_file(const std::string& name, std::string_view bytes)
{
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot create " + name);
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            fail("cannot write " + name);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline void put_optional(const std::string& name, const std::optional<std::string_view>& bytes)
{
    if (bytes)
        put_file(name, *bytes);
}

// A file as it stands, or nothing when there is none. A file larger than
// any input could make is itself a finding.
inline std::optional<std::string> get_file(const std::string& name, std::uint64_t limit = 64u << 20)
{
    struct stat st;
    if (::stat(name.c_str(), &st) != 0)
        return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        fail(name + " grew to " + std::to_string(st.st_size) + " bytes");
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + name);
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    return out;
}

// The console of one input: begin, run the reader, then take what it printed.
inline void console_begin(input_run& run)
{
    if (::ftruncate(STDOUT_FILENO, 0) != 0 || ::lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
        fail("cannot reset standard output");
    platform::console_init(run.console);
}

inline std::string console_end(input_run& run)
{
    platform::console_flush(run.console);
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0)
        fail("cannot size standard output");
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(STDOUT_FILENO, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
        fail("cannot read standard output back");
    return out;
}

// Every file that the input opened is closed again.
inline void expect_no_open_file()
{
    if (open_fds() != state().open_fds)
        fail("a file was left open");
}

inline std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// The summary a writer's target stores: the report's text from the input
// (at most 15,000 bytes, its NULs made blanks), the text as it is stored
// with its trailer, and the header fields of John Smith's run at a fixed
// time. The header views the user's name held here, so it stays in place.
struct summary_input {
    report::summary_report report;
    std::string stored_text;
    report::user_name user;
    report::summary_header header;

    summary_input() = default;
    summary_input(const summary_input&) = delete;
    summary_input& operator=(const summary_input&) = delete;
};

inline void prepare_summary(summary_input& in, const std::optional<std::string_view>& text)
{
    in.report.text.assign(text ? text->substr(0, 15000) : report::report_header);
    std::replace(in.report.text.begin(), in.report.text.end(), '\0', ' ');
    in.stored_text = in.report.text + std::string(report::report_trailer);
    in.user = report::make_user_name("john", "smith");
    std::tm start{};
    start.tm_year = 124;
    start.tm_mon = 11;
    start.tm_mday = 21;
    start.tm_hour = 11;
    in.header = report::make_summary_header(in.user, "21 Dec 24  11:00:00", start);
}

} // namespace fuzz
