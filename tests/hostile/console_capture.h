// What the platform console printed while a procedure ran in the test's
// own process: standard output goes to a memory file meanwhile.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"

namespace hostile {

template <typename F>
std::string captured(F run)
{
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    int mem = ::memfd_create("druvo-console", MFD_CLOEXEC);
    if (saved < 0 || mem < 0 || ::dup2(mem, STDOUT_FILENO) < 0)
        throw std::runtime_error("cannot catch standard output");
    platform::console_init();
    run();
    platform::console_flush();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    struct stat st;
    ::fstat(mem, &st);
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(mem, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
        throw std::runtime_error("cannot read the console back");
    ::close(mem);
    return out;
}

} // namespace hostile
