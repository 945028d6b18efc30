// The faulty twin of sys_posix.cpp, for the tests only. Every call is
// counted by kind and can be made to fail as the system would:
//
//   DRUVO_FAULT=kind:n[:how]   fail the nth call of kind (1 = the first);
//                              how is an errno name (EIO, the default,
//                              ENOSPC, EACCES, ...), "short" for a short
//                              transfer, and ":always" after it keeps
//                              failing every later call of that kind;
//                              "kill" sends the run SIGKILL just before
//                              that call, and the kind "any" counts the
//                              calls of every kind together
//   DRUVO_RECORD=file          append a line of tab-separated fields to file
//                              for every counted call
//                              ("call kind") and for every change that a
//                              call made on disk, each file keyed by its
//                              device and inode ("dev:ino"), every path
//                              absolute with its directory resolved:
//                                create|open key path   (open: read-write)
//                                write key offset hex-bytes
//                                truncate key length
//                                sync key
//                                syncdir path
//                                link|rename from to
//                                remove path
//                              A call that changes the disk must record it.
//   DRUVO_FAULT_COUNTS=file    write "kind count" lines there at exit
//   DRUVO_FAULT_TOUCH=path     create path as an empty file just before the
//                              first lookup of it: another program's file
//                              appearing between a listing and a check
//   DRUVO_FAULT_LOCKED=1       every lock is held by another program;
//                              "others": but those of the files that the
//                              run made itself
//   DRUVO_FAULT_PATH=path:how  every lookup, open, listing and change of
//                              directory into that exact path
//                              fails with that errno
//   DRUVO_FAULT_NOW=seconds    the wall clock stands at that time
//   DRUVO_FAULT_STEP_NS=n      the monotonic clock moves n ns at each look,
//                              and a pause moves it on by its length
//                              without taking any real time
//   DRUVO_FAULT_NO_THREADS=1   no thread can be started (uncounted)
//
// Only the main thread's calls are the run's: a call made from any other
// thread (the read-ahead's, which only hints) goes straight to the real
// call, never counted, failed, touched or recorded, so that the run's calls
// and their order are the same with the read-ahead on and off. Starting and
// joining a thread are never counted either.
// The real calls come from sys_posix.cpp compiled under sys_real.
#include "platform/sys.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace sys_real {
#include "platform/sys_calls.h"
} // namespace sys_real

namespace {

enum kind { k_open, k_create, k_read, k_write, k_seek, k_close, k_truncate, k_sync, k_stat,
            k_lock, k_list, k_read_dir, k_chdir, k_remove, k_link, k_rename, k_stdout, k_converter,
            k_locale, k_hint, kind_count };
constexpr int k_any = kind_count; // a target only: the calls of every kind
constexpr const char* kind_names[kind_count] = {"open", "create", "read", "write", "seek",
                                                "close", "truncate", "sync", "stat", "lock",
                                                "list", "readdir", "chdir", "remove", "link", "rename",
                                                "stdout", "converter", "locale", "hint"};

struct errno_name {
    const char* name;
    int value;
};
constexpr errno_name errno_names[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                                      {"EINTR", EINTR},   {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE},
                                      {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EBADF", EBADF},
                                      {"ENOENT", ENOENT}, {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL},
                                      {"EOVERFLOW", EOVERFLOW}, {"ELOOP", ELOOP}, {"EPERM", EPERM},
                                      {"EEXIST", EEXIST}};

struct fault_plan {
    bool read_env = false;
    long counts[kind_count] = {};
    long all_calls = 0;
    int target = -1;
    long at = 0;
    int err = EIO;
    bool short_transfer = false;
    bool always = false;
    bool kill = false;
    std::string record_file;
    int record_fd = -1;
    bool short_done = false; // the call after a short transfer fails outright
    std::string counts_file;
    std::string touch;
    bool locked = false;
    bool locked_others = false;
    std::set<int> made_fds; // descriptors of files that the run made, while open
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
        if (const char* r = std::getenv("DRUVO_RECORD"))
            p.record_file = r;
        if (const char* locked = std::getenv("DRUVO_FAULT_LOCKED")) {
            p.locked = true;
            p.locked_others = std::string_view(locked) == "others";
        }
        if (const char* fp = std::getenv("DRUVO_FAULT_PATH")) {
            std::string_view setting = fp;
            std::size_t colon = setting.rfind(':');
            p.failing_path = std::string(setting.substr(0, colon));
            for (const errno_name& e : errno_names)
                if (colon != std::string_view::npos && setting.substr(colon + 1) == e.name)
                    p.failing_path_err = e.value;
        }
        if (const char* f = std::getenv("DRUVO_FAULT")) {
            std::string_view setting = f;
            std::size_t c1 = setting.find(':');
            std::string_view name = setting.substr(0, c1);
            for (int k = 0; k < kind_count; k++)
                if (name == kind_names[k])
                    p.target = k;
            if (name == "any")
                p.target = k_any;
            std::string_view rest = c1 == std::string_view::npos ? "" : setting.substr(c1 + 1);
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
                else if (word == "kill")
                    p.kill = true;
                for (const errno_name& e : errno_names)
                    if (word == e.name)
                        p.err = e.value;
            }
        }
    }
    return p;
}

