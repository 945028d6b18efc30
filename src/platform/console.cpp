// The console buffer. Nothing goes to standard error.
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/sys.h"

namespace platform {

namespace {

struct console_state {
    std::array<char, 65536> buf;
    std::size_t len = 0;
    bool failed = false;
};

console_state& console()
{
    static console_state c;
    return c;
}

bool write_out(const char* p, std::size_t n)
{
    while (n > 0) {
        long w = sys::write_stdout(p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

void console_init()
{
    console().len = 0;
    console().failed = false;
}

bool console_flush()
{
    console_state& c = console();
    if (c.len > 0 && !c.failed && !write_out(c.buf.data(), c.len))
        c.failed = true;
    c.len = 0;
    return !c.failed;
}

void print(std::string_view bytes)
{
    console_state& c = console();
    while (!bytes.empty()) {
        if (c.len == c.buf.size())
            console_flush();
        std::size_t n = std::min(bytes.size(), c.buf.size() - c.len);
        bytes.copy(c.buf.data() + c.len, n);
        c.len += n;
        bytes.remove_prefix(n);
    }
}

void print_line(std::string_view bytes)
{
    print(bytes);
    print("\n");
}

bool console_failed()
{
    return console().failed;
}

} // namespace platform
