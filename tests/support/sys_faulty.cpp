// The faulty twin of sys_posix.cpp, for the tests only. Every call is
// counted by kind and can be made to fail as the system would:
//
//   DRUVO_FAULT=kind:n[:how]   fail the nth call of kind (1 = the first);
//                              how is an errno name (EIO, the default,
//                              ENOSPC, EACCES, ...), "short" for a short
//                              transfer, and ":always" after it keeps
//                              failing every later call of that kind
//   DRUVO_FAULT_COUNTS=file    write "kind count" lines there at exit
//   DRUVO_FAULT_TOUCH=path     create path as an empty file just before the
//                              first lookup of it: another program's file
//                              appearing between a listing and a check
//   DRUVO_FAULT_LOCKED=1       every lock is held by another program
//   DRUVO_FAULT_PATH=path:how  every lookup and open of that exact path
//                              fails with that errno
//   DRUVO_FAULT_NOW=seconds    the wall clock stands at that time
//   DRUVO_FAULT_STEP_NS=n      the monotonic clock moves n ns at each look
//
// The real calls come from sys_posix.cpp compiled under sys_real.
#include "platform/sys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace sys_real {
#include "platform/sys_calls.h"
} // namespace sys_real

namespace {

enum kind { k_open, k_create, k_read, k_write, k_seek, k_close, k_truncate, k_sync, k_stat,
            k_lock, k_list, k_chdir, k_remove, k_link, k_rename, k_stdout, kind_count };
constexpr const char* kind_names[kind_count] = {"open", "create", "read", "write", "seek",
                                                "close", "truncate", "sync", "stat", "lock",
                                                "list", "chdir", "remove", "link", "rename", "stdout"};

struct errno_name {
    const char* name;
    int value;
};
constexpr errno_name errno_names[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                                      {"EINTR", EINTR},   {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE},
                                      {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EBADF", EBADF},
                                      {"ENOENT", ENOENT}, {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL},
                                      {"EOVERFLOW", EOVERFLOW}, {"ELOOP", ELOOP}};

struct fault_plan {
    bool read_env = false;
    long counts[kind_count] = {};
    int target = -1;
    long at = 0;
    int err = EIO;
    bool short_transfer = false;
    bool always = false;
    bool short_done = false; // the call after a short transfer fails outright
    std::string counts_file;
    std::string touch;
    bool locked = false;
    std::string failing_path;
    int failing_path_err = EIO;

    ~fault_plan()
    {
        if (counts_file.empty())
            return;
        std::string out;
        for (int k = 0; k < kind_count; k++)
            out += std::string(kind_names[k]) + " " + std::to_string(counts[k]) + "\n";
        int fd = ::open(counts_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd >= 0) {
            if (::write(fd, out.data(), out.size()) < 0) {
            }
            ::close(fd);
        }
    }
};

fault_plan& plan()
{
    static fault_plan p;
    if (!p.read_env) {
        p.read_env = true;
        if (const char* c = std::getenv("DRUVO_FAULT_COUNTS"))
            p.counts_file = c;
        if (const char* t = std::getenv("DRUVO_FAULT_TOUCH"))
            p.touch = t;
        p.locked = std::getenv("DRUVO_FAULT_LOCKED") != nullptr;
        if (const char* fp = std::getenv("DRUVO_FAULT_PATH")) {
            std::string_view spec = fp;
            std::size_t colon = spec.rfind(':');
            p.failing_path = std::string(spec.substr(0, colon));
            for (const errno_name& e : errno_names)
                if (colon != std::string_view::npos && spec.substr(colon + 1) == e.name)
                    p.failing_path_err = e.value;
        }
        if (const char* f = std::getenv("DRUVO_FAULT")) {
            std::string_view spec = f;
            std::size_t c1 = spec.find(':');
            std::string_view name = spec.substr(0, c1);
            for (int k = 0; k < kind_count; k++)
                if (name == kind_names[k])
                    p.target = k;
            std::string_view rest = c1 == std::string_view::npos ? "" : spec.substr(c1 + 1);
            p.at = std::atol(std::string(rest).c_str());
            std::size_t c2 = rest.find(':');
            while (c2 != std::string_view::npos) {
                rest = rest.substr(c2 + 1);
                c2 = rest.find(':');
                std::string_view word = rest.substr(0, c2);
                if (word == "short")
                    p.short_transfer = true;
                else if (word == "always")
                    p.always = true;
                for (const errno_name& e : errno_names)
                    if (word == e.name)
                        p.err = e.value;
            }
        }
    }
    return p;
}

enum class verdict { pass, fail, cut_short };

// Counts the call and says whether it fails.
verdict next_call(kind k)
{
    fault_plan& p = plan();
    long n = ++p.counts[k];
    if (k != p.target || p.at <= 0)
        return verdict::pass;
    if (n == p.at)
        return p.short_transfer ? verdict::cut_short : verdict::fail;
    if (n > p.at && (p.always || (p.short_transfer && !p.short_done))) {
        p.short_done = true;
        return verdict::fail;
    }
    return verdict::pass;
}

template <typename T>
T failed(T value)
{
    errno = plan().err;
    return value;
}

// A path that is made to fail whenever it is asked for.
bool path_fails(const char* path)
{
    fault_plan& p = plan();
    if (p.failing_path.empty() || p.failing_path != path)
        return false;
    errno = p.failing_path_err;
    return true;
}

void touch_if_planned(const char* path)
{
    fault_plan& p = plan();
    if (!p.touch.empty() && p.touch == path) {
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            ::close(fd);
        p.touch.clear();
    }
}

} // namespace

namespace sys {

int open_read(const char* path)
{
    if (path_fails(path))
        return -1;
    return next_call(k_open) == verdict::pass ? sys_real::open_read(path) : failed(-1);
}

int open_read_write(const char* path)
{
    if (path_fails(path))
        return -1;
    return next_call(k_open) == verdict::pass ? sys_real::open_read_write(path) : failed(-1);
}

int create_exclusive(const char* path)
{
    if (path_fails(path))
        return -1;
    return next_call(k_create) == verdict::pass ? sys_real::create_exclusive(path) : failed(-1);
}

int close(int fd)
{
    // The descriptor is released even when the close reports a failure.
    verdict v = next_call(k_close);
    int r = sys_real::close(fd);
    return v == verdict::pass ? r : failed(-1);
}

long read(int fd, void* buf, std::size_t n)
{
    switch (next_call(k_read)) {
    case verdict::pass: return sys_real::read(fd, buf, n);
    case verdict::cut_short: return sys_real::read(fd, buf, n / 2);
    case verdict::fail: break;
    }
    return plan().short_transfer ? 0 : failed(-1L); // after a short read: the end
}

long read_at(int fd, void* buf, std::size_t n, std::uint64_t offset)
{
    switch (next_call(k_read)) {
    case verdict::pass: return sys_real::read_at(fd, buf, n, offset);
    case verdict::cut_short: return sys_real::read_at(fd, buf, n / 2, offset);
    case verdict::fail: break;
    }
    return plan().short_transfer ? 0 : failed(-1L);
}

long write(int fd, const void* buf, std::size_t n)
{
    switch (next_call(k_write)) {
    case verdict::pass: return sys_real::write(fd, buf, n);
    case verdict::cut_short:
        if (n / 2 > 0)
            return sys_real::write(fd, buf, n / 2);
        break;
    case verdict::fail: break;
    }
    errno = plan().short_transfer ? ENOSPC : plan().err;
    return -1;
}

bool seek(int fd, std::uint64_t offset)
{
    return next_call(k_seek) == verdict::pass ? sys_real::seek(fd, offset) : failed(false);
}

bool truncate(int fd, std::uint64_t length)
{
    return next_call(k_truncate) == verdict::pass ? sys_real::truncate(fd, length) : failed(false);
}

bool sync(int fd)
{
    return next_call(k_sync) == verdict::pass ? sys_real::sync(fd) : failed(false);
}

bool status_of(int fd, file_status& out)
{
    return next_call(k_stat) == verdict::pass ? sys_real::status_of(fd, out) : failed(false);
}

bool status_of_path(const char* path, file_status& out)
{
    touch_if_planned(path);
    if (path_fails(path))
        return false;
    return next_call(k_stat) == verdict::pass ? sys_real::status_of_path(path, out) : failed(false);
}

bool link_exists(const char* path)
{
    touch_if_planned(path);
    if (path_fails(path))
        return false;
    return next_call(k_stat) == verdict::pass ? sys_real::link_exists(path) : failed(false);
}

bool remove(const char* path)
{
    return next_call(k_remove) == verdict::pass ? sys_real::remove(path) : failed(false);
}

bool link(const char* from, const char* to)
{
    return next_call(k_link) == verdict::pass ? sys_real::link(from, to) : failed(false);
}

bool rename(const char* from, const char* to)
{
    return next_call(k_rename) == verdict::pass ? sys_real::rename(from, to) : failed(false);
}

bool sync_dir(const char* path)
{
    return next_call(k_sync) == verdict::pass ? sys_real::sync_dir(path) : failed(false);
}

bool try_lock_first_byte(int fd)
{
    if (next_call(k_lock) != verdict::pass)
        return failed(false);
    if (plan().locked) {
        errno = EAGAIN;
        return false;
    }
    return sys_real::try_lock_first_byte(fd);
}

void* open_dir(const char* path)
{
    return next_call(k_list) == verdict::pass ? sys_real::open_dir(path) : failed(nullptr);
}

int read_dir(void* dir, std::string& name, entry_type& type)
{
    return sys_real::read_dir(dir, name, type);
}

bool status_in_dir(void* dir, const char* name, file_status& out)
{
    return next_call(k_stat) == verdict::pass ? sys_real::status_in_dir(dir, name, out) : failed(false);
}

void close_dir(void* dir)
{
    sys_real::close_dir(dir);
}

bool change_dir(const char* path)
{
    return next_call(k_chdir) == verdict::pass ? sys_real::change_dir(path) : failed(false);
}

bool current_dir(std::string& out)
{
    return next_call(k_chdir) == verdict::pass ? sys_real::current_dir(out) : failed(false);
}

bool canonical_path(const char* path, std::string& out)
{
    return next_call(k_stat) == verdict::pass ? sys_real::canonical_path(path, out) : failed(false);
}

std::int64_t monotonic_ns()
{
    static std::int64_t looks = 0;
    if (const char* step = std::getenv("DRUVO_FAULT_STEP_NS"))
        return looks++ * std::atoll(step);
    return sys_real::monotonic_ns();
}

std::time_t wall_clock()
{
    if (const char* now = std::getenv("DRUVO_FAULT_NOW"))
        return static_cast<std::time_t>(std::atoll(now));
    return sys_real::wall_clock();
}

bool local_time(std::time_t t, std::tm& out)
{
    return sys_real::local_time(t, out);
}

void sleep_ms(int ms)
{
    sys_real::sleep_ms(ms);
}

const char* environment(const char* name)
{
    return sys_real::environment(name);
}

long write_stdout(const void* buf, std::size_t n)
{
    switch (next_call(k_stdout)) {
    case verdict::pass: return sys_real::write_stdout(buf, n);
    case verdict::cut_short:
        if (n / 2 > 0)
            return sys_real::write_stdout(buf, n / 2);
        break;
    case verdict::fail: break;
    }
    errno = plan().short_transfer ? ENOSPC : plan().err;
    return -1;
}

bool stdout_is_terminal()
{
    return sys_real::stdout_is_terminal();
}

std::string locale_codeset()
{
    return sys_real::locale_codeset();
}

} // namespace sys
