// Another program that holds the write lock on byte 0 of a file: a child
// process that takes it and keeps it, for hold_ms or (0) until the holder
// is destroyed.
#pragma once

#include <csignal>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

struct lock_holder {
    pid_t pid = -1;
    explicit lock_holder(const std::string& path, int hold_ms = 0)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            int fd = ::open(path.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            char c = ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1)
                ::_exit(1);
            if (hold_ms > 0)
                ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
            else
                ::pause();
            ::_exit(0);
        }
        char c = 'n';
        if (::read(ready[0], &c, 1) != 1 || c != 'y')
            ADD_FAILURE() << "no lock on " << path;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;
    ~lock_holder()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

} // namespace support
