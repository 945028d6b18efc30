// The bounded runs of DRUVO for the hostile boards.
#include "bounded_run.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "e2e.h"

namespace hostile {

bounded_output run_bounded(const std::string& dir, const std::vector<std::string>& args, bounds b)
{
    return run_bounded_program(e2e::druvo_binary(), dir, args, b);
}

bounded_output run_bounded_program(const std::string& program, const std::string& dir,
                                   const std::vector<std::string>& args, bounds b)
{
    std::vector<std::string> env = {"DRUVO_DRIVE_C=" + dir};
    support::run_limits limits{b.seconds, b.memory_mb};
    if (sanitized) {
        // The sanitizer reserves terabytes of address space, so its own
        // check of the resident size stands in for the limit.
        const char* old = std::getenv("ASAN_OPTIONS");
        env.push_back("ASAN_OPTIONS=" + std::string(old != nullptr ? old : "") + ":hard_rss_limit_mb=" +
                      std::to_string(b.memory_mb));
        limits.memory_mb = 0;
    }
    support::run_result r = support::run_program(program, args, dir, env, limits);
    bounded_output o;
    o.out = e2e::marked(r.err.empty() ? r.out : r.out + "<stderr>" + r.err);
    o.code = r.code;
    o.peak_rss_mb = r.peak_rss_mb;
    return o;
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
