// Counts the heap allocations of a run: preloaded into DRUVO by scripts/bench,
// it wraps the C library's allocator (which operator new calls too) and
// writes "allocations N" to the file named by DRUVO_ALLOC_COUNT at exit.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t n);
void* __libc_memalign(std::size_t align, std::size_t n);
}

namespace {
std::atomic<long> allocations{0};
}

extern "C" void* malloc(std::size_t n)
{
    allocations++;
    return __libc_malloc(n);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    allocations++;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t n)
{
    allocations++;
    return __libc_realloc(p, n);
}

extern "C" int posix_memalign(void** out, std::size_t align, std::size_t n)
{
    allocations++;
    void* p = __libc_memalign(align, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

extern "C" void* aligned_alloc(std::size_t align, std::size_t n)
{
    allocations++;
    return __libc_memalign(align, n);
}

__attribute__((destructor)) static void report_allocations()
{
    const char* path = std::getenv("DRUVO_ALLOC_COUNT");
    if (path == nullptr)
        return;
    char line[64];
    int len = std::snprintf(line, sizeof line, "allocations %ld\n", allocations.load());
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return;
    if (::write(fd, line, static_cast<std::size_t>(len)) < 0) {
    }
    ::close(fd);
}
