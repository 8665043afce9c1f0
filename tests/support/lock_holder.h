// A child process that takes a card lock and holds it until released, for
// tests of what a second taker sees. Include it in tests that link tarvok_lib.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/runtime/card_lock.h"

namespace testsupport {

struct lock_holder_s {
    pid_t pid = -1;
    int go[2] = {-1, -1};

    // Returns once the child holds the lock (a failed take fails the test).
    // The lock's folder is made first, as tarvok makes it on its first run.
    void start(const std::string& id, const std::string& path) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        fflush(nullptr);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            int fd;
            std::string err;
            char ok = card_lock_acquire(&fd, id, path, &err) == 0 ? 'y' : 'n';
            ssize_t n = write(ready[1], &ok, 1);
            n = read(go[0], &ok, 1);
            (void)n;
            card_lock_release(fd, id, path, &err);
            _exit(err.empty() ? 0 : 1);
        }
        close(ready[1]);
        close(go[0]);
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        close(ready[0]);
        ASSERT_EQ(ok, 'y');
    }

    // Lets the child release the lock and waits for it.
    void release() {
        close(go[1]);
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
};

}  // namespace testsupport
