// The bounded runs of DRUVO for the hostile boards.
#include "bounded_run.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e.h"

namespace hostile {

namespace {

std::string drain(int fd)
{
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

void replace_date_line(std::string& out)
{
    const std::string b = e2e::banner();
    if (out.compare(0, b.size(), b) != 0)
        return;
    std::size_t end = out.find('\n', b.size());
    if (end != std::string::npos && e2e::is_date_line(out.substr(b.size(), end - b.size())))
        out.replace(b.size(), end - b.size(), "<date>");
}

} // namespace

bounded_output run_bounded(const std::string& dir, const std::vector<std::string>& args, bounds b)
{
    int out_pipe[2];
    if (::pipe(out_pipe) != 0)
        throw std::runtime_error("pipe failed");
    char err_name[] = "/tmp/druvo-stderr-XXXXXX";
    int err_fd = ::mkstemp(err_name);
    if (err_fd < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(err_name);

    const std::string program = e2e::druvo_binary();
    std::vector<std::string> envs = {"DRUVO_DRIVE_C=" + dir, "PATH=/usr/bin:/bin", "TZ=UTC"};
    if (sanitized) {
        // The sanitizer reserves terabytes of address space, so its own
        // check of the resident size stands in for the limit.
        const char* old = std::getenv("ASAN_OPTIONS");
        envs.push_back("ASAN_OPTIONS=" + std::string(old != nullptr ? old : "") + ":hard_rss_limit_mb=" +
                       std::to_string(b.memory_mb));
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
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
        if (!sanitized) {
            rlimit limit{static_cast<rlim_t>(b.memory_mb) << 20, static_cast<rlim_t>(b.memory_mb) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::alarm(static_cast<unsigned>(b.seconds)); // survives the exec: a hang is killed
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    bounded_output r;
    r.out = drain(out_pipe[0]);
    ::close(out_pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_rss_mb = usage.ru_maxrss / 1024;
    ::lseek(err_fd, 0, SEEK_SET);
    std::string err = drain(err_fd);
    ::close(err_fd);
    if (!err.empty())
        r.out += "<stderr>" + err;
    replace_date_line(r.out);
    return r;
}

void write_sparse(const std::string& path, const std::string& head, unsigned long long size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
        ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot write " + path);
    ::close(fd);
}

} // namespace hostile
