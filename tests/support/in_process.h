// What the platform console printed while a procedure ran in the test's
// own process: standard output goes to a memory file meanwhile, and the
// procedure is handed the console that writes it.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/dir.h"
#include "report/report.h"

namespace support {

template <typename F>
std::string captured(F run)
{
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    int mem = ::memfd_create("druvo-console", MFD_CLOEXEC);
    if (saved < 0 || mem < 0 || ::dup2(mem, STDOUT_FILENO) < 0)
        throw std::runtime_error("cannot catch standard output");
    platform::console console;
    platform::console_init(console);
    run(console);
    platform::console_flush(console);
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

// What a procedure wrote to standard error (the warnings) while it ran.
template <typename F>
std::string stderr_of(F run)
{
    int saved = ::dup(STDERR_FILENO);
    int mem = ::memfd_create("druvo-stderr", MFD_CLOEXEC);
    if (saved < 0 || mem < 0 || ::dup2(mem, STDERR_FILENO) < 0)
        throw std::runtime_error("cannot catch standard error");
    run();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    struct stat st;
    ::fstat(mem, &st);
    std::string err(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(mem, err.data(), err.size(), 0) != static_cast<ssize_t>(err.size()))
        throw std::runtime_error("cannot read standard error back");
    ::close(mem);
    return err;
}

// A procedure run as a run would call it from the current directory: with a
// disk that has learned nothing yet and the console caught.
template <typename F>
std::string run_here(F run)
{
    platform::disk disk;
    platform::init_current_dir(disk);
    return captured([&](platform::console& console) {
        report::run_context context{console, disk};
        run(context);
    });
}

} // namespace support
