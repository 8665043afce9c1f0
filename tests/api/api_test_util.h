// Helpers of the API tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace apitest {

struct child_result {
    int status = -1;  // exit status of the child
    std::string out;  // what fn returned
    std::string err;  // what the child wrote to stderr
};

// The API's process state is set once per process (jvx_init), so cases that
// need another state run in a forked child: fn's text comes back in out.
inline child_result in_child(const std::function<std::string()>& fn) {
    child_result r;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe";
        return r;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        dup2(err[1], 2);
        std::string text = fn();
        size_t off = 0;
        while (off < text.size()) {
            ssize_t n = write(out[1], text.data() + off, text.size() - off);
            if (n <= 0) break;
            off += n;
        }
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    auto drain = [](int fd, std::string* s) {
        char b[4096];
        ssize_t n;
        while ((n = read(fd, b, sizeof(b))) > 0) s->append(b, n);
        close(fd);
    };
    drain(out[0], &r.out);
    drain(err[0], &r.err);
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    return r;
}

// The card UUID the host derives from a serial number: 4242, then each
// character's code in hexadecimal, grouped 8-4-4-4-12.
inline std::string card_uuid(const std::string& serial) {
    std::string digits = "4242";
    for (size_t i = 0; i < 14; i++) {
        char b[3];
        snprintf(b, sizeof(b), "%02x", i < serial.size() ? static_cast<unsigned char>(serial[i]) : 0);
        digits += b;
    }
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20);
}

}  // namespace apitest
