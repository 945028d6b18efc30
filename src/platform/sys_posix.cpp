// The POSIX implementation of sys.h: the only file that calls the system.
// The tests' faulty twin compiles it once more under another namespace and
// wraps every call.
#include "platform/sys.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <new>
#include <vector>
#include <wctype.h>

#ifndef DRUVO_SYS_NAMESPACE
// A build that defines this name beforehand gets the same functions under that namespace. The
// types stay in sys either way, which is why the code below spells out sys::file_status and
// sys::thread_id.
#define DRUVO_SYS_NAMESPACE sys
#endif

namespace DRUVO_SYS_NAMESPACE {

static void fill_status(const struct stat& st, sys::file_status& out)
{
    out.regular = S_ISREG(st.st_mode);
    out.directory = S_ISDIR(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
}

int open_read(const char* path)
{
    // O_NONBLOCK keeps a fifo from stalling the run; callers refuse
    // anything but a regular file right after the open.
    int fd;
    // A signal can interrupt the call before it has done anything, so EINTR means trying again.
    // The other loops of this shape in this file do the same, and callers don't see EINTR from
    // them.
    do
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int open_read_write(const char* path)
{
    int fd;
    do
        fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int create_exclusive(const char* path)
{
    int fd;
    // O_EXCL makes the test for the name and the creation one step, so two processes can't both
    // create the file. The mode 0666 is reduced by the process's umask.
    do
        fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int close(int fd)
{
    // On Linux the descriptor is gone even when close reports EINTR.
    int r = ::close(fd);
    // Counted as closed. A second close could hit a descriptor that another thread has been given
    // under the same number.
    if (r < 0 && errno == EINTR)
        return 0;
    return r;
}

long read(int fd, void* buf, std::size_t n)
{
    ssize_t r;
    do
        r = ::read(fd, buf, n);
    while (r < 0 && errno == EINTR);
    // A count below n is passed on as it is; going on after a short read is the caller's work.
    return static_cast<long>(r);
}

long read_at(int fd, void* buf, std::size_t n, std::uint64_t offset)
{
    // off_t is signed: an offset above INT64_MAX would turn negative in the cast, so it is refused
    // here with the errno a caller can report.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    ssize_t r;
    do
        r = ::pread(fd, buf, n, static_cast<off_t>(offset));
    while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

long write(int fd, const void* buf, std::size_t n)
{
    ssize_t r;
    do
        r = ::write(fd, buf, n);
    while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

bool seek(int fd, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    // lseek returns the new offset, not 0, so any value from 0 up is success.
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool truncate(int fd, std::uint64_t length)
{
    int r;
    do
        r = ::ftruncate(fd, static_cast<off_t>(length));
    while (r < 0 && errno == EINTR);
    return r == 0;
}

bool sync(int fd)
{
    int r;
    do
        r = ::fsync(fd);
    while (r < 0 && errno == EINTR);
    // A file system that cannot sync (some pseudo file systems) has
    // nothing more to flush.
    return r == 0 || errno == EINVAL || errno == EROFS;
}

bool status_of(int fd, sys::file_status& out)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    fill_status(st, out);
    return true;
}

bool status_of_path(const char* path, sys::file_status& out)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return false;
    fill_status(st, out);
    return true;
}

bool link_exists(const char* path)
{
    struct stat st;
    // lstat looks at the entry and not at its target. False covers other failures too, such as a
    // directory that can't be searched; errno tells them from ENOENT.
    return ::lstat(path, &st) == 0;
}

bool remove(const char* path)
{
    return ::unlink(path) == 0;
}

bool link(const char* from, const char* to)
{
    return ::link(from, to) == 0;
}

bool rename(const char* from, const char* to)
{
    return ::rename(from, to) == 0;
}

// Syncing a file doesn't put its name on disk; after a create, link, rename or remove, the
// directory needs a sync of its own.
bool sync_dir(const char* path)
{
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    int r;
    do
        r = ::fsync(fd);
    while (r < 0 && errno == EINTR);
    // The close below may overwrite errno, and both the return expression and the caller need the
    // one from fsync.
    int err = errno;
    ::close(fd);
    errno = err;
    return r == 0 || errno == EINVAL || errno == EROFS;
}

bool try_lock_first_byte(int fd)
{
    // The lock belongs to the process, not the descriptor: closing any descriptor of the same file
    // drops it. A write lock also needs a descriptor opened for writing.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    int r;
    do
        r = ::fcntl(fd, F_SETLK, &fl);
    while (r < 0 && errno == EINTR);
    // POSIX allows either errno for a lock held elsewhere; callers have to test for EAGAIN alone.
    if (r < 0 && errno == EACCES)
        errno = EAGAIN;
    return r == 0;
}

void* open_dir(const char* path)
{
    return ::opendir(path);
}

int read_dir(void* dir, std::string& name, sys::entry_type& type)
{
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Without this reset an old errno would make a finished listing look failed.
    errno = 0;
    struct dirent* e = ::readdir(static_cast<DIR*>(dir));
    if (e == nullptr)
        return errno == 0 ? 0 : -1;
    // The entry's memory may be reused by the next readdir, so the name is copied out.
    name.assign(e->d_name);
    switch (e->d_type) {
    case DT_REG: type = sys::entry_type::regular; break;
    case DT_DIR: type = sys::entry_type::directory; break;
    // Some file systems don't fill in the type, and a link's own type says nothing about its
    // target; for both, status_in_dir gives the answer.
    case DT_LNK:
    case DT_UNKNOWN: type = sys::entry_type::link_or_unknown; break;
    default: type = sys::entry_type::other; break;
    }
    return 1;
}

bool status_in_dir(void* dir, const char* name, sys::file_status& out)
{
    struct stat st;
    // The name is looked up relative to the open directory, so a change of the current directory
    // doesn't matter. The flags of 0 make it follow links.
    if (::fstatat(::dirfd(static_cast<DIR*>(dir)), name, &st, 0) != 0)
        return false;
    fill_status(st, out);
    return true;
}

void close_dir(void* dir)
{
    ::closedir(static_cast<DIR*>(dir));
}

bool change_dir(const char* path)
{
    return ::chdir(path) == 0;
}

bool current_dir(std::string& out)
{
    std::vector<char> buf(256);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) {
            out.assign(buf.data());
            return true;
        }
        // ERANGE means only that the buffer is too small: it grows from 256 to 512, 1024 and so on
        // until the path fits. Other errors end the search.
        if (errno != ERANGE)
            return false;
        buf.resize(buf.size() * 2);
    }
}

bool canonical_path(const char* path, std::string& out)
{
    // Given a null buffer, realpath allocates one of the needed size, which must be freed here. On
    // failure out keeps its old value.
    char* p = ::realpath(path, nullptr);
    if (p == nullptr)
        return false;
    out.assign(p);
    ::free(p);
    return true;
}

std::int64_t monotonic_ns()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 2 s and 5 ns give 2000000005. The clock's starting point is unspecified, so
    // only differences between two calls mean anything.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::time_t wall_clock()
{
    return ::time(nullptr);
}

bool local_time(std::time_t t, std::tm& out)
{
    return ::localtime_r(&t, &out) != nullptr;
}

void sleep_ms(int ms)
{
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part has to stay below one second.
    struct timespec ts { ms / 1000, (ms % 1000) * 1000000L };
    // An interrupted nanosleep stores the time still left in ts, so the next round sleeps just the
    // rest.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

const char* environment(const char* name)
{
    return ::getenv(name);
}

void* open_converter(const char* from_charset)
{
    iconv_t cd = ::iconv_open("UTF-8", from_charset);
    // iconv_open reports failure as -1 cast to a pointer, which a plain null test would take for a
    // converter.
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

std::size_t convert(void* converter, char** in, std::size_t* in_left, char** out, std::size_t* out_left)
{
    return ::iconv(static_cast<iconv_t>(converter), in, in_left, out, out_left);
}

void reset_converter(void* converter)
{
    ::iconv(static_cast<iconv_t>(converter), nullptr, nullptr, nullptr, nullptr);
}

void close_converter(void* converter)
{
    ::iconv_close(static_cast<iconv_t>(converter));
}

void* open_text_locale()
{
    // A locale object of its own leaves the process's locale unchanged; it is handed to towlower_l
    // explicitly.
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l == static_cast<locale_t>(nullptr) ? nullptr : static_cast<void*>(l);
}

std::uint32_t lower_code_point(void* locale, std::uint32_t code_point)
{
    // wchar_t holds a code point under a UTF-8 locale of this C library.
    return static_cast<std::uint32_t>(::towlower_l(static_cast<wint_t>(code_point), static_cast<locale_t>(locale)));
}

void free_text_locale(void* locale)
{
    ::freelocale(static_cast<locale_t>(locale));
}

bool hint_read(int fd, std::uint64_t offset, std::uint64_t n)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || n > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    // posix_fadvise returns its error number instead of setting errno, so errno tells nothing
    // after a false. An n of 0 means up to the end of the file.
    return ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_WILLNEED) == 0;
}

bool is_cached(int fd, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    char byte;
    struct iovec v {&byte, 1};
    // RWF_NOWAIT makes the read fail rather than wait for the disk. At or past the end of the file
    // it returns 0, which also counts as not cached.
    return ::preadv2(fd, &v, 1, static_cast<off_t>(offset), RWF_NOWAIT) == 1;
}

namespace {

// What a new thread runs, handed over through pthread_create's one pointer.
struct thread_start {
    void (*run)(void*);
    void* arg;
};

void* run_thread(void* p)
{
    // Copied to the thread's own stack so that the heap block can be freed before run starts,
    // however long run takes.
    const thread_start start = *static_cast<thread_start*>(p);
    delete static_cast<thread_start*>(p);
    start.run(start.arg);
    return nullptr;
}

} // namespace

bool start_thread(sys::thread_id& out, void (*run)(void*), void* arg)
{
    // This is 262144 bytes, so whatever run calls must keep large buffers off the stack.
    constexpr std::size_t stack_bytes = 256 << 10;
    auto* start = new (std::nothrow) thread_start{run, arg};
    pthread_attr_t attr;
    // The order matters: attr is initialised only when start was allocated, and neither failure
    // leaves anything but start to release.
    if (start == nullptr || ::pthread_attr_init(&attr) != 0) {
        delete start;
        return false;
    }
    pthread_t t;
    int r = ::pthread_attr_setstacksize(&attr, stack_bytes);
    if (r == 0)
        r = ::pthread_create(&t, &attr, run_thread, start);
    ::pthread_attr_destroy(&attr);
    // No thread exists to free start, so it is freed here. The pthread calls return their error
    // instead of setting errno, hence the assignment.
    if (r != 0) {
        delete start;
        errno = r;
        return false;
    }
    out = static_cast<sys::thread_id>(t);
    return true;
}

// Each started thread needs one join, or its stack and bookkeeping stay allocated after it ends.
void join_thread(sys::thread_id thread)
{
    ::pthread_join(static_cast<pthread_t>(thread), nullptr);
}

void lower_thread_priority()
{
    // Linux takes a thread's id for the process here: only this thread's
    // niceness changes.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

long write_stdout(const void* buf, std::size_t n)
{
    ssize_t r;
    do
        r = ::write(STDOUT_FILENO, buf, n);
    while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

long write_stderr(const void* buf, std::size_t n)
{
    ssize_t r;
    do
        r = ::write(STDERR_FILENO, buf, n);
    while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

bool stdout_is_terminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

std::string locale_codeset()
{
    // Take the user's character type only long enough to read its codeset;
    // DRUVO folds letters itself and wants no locale anywhere else.
    ::setlocale(LC_CTYPE, "");
    // The string belongs to the C library and the next setlocale may overwrite it, so it is copied
    // before the locale goes back. setlocale acts on the whole process: no other thread should
    // depend on the locale meanwhile.
    std::string codeset = ::nl_langinfo(CODESET);
    ::setlocale(LC_CTYPE, "C");
    return codeset;
}

} // namespace DRUVO_SYS_NAMESPACE
