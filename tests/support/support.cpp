// Temporary directories and child processes for the tests.
#include "support.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dir.h"

namespace support {

temp_dir::temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in this string itself, so path can
    // be taken only after the call.
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/druvo-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

temp_dir::~temp_dir()
{
    // The error code overload does not throw on a failed removal, which in a destructor would end
    // the test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Reads to the end of the file; a read error also ends the loop and returns what came so far.
static std::string drain(int fd)
{
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::vector<std::string>& env, run_limits limits)
{
    // Standard error goes to a file, so that neither pipe can fill and stall.
    int out_pipe[2];
    if (::pipe(out_pipe) != 0)
        throw std::runtime_error("pipe failed");
    // The name is removed at once, and the open descriptor alone keeps the file alive until its
    // last user closes it.
    char err_name[] = "/tmp/druvo-stderr-XXXXXX";
    int err_fd = ::mkstemp(err_name);
    if (err_fd < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(err_name);

    std::vector<std::string> envs = env;
    envs.push_back("PATH=/usr/bin:/bin");
    bool has_tz = false;
    for (const std::string& e : env)
        has_tz = has_tz || e.rfind("TZ=", 0) == 0;
    if (!has_tz)
        envs.push_back("TZ=UTC");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Taken only once envs is complete, since a later push_back could move the strings and leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_fd, 2);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        if (limits.memory_mb > 0) {
            // Shifting by 20 turns megabytes into bytes, so 64 becomes 67108864. Set in the child,
            // it leaves the test process unbounded.
            rlimit limit{static_cast<rlim_t>(limits.memory_mb) << 20, static_cast<rlim_t>(limits.memory_mb) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.seconds > 0)
            ::alarm(static_cast<unsigned>(limits.seconds)); // survives the exec: a hang is killed
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    run_result r;
    // Ends only when every write end is closed, which is why the parent closed its own first.
    // Reading before the wait keeps a child with much output from blocking on a full pipe.
    r.out = drain(out_pipe[0]);
    ::close(out_pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // A run ended by the alarm gives 128 + 14 = 142; a failed chdir or exec gives 127.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_rss_mb = usage.ru_maxrss / 1024;
    ::lseek(err_fd, 0, SEEK_SET);
    // The child shares this file's offset and left it after its output, hence the rewind before
    // reading.
    r.err = drain(err_fd);
    ::close(err_fd);
    return r;
}

scoped_cwd::scoped_cwd(const std::string& dir)
{
    // Saved before the change, while disk is filled after it, so that it describes dir.
    old = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    platform::init_current_dir(disk);
}

scoped_cwd::~scoped_cwd()
{
    std::error_code ec;
    std::filesystem::current_path(old, ec);
}

} // namespace support