// One line of the record, written at once; the record's own calls are
// neither counted nor recorded.
void record(const std::string& line)
{
    fault_plan& p = plan();
    if (p.record_file.empty())
        return;
    if (p.record_fd < 0)
        p.record_fd = ::open(p.record_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    std::string out = line + "\n";
    if (p.record_fd < 0 || ::write(p.record_fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
        ::abort(); // a record with a hole in it would prove nothing
}

bool recording()
{
    return !plan().record_file.empty();
}

std::string key_of(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return "?";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The path with its directory resolved, as it names the entry itself.
std::string absolute(const char* path)
{
    std::string p = path;
    std::size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    char buf[PATH_MAX];
    if (::realpath(dir.c_str(), buf) == nullptr)
        return p;
    std::string out = buf;
    return (out == "/" ? out : out + "/") + name;
}

std::string hex(const void* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; i++) {
        auto b = static_cast<const unsigned char*>(bytes)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A write, recorded with the offset it went to.
long recorded_write(int fd, const void* buf, std::size_t n)
{
    off_t at = recording() ? ::lseek(fd, 0, SEEK_CUR) : 0;
    long r = sys_real::write(fd, buf, n);
    if (r > 0 && recording())
        record("write\t" + key_of(fd) + "\t" + std::to_string(at) + "\t" + hex(buf, static_cast<std::size_t>(r)));
    return r;
}

enum class verdict { pass, fail, cut_short };

// Whether the caller is a thread other than the main one, whose calls the
// twin leaves alone.
bool off_main()
{
    return ::gettid() != ::getpid();
}

// Counts the call and says whether it fails.
verdict next_call(kind k)
{
    fault_plan& p = plan();
    long of_kind = ++p.counts[k];
    long of_all = ++p.all_calls;
    if (recording())
        record(std::string("call\t") + kind_names[k]);
    long n = p.target == k_any ? of_all : k == p.target ? of_kind : 0;
    if (p.at <= 0 || n < p.at)
        return verdict::pass;
    if (n == p.at) {
        if (p.kill)
            ::kill(::getpid(), SIGKILL);
        return p.short_transfer ? verdict::cut_short : verdict::fail;
    }
    if (!p.kill && (p.always || (p.short_transfer && !p.short_done))) {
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
    if (off_main())
        return sys_real::open_read(path);
    if (path_fails(path))
        return -1;
    return next_call(k_open) == verdict::pass ? sys_real::open_read(path) : failed(-1);
}

int open_read_write(const char* path)
{
    if (off_main())
        return sys_real::open_read_write(path);
    if (path_fails(path))
        return -1;
    if (next_call(k_open) != verdict::pass)
        return failed(-1);
    int fd = sys_real::open_read_write(path);
    if (fd >= 0 && recording())
        record("open\t" + key_of(fd) + "\t" + absolute(path));
    return fd;
}

int create_exclusive(const char* path)
{
    if (off_main())
        return sys_real::create_exclusive(path);
    if (path_fails(path))
        return -1;
    if (next_call(k_create) != verdict::pass)
        return failed(-1);
    int fd = sys_real::create_exclusive(path);
    if (fd >= 0)
        plan().made_fds.insert(fd);
    if (fd >= 0 && recording())
        record("create\t" + key_of(fd) + "\t" + absolute(path));
    return fd;
}

int close(int fd)
{
    if (off_main())
        return sys_real::close(fd);
    // The descriptor is released even when the close reports a failure.
    plan().made_fds.erase(fd);
    verdict v = next_call(k_close);
    int r = sys_real::close(fd);
    return v == verdict::pass ? r : failed(-1);
}

long read(int fd, void* buf, std::size_t n)
{
    if (off_main())
        return sys_real::read(fd, buf, n);
    switch (next_call(k_read)) {
    case verdict::pass: return sys_real::read(fd, buf, n);
    case verdict::cut_short: return sys_real::read(fd, buf, n / 2);
    case verdict::fail: break;
    }
    return plan().short_transfer ? 0 : failed(-1L); // after a short read: the end
}

long read_at(int fd, void* buf, std::size_t n, std::uint64_t offset)
{
    if (off_main())
        return sys_real::read_at(fd, buf, n, offset);
    switch (next_call(k_read)) {
    case verdict::pass: return sys_real::read_at(fd, buf, n, offset);
    case verdict::cut_short: return sys_real::read_at(fd, buf, n / 2, offset);
    case verdict::fail: break;
    }
    return plan().short_transfer ? 0 : failed(-1L);
}

long write(int fd, const void* buf, std::size_t n)
{
    if (off_main())
        return sys_real::write(fd, buf, n);
    switch (next_call(k_write)) {
    case verdict::pass: return recorded_write(fd, buf, n);
    case verdict::cut_short:
        if (n / 2 > 0)
            return recorded_write(fd, buf, n / 2);
        break;
    case verdict::fail: break;
    }
    errno = plan().short_transfer ? ENOSPC : plan().err;
    return -1;
}

bool seek(int fd, std::uint64_t offset)
{
    if (off_main())
        return sys_real::seek(fd, offset);
    return next_call(k_seek) == verdict::pass ? sys_real::seek(fd, offset) : failed(false);
}

bool truncate(int fd, std::uint64_t length)
{
    if (off_main())
        return sys_real::truncate(fd, length);
    if (next_call(k_truncate) != verdict::pass)
        return failed(false);
    bool ok = sys_real::truncate(fd, length);
    if (ok && recording())
        record("truncate\t" + key_of(fd) + "\t" + std::to_string(length));
    return ok;
}

bool sync(int fd)
{
    if (off_main())
        return sys_real::sync(fd);
    if (next_call(k_sync) != verdict::pass)
        return failed(false);
    bool ok = sys_real::sync(fd);
    if (ok && recording())
        record("sync\t" + key_of(fd));
    return ok;
}

bool status_of(int fd, file_status& out)
{
    if (off_main())
        return sys_real::status_of(fd, out);
    return next_call(k_stat) == verdict::pass ? sys_real::status_of(fd, out) : failed(false);
}

bool status_of_path(const char* path, file_status& out)
{
    if (off_main())
        return sys_real::status_of_path(path, out);
    touch_if_planned(path);
    if (path_fails(path))
        return false;
    return next_call(k_stat) == verdict::pass ? sys_real::status_of_path(path, out) : failed(false);
}

bool link_exists(const char* path)
{
    if (off_main())
        return sys_real::link_exists(path);
    touch_if_planned(path);
    if (path_fails(path))
        return false;
    return next_call(k_stat) == verdict::pass ? sys_real::link_exists(path) : failed(false);
}

bool remove(const char* path)
{
    if (off_main())
        return sys_real::remove(path);
    if (next_call(k_remove) != verdict::pass)
        return failed(false);
    std::string where = recording() ? absolute(path) : "";
    bool ok = sys_real::remove(path);
    if (ok && recording())
        record("remove\t" + where);
    return ok;
}

bool link(const char* from, const char* to)
{
    if (off_main())
        return sys_real::link(from, to);
    if (next_call(k_link) != verdict::pass)
        return failed(false);
    bool ok = sys_real::link(from, to);
    if (ok && recording())
        record("link\t" + absolute(from) + "\t" + absolute(to));
    return ok;
}

bool rename(const char* from, const char* to)
{
    if (off_main())
        return sys_real::rename(from, to);
    if (next_call(k_rename) != verdict::pass)
        return failed(false);
    std::string where = recording() ? absolute(from) : "";
    bool ok = sys_real::rename(from, to);
    if (ok && recording())
        record("rename\t" + where + "\t" + absolute(to));
    return ok;
}

bool sync_dir(const char* path)
{
    if (off_main())
        return sys_real::sync_dir(path);
    if (next_call(k_sync) != verdict::pass)
        return failed(false);
    bool ok = sys_real::sync_dir(path);
    if (ok && recording()) {
        char buf[PATH_MAX];
        record(std::string("syncdir\t") + (::realpath(path, buf) != nullptr ? buf : path));
    }
    return ok;
}

bool try_lock_first_byte(int fd)
{
    if (off_main())
        return sys_real::try_lock_first_byte(fd);
    if (next_call(k_lock) != verdict::pass)
        return failed(false);
    if (plan().locked && !(plan().locked_others && plan().made_fds.contains(fd))) {
        errno = EAGAIN;
        return false;
    }
    return sys_real::try_lock_first_byte(fd);
}

void* open_dir(const char* path)
{
    if (off_main())
        return sys_real::open_dir(path);
    if (path_fails(path))
        return nullptr;
    return next_call(k_list) == verdict::pass ? sys_real::open_dir(path) : failed(nullptr);
}

int read_dir(void* dir, std::string& name, entry_type& type)
{
    if (off_main())
        return sys_real::read_dir(dir, name, type);
    return next_call(k_read_dir) == verdict::pass ? sys_real::read_dir(dir, name, type) : failed(-1);
}

bool status_in_dir(void* dir, const char* name, file_status& out)
{
    if (off_main())
        return sys_real::status_in_dir(dir, name, out);
    return next_call(k_stat) == verdict::pass ? sys_real::status_in_dir(dir, name, out) : failed(false);
}

void close_dir(void* dir)
{
    sys_real::close_dir(dir);
}

bool change_dir(const char* path)
{
    if (off_main())
        return sys_real::change_dir(path);
    if (path_fails(path))
        return false;
    return next_call(k_chdir) == verdict::pass ? sys_real::change_dir(path) : failed(false);
}

bool current_dir(std::string& out)
{
    if (off_main())
        return sys_real::current_dir(out);
    return next_call(k_chdir) == verdict::pass ? sys_real::current_dir(out) : failed(false);
}

bool canonical_path(const char* path, std::string& out)
{
    if (off_main())
        return sys_real::canonical_path(path, out);
    return next_call(k_stat) == verdict::pass ? sys_real::canonical_path(path, out) : failed(false);
}

// The stepping clock: its looks, and the pauses it has been moved on by.
struct stepping_clock {
    std::int64_t looks = 0;
    std::int64_t slept_ns = 0;
};

stepping_clock& steps()
{
    static stepping_clock c;
    return c;
}

std::int64_t monotonic_ns()
{
    if (off_main())
        return sys_real::monotonic_ns();
    if (const char* step = std::getenv("DRUVO_FAULT_STEP_NS"))
        return steps().looks++ * std::atoll(step) + steps().slept_ns;
    return sys_real::monotonic_ns();
}

std::time_t wall_clock()
{
    if (off_main())
        return sys_real::wall_clock();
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
    if (off_main()) {
        sys_real::sleep_ms(ms);
        return;
    }
    if (std::getenv("DRUVO_FAULT_STEP_NS") != nullptr) {
        steps().slept_ns += std::int64_t{ms} * 1000000;
        return;
    }
    sys_real::sleep_ms(ms);
}

const char* environment(const char* name)
{
    return sys_real::environment(name);
}

void* open_converter(const char* from_charset)
{
    if (off_main())
        return sys_real::open_converter(from_charset);
    return next_call(k_converter) == verdict::pass ? sys_real::open_converter(from_charset) : failed(nullptr);
}

std::size_t convert(void* converter, char** in, std::size_t* in_left, char** out, std::size_t* out_left)
{
    return sys_real::convert(converter, in, in_left, out, out_left);
}

void reset_converter(void* converter)
{
    sys_real::reset_converter(converter);
}

void close_converter(void* converter)
{
    sys_real::close_converter(converter);
}

void* open_text_locale()
{
    if (off_main())
        return sys_real::open_text_locale();
    return next_call(k_locale) == verdict::pass ? sys_real::open_text_locale() : failed(nullptr);
}

std::uint32_t lower_code_point(void* locale, std::uint32_t code_point)
{
    return sys_real::lower_code_point(locale, code_point);
}

void free_text_locale(void* locale)
{
    sys_real::free_text_locale(locale);
}

bool hint_read(int fd, std::uint64_t offset, std::uint64_t n)
{
    if (off_main())
        return sys_real::hint_read(fd, offset, n);
    return next_call(k_hint) == verdict::pass ? sys_real::hint_read(fd, offset, n) : failed(false);
}

bool is_cached(int fd, std::uint64_t offset)
{
    if (off_main())
        return sys_real::is_cached(fd, offset);
    return next_call(k_hint) == verdict::pass ? sys_real::is_cached(fd, offset) : failed(false);
}

bool start_thread(thread_id& out, void (*run)(void*), void* arg)
{
    if (std::getenv("DRUVO_FAULT_NO_THREADS") != nullptr) {
        errno = EAGAIN;
        return false;
    }
    return sys_real::start_thread(out, run, arg);
}

void join_thread(thread_id thread)
{
    sys_real::join_thread(thread);
}

void lower_thread_priority()
{
    sys_real::lower_thread_priority();
}

long write_stdout(const void* buf, std::size_t n)
{
    if (off_main())
        return sys_real::write_stdout(buf, n);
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

long write_stderr(const void* buf, std::size_t n)
{
    return sys_real::write_stderr(buf, n);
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
