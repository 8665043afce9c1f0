// The command's deadline, per thread: a card can be slow, silent or hostile,
// and every wait on it (connecting to its node, sending, waiting for its
// answer) ends by the time the command has left. The per-card runner sets it
// for each worker, card selection for its reads; a thread without one waits
// as long as it takes.
#pragma once

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <optional>

namespace sdk {

using deadline_clock = std::chrono::steady_clock;

inline thread_local std::optional<deadline_clock::time_point> t_deadline;

// Sets the calling thread's deadline for its lifetime, then restores the one before.
class deadline_scope {
  public:
    explicit deadline_scope(deadline_clock::time_point at) : saved_(t_deadline) { t_deadline = at; }
    ~deadline_scope() { t_deadline = saved_; }
    deadline_scope(const deadline_scope&) = delete;
    deadline_scope& operator=(const deadline_scope&) = delete;

  private:
    std::optional<deadline_clock::time_point> saved_;
};

// poll()'s time-out for a wait that must end by the thread's deadline: -1
// when none is set, else the milliseconds left, rounded up (0 once passed).
inline int deadline_poll_ms() {
    if (!t_deadline) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*t_deadline - deadline_clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

// Microseconds left, for a socket's time-out: false when no deadline is set. A passed deadline gives the smallest wait (1 µs), never 0,
// which a socket takes for "no limit".
inline bool deadline_left_us(long long* us) {
    if (!t_deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(*t_deadline - deadline_clock::now()).count();
    *us = left > 0 ? left : 1;
    return true;
}

// Waits until fd is ready for events, or the thread's deadline has passed:
// 0, or -1 with errno (ETIMEDOUT at the deadline).
inline int deadline_wait_fd(int fd, short events) {
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, deadline_poll_ms());
        if (rc > 0) return 0;
        if (rc == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        if (errno != EINTR) return -1;
    }
}

}  // namespace sdk
