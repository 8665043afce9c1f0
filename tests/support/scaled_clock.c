/* A monotonic clock that runs faster, preloaded into every process of a
 * sandbox started with --clock (emu/sandbox): tests of the system's fixed
 * waits (a 75-second rescan, 30 seconds per card found late) take a fraction
 * of the time while every program, the emulator included, still measures and
 * waits the full seconds on its own clock.
 *
 * TARVOK_SCALED_CLOCK="RATE ORIGIN": RATE times as fast from ORIGIN, a real
 * monotonic nanosecond near the sandbox's start (any will do, so long as every
 * process has the same). Every process maps the same way, so monotonic times
 * agree across processes. The wall clock is left
 * alone: file times and the cards' clocks stay real.
 *
 * Scaled: clock_gettime and clock_nanosleep of the monotonic clocks, and
 * every wait that takes a relative time or a monotonic deadline: nanosleep,
 * usleep, sleep, poll, ppoll, pthread_cond_clockwait (what
 * std::condition_variable waits on a steady_clock deadline with), and a
 * socket's receive and send time-outs.
 *
 * Built without sanitizers: it sits in front of their interceptors. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static double g_rate = 1.0;
static int64_t g_origin;

__attribute__((constructor)) static void scaled_clock_init(void) {
    const char* v = getenv("TARVOK_SCALED_CLOCK");
    char* end = NULL;
    if (!v) return;
    double rate = strtod(v, &end);
    long long origin = end && *end == ' ' ? strtoll(end + 1, &end, 10) : -1;
    if (rate >= 1.0 && rate <= 1000.0 && origin >= 0 && end && *end == '\0') {
        g_rate = rate;
        g_origin = origin;
    }
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

/* The clock the origin was read from, and its coarse reading. */
static int is_monotonic(clockid_t c) { return c == CLOCK_MONOTONIC || c == CLOCK_MONOTONIC_COARSE; }

static int64_t ns_of(const struct timespec* t) { return (int64_t)t->tv_sec * 1000000000 + t->tv_nsec; }
static struct timespec ts_of(int64_t ns) {
    if (ns < 0) ns = 0;
    struct timespec t = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
    return t;
}
/* A length of the scaled clock in real time, and back. */
static int64_t to_real(int64_t ns) { return (int64_t)((double)ns / g_rate); }
static int64_t to_scaled(int64_t ns) { return (int64_t)((double)ns * g_rate); }
/* A point of the scaled monotonic clock in real time. */
static int64_t point_to_real(int64_t ns) { return g_origin + to_real(ns - g_origin); }

int clock_gettime(clockid_t c, struct timespec* t) {
    static int (*real)(clockid_t, struct timespec*);
    if (!real) real = (int (*)(clockid_t, struct timespec*))next("clock_gettime");
    int rc = real(c, t);
    if (rc == 0 && g_rate != 1.0 && is_monotonic(c)) *t = ts_of(g_origin + to_scaled(ns_of(t) - g_origin));
    return rc;
}

int clock_nanosleep(clockid_t c, int flags, const struct timespec* req, struct timespec* rem) {
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    if (!real) real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))next("clock_nanosleep");
    if (g_rate == 1.0) return real(c, flags, req, rem);
    struct timespec r;
    if (flags & TIMER_ABSTIME) {
        if (!is_monotonic(c)) return real(c, flags, req, rem);
        r = ts_of(point_to_real(ns_of(req)));
        return real(c, flags, &r, rem);
    }
    r = ts_of(to_real(ns_of(req)));
    int rc = real(c, flags, &r, rem);
    if (rc == EINTR && rem) *rem = ts_of(to_scaled(ns_of(rem)));
    return rc;
}

int nanosleep(const struct timespec* req, struct timespec* rem) {
    static int (*real)(const struct timespec*, struct timespec*);
    if (!real) real = (int (*)(const struct timespec*, struct timespec*))next("nanosleep");
    if (g_rate == 1.0) return real(req, rem);
    struct timespec r = ts_of(to_real(ns_of(req)));
    int rc = real(&r, rem);
    if (rc != 0 && errno == EINTR && rem) *rem = ts_of(to_scaled(ns_of(rem)));
    return rc;
}

/* glibc's usleep and sleep call its own nanosleep, out of reach. */
int usleep(useconds_t us) {
    struct timespec t = ts_of((int64_t)us * 1000);
    return nanosleep(&t, NULL);
}

unsigned sleep(unsigned s) {
    struct timespec t = ts_of((int64_t)s * 1000000000), rem = {0, 0};
    if (nanosleep(&t, &rem) == 0) return 0;
    return (unsigned)rem.tv_sec + (rem.tv_nsec > 0);
}

int poll(struct pollfd* fds, nfds_t n, int timeout_ms) {
    static int (*real)(struct pollfd*, nfds_t, int);
    if (!real) real = (int (*)(struct pollfd*, nfds_t, int))next("poll");
    if (g_rate != 1.0 && timeout_ms > 0) {
        int64_t ms = to_real(timeout_ms);
        timeout_ms = ms > 0 ? (int)ms : 1;
    }
    return real(fds, n, timeout_ms);
}

int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t* mask) {
    static int (*real)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
    if (!real) real = (int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*))next("ppoll");
    if (g_rate == 1.0 || !timeout) return real(fds, n, timeout, mask);
    struct timespec r = ts_of(to_real(ns_of(timeout)));
    return real(fds, n, &r, mask);
}

int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t c,
                           const struct timespec* abstime) {
    static int (*real)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
    if (!real) {
        real = (int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*))dlvsym(
            RTLD_NEXT, "pthread_cond_clockwait", "GLIBC_2.30");
    }
    if (g_rate == 1.0 || !is_monotonic(c)) return real(cond, mutex, c, abstime);
    struct timespec r = ts_of(point_to_real(ns_of(abstime)));
    return real(cond, mutex, c, &r);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t len) {
    static int (*real)(int, int, int, const void*, socklen_t);
    if (!real) real = (int (*)(int, int, int, const void*, socklen_t))next("setsockopt");
    if (g_rate != 1.0 && level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO) && value &&
        len >= (socklen_t)sizeof(struct timeval)) {
        struct timeval tv = *(const struct timeval*)value;
        int64_t us = (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
        if (us > 0) {
            us = to_real(us);
            if (us < 1) us = 1;
            tv.tv_sec = us / 1000000;
            tv.tv_usec = us % 1000000;
        }
        return real(fd, level, name, &tv, len);
    }
    return real(fd, level, name, value, len);
}
