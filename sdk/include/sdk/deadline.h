// The command's deadline, per thread: a card can be slow, silent or hostile,
// and every wait on it (connecting to its node, sending, waiting for its
// answer) ends by the time the command has left. The per-card runner sets it
// for each worker, card selection for its reads; a thread without one waits
// as long as it takes.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>

namespace sdk {

using deadline_clock = std::chrono::steady_clock;

inline thread_local std::optional<deadline_clock::time_point> t_deadline;

// A flag another thread may set to end the thread's waits as if its deadline
// had passed: a command's time-out mark, for a worker whose own deadline lies
// later (it keeps time for a clean-up). Null: none. Waits look at it at least
// every k_stop_slice.
inline thread_local const std::atomic<bool>* t_stop = nullptr;
constexpr auto k_stop_slice = std::chrono::milliseconds(100);

// Sets the calling thread's stop flag for its lifetime (null lifts it), then
// restores the one before.
class stop_scope {
  public:
    explicit stop_scope(const std::atomic<bool>* flag) : saved_(t_stop) { t_stop = flag; }
    ~stop_scope() { t_stop = saved_; }
    stop_scope(const stop_scope&) = delete;
    stop_scope& operator=(const stop_scope&) = delete;

  private:
    const std::atomic<bool>* saved_;
};

// Whether the thread's stop flag is set.
inline bool stopped() { return t_stop && t_stop->load(std::memory_order_relaxed); }
// Whether the thread's waits are over: its deadline passed or its stop flag set.
inline bool deadline_passed() { return stopped() || (t_deadline && deadline_clock::now() >= *t_deadline); }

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
// when none is set, else the milliseconds left, rounded up (0 once passed or
// once the thread's stop flag is set).
inline int deadline_poll_ms() {
    if (stopped()) return 0;
    if (!t_deadline) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*t_deadline - deadline_clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

// Microseconds left, for a socket's time-out: false when no deadline is set. A passed deadline gives the smallest wait (1 µs), never 0,
// which a socket takes for "no limit".
inline bool deadline_left_us(long long* us) {
    if (stopped()) {
        *us = 1;
        return true;
    }
    if (!t_deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(*t_deadline - deadline_clock::now()).count();
    *us = left > 0 ? left : 1;
    return true;
}

// Waits until fd is ready for events, or the thread's deadline has passed
// (or its stop flag is set): 0, or -1 with errno (ETIMEDOUT at the deadline).
inline int deadline_wait_fd(int fd, short events) {
    constexpr int k_slice_ms = static_cast<int>(k_stop_slice.count());
    for (;;) {
        int wait_ms = deadline_poll_ms();
        const bool sliced = t_stop && wait_ms != 0 && (wait_ms < 0 || wait_ms > k_slice_ms);
        if (sliced) wait_ms = k_slice_ms;
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, wait_ms);
        if (rc > 0) return 0;
        if (rc == 0 && sliced) continue;
        if (rc == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        if (errno != EINTR) return -1;
    }
}

// Sends one message on a socket: at once when the socket has room (the usual
// case, one system call), else once room comes by the thread's deadline. The
// byte count, or -1 with errno; a peer that went away is EPIPE, no signal.
inline ssize_t deadline_sendmsg(int fd, const msghdr* m) {
    for (;;) {
        ssize_t n = sendmsg(fd, m, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (deadline_wait_fd(fd, POLLOUT) != 0) return -1;
    }
}

// Receives one message on a socket in one blocking call whose wait the
// socket's receive time-out ends by the thread's deadline, instead of a poll
// before each receive. *armed_us is the time-out the socket holds (0 for
// none; start at 0 for a fresh socket): it is set again only when it would
// reach past the deadline, or is far shorter than the slice below. Once the
// deadline has passed, only a message already there is taken. The byte count,
// or -1 with errno (ETIMEDOUT at the deadline).
inline ssize_t deadline_recvmsg(int fd, msghdr* m, long long* armed_us) {
    // The longest single wait: a time-out set once serves every exchange of
    // a channel until the last slice before the deadline. A stop flag is
    // looked at after each slice.
    constexpr long long k_slice_us = std::chrono::microseconds(k_stop_slice).count();
    for (;;) {
        long long want = 0;  // no limit
        bool late = stopped();
        if (t_deadline) {
            const long long left =
                std::chrono::duration_cast<std::chrono::microseconds>(*t_deadline - deadline_clock::now()).count();
            late = late || left <= 0;
            want = std::min(left, k_slice_us);
            if (*armed_us != 0 && *armed_us <= left && *armed_us >= want / 2) want = *armed_us;
        } else if (t_stop) {
            want = k_slice_us;
        }
        int flags = late ? MSG_DONTWAIT : 0;
        if (!late && want != *armed_us) {
            timeval tv{static_cast<time_t>(want / 1000000), static_cast<suseconds_t>(want % 1000000)};
            if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == 0) {
                *armed_us = want;
            } else {
                // Not a socket that takes a time-out: wait the usual way.
                if (deadline_wait_fd(fd, POLLIN) != 0) return -1;
                flags = MSG_DONTWAIT;
            }
        }
        ssize_t n = recvmsg(fd, m, flags);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (late) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
}

}  // namespace sdk
