// The telnet back-end, chosen by PAL_TELNET_PORT with PAL_TELNET_IPADDR:
// register and memory access as "devmem" lines on the card's text console.
#include "sdk/lib/pal/pal_telnet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sdk/lib/pal/pal_internal.h"

namespace sdk::lib {

namespace {

// Copied into each session's prompt by pal_telnet_connect; pal_telnet_cmd_exchange stops reading
// as soon as the collected answer contains it.
constexpr const char* TELNET_PROMPT = "ostrel:~$";
// Each poll in pal_telnet_cmd_exchange waits this long, and every time-out is turned into a count
// of these rounds, e.g. 5000 ms gives (5000 + 49) / 50 = 100 rounds.
constexpr int32_t TELNET_ROUND_MS = 50;
constexpr size_t TELNET_LINE_MAX = 1024;  // a command line with its line end, NUL included
constexpr size_t TELNET_ANSWER_MAX = 1024;
// Used for the keep-alive probe and the closing log command, whose answers are only checked for a
// -1 result and never parsed.
constexpr size_t TELNET_SHORT_ANSWER = 128;
constexpr int32_t TELNET_DEVMEM_TIMEOUT_MS = 5000;
constexpr int32_t TELNET_KEEPALIVE_TIMEOUT_MS = 1000;
// The thread wakes every 10 s and probes only when more than 9 s have passed since the last
// exchange, so an idle session is probed on about every wake.
constexpr time_t TELNET_KEEPALIVE_PERIOD_S = 10;
constexpr time_t TELNET_KEEPALIVE_IDLE_S = 9;

// The one session the accessors below use, set by pal_telnet_session_open and cleared by
// pal_telnet_disconnect; while it is null the read and write accessors return PAL_RET_OK and touch
// neither the card nor their buffers.
std::atomic<pal_telnet_session_s*> g_pal_telnet_session{nullptr};

// Wall-clock seconds, compared by the keep-alive thread against TELNET_KEEPALIVE_IDLE_S.
void telnet_touch(pal_telnet_session_s* s) { s->last_activity.store(time(nullptr)); }

void* telnet_keepalive(void* arg) {
    auto* s = static_cast<pal_telnet_session_s*>(arg);
    for (;;) {
        timespec deadline;
        // The deadline is absolute on CLOCK_MONOTONIC, matching the clock set on the condition
        // variable in pal_telnet_connect, so spurious wake-ups resume waiting for the same 10 s
        // rather than restarting it.
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += TELNET_KEEPALIVE_PERIOD_S;
        pthread_mutex_lock(&s->wake_mutex);
        // Leaves on time-out or once keepalive_running is false; the flag is read under
        // wake_mutex, and disconnect clears it under the same mutex, so its signal cannot slip in
        // between the check and the wait.
        while (s->keepalive_running.load() &&
               pthread_cond_timedwait(&s->wake, &s->wake_mutex, &deadline) != ETIMEDOUT) {
        }
        pthread_mutex_unlock(&s->wake_mutex);
        // Ends the thread when it is being stopped or when a failed send or receive has already
        // marked the session lost.
        if (!s->keepalive_running.load() || !s->connected.load()) break;
        // Commands count as activity: a busy session needs no keep-alive.
        if (time(nullptr) - s->last_activity.load() > TELNET_KEEPALIVE_IDLE_S) {
            char answer[TELNET_SHORT_ANSWER];
            // The empty command goes out as a bare line end; with 1000 ms this is 20 rounds. Only
            // -1 counts as failure: a time-out with no prompt still returns a byte count, so this
            // catches send and receive errors or a closed connection, not a silent console.
            if (pal_telnet_cmd_exchange(s, "", answer, sizeof(answer), TELNET_KEEPALIVE_TIMEOUT_MS) < 0) {
                PAL_TRACE(SDK_TRACE_ERR, "Keepalive check failed, connection may be lost");
                s->connected.store(false);
                break;
            }
        }
    }
    return nullptr;
}

bool telnet_resolve(const char* host, in_addr* addr) {
    // A dotted-quad address needs no lookup; anything else goes to getaddrinfo, limited to IPv4.
    if (inet_pton(AF_INET, host, addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    *addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

// The number after "Read value": the first hexadecimal number introduced by
// "0x", or by "0X" when the answer has no "0x" after it.
bool telnet_parse_read_value(const char* answer, uint32_t* value) {
    const char* p = strstr(answer, "Read value");
    if (!p) return false;
    const char* hex = strstr(p, "0x");
    if (!hex) hex = strstr(p, "0X");
    // Requires a hex digit right after the prefix, so a bare "0x" followed by text is rejected.
    if (!hex || !isxdigit(static_cast<unsigned char>(hex[2]))) return false;
    *value = static_cast<uint32_t>(strtoull(hex + 2, nullptr, 16));
    return true;
}

// A command line in the 128-byte buffer the slots use; false when it does
// not fit.
bool telnet_format(char (&cmd)[128], const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool telnet_format(char (&cmd)[128], const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf returns the length the whole line would need, so n >= 128 means it was cut; the
    // caller then sends nothing and reports the access as failed.
    int n = vsnprintf(cmd, sizeof(cmd), fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(cmd)) {
        PAL_TRACE(SDK_TRACE_ERR, "Command buffer too small");
        return false;
    }
    return true;
}

// One "devmem <addr> 32" exchange per word, 4 bytes apart: addr 0x1000 with 3 words reads 0x1000,
// 0x1004 and 0x1008. The first failure ends the loop, leaving the words before it already filled
// in.
pal_ret_t pal_telnet_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words) {
    pal_telnet_session_s* s = g_pal_telnet_session.load();
    if (!s) return PAL_RET_OK;
    for (uint32_t i = 0; i < num_words; i++) {
        const uint64_t a = addr + 4ull * i;
        char cmd[128];
        if (!telnet_format(cmd, "devmem 0x%lx 32", a) || pal_telnet_devmem(s, cmd, &data[i]) != 0) {
            PAL_TRACE(SDK_TRACE_ERR, "Register read failed on telnet, addr 0x%lx", a);
            return PAL_RET_NOK;
        }
    }
    return PAL_RET_OK;
}

// Same stepping as the read; success only means the console exchange had no send or receive error,
// because pal_telnet_devmem with a null value does not parse the answer.
pal_ret_t pal_telnet_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words) {
    pal_telnet_session_s* s = g_pal_telnet_session.load();
    if (!s) return PAL_RET_OK;
    for (uint32_t i = 0; i < num_words; i++) {
        const uint64_t a = addr + 4ull * i;
        char cmd[128];
        if (!telnet_format(cmd, "devmem 0x%lx 32 0x%x", a, data[i]) || pal_telnet_devmem(s, cmd, nullptr) != 0) {
            PAL_TRACE(SDK_TRACE_ERR, "Register write failed on telnet, addr 0x%lx", a);
            return PAL_RET_NOK;
        }
    }
    return PAL_RET_OK;
}

// One 8-bit devmem exchange per byte, each allowed up to 5 s, so 16 bytes cost 16 round trips; the
// last argument is ignored.
pal_ret_t pal_telnet_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t) {
    pal_telnet_session_s* s = g_pal_telnet_session.load();
    if (!s) return PAL_RET_OK;
    if (!data || size == 0) {
        PAL_TRACE(SDK_TRACE_ERR, "Invalid parameters");
        return PAL_RET_NOK;
    }
    for (uint64_t i = 0; i < size; i++) {
        char cmd[128];
        uint32_t value = 0;
        if (!telnet_format(cmd, "devmem 0x%lx 8", addr + i) || pal_telnet_devmem(s, cmd, &value) != 0) {
            PAL_TRACE(SDK_TRACE_ERR, "Memory read failed at address 0x%lx", addr + i);
            return PAL_RET_NOK;
        }
        // The answer is parsed as 32 bits and only its low byte is kept.
        data[i] = static_cast<uint8_t>(value);
    }
    return PAL_RET_OK;
}

pal_ret_t pal_telnet_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t) {
    pal_telnet_session_s* s = g_pal_telnet_session.load();
    if (!s) return PAL_RET_OK;
    if (!data || size == 0) {
        PAL_TRACE(SDK_TRACE_ERR, "Invalid parameters");
        return PAL_RET_NOK;
    }
    for (uint64_t i = 0; i < size; i++) {
        char cmd[128];
        // data[i] is promoted to int for %x, so each byte prints as 0x0 to 0xff.
        if (!telnet_format(cmd, "devmem 0x%lx 8 0x%x", addr + i, data[i]) || pal_telnet_devmem(s, cmd, nullptr) != 0) {
            PAL_TRACE(SDK_TRACE_ERR, "Memory write failed at address 0x%lx", addr + i);
            return PAL_RET_NOK;
        }
    }
    return PAL_RET_OK;
}

// These entries report PAL_RET_NOK without any console traffic; sbus_read hands that value back
// converted to uint32_t as its result.
uint32_t pal_telnet_sbus_read(uint32_t, uint32_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_sbus_write(uint32_t, uint32_t, uint32_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_sbus_reset(uint32_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_ring_db16(uint64_t, uint16_t) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_ring_db32(uint64_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_ring_db64(uint64_t, uint64_t) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_step_cpu_pkt(const uint8_t*, uint64_t) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_ptov(uint64_t, uint64_t*) { return PAL_RET_NOK; }
pal_ret_t pal_telnet_vtop(uint64_t, uint64_t*) { return PAL_RET_NOK; }
// mem_set and reg_batch_write report success without sending any command.
pal_ret_t pal_telnet_mem_set(uint64_t, uint8_t, uint64_t, uint32_t) { return PAL_RET_OK; }
pal_ret_t pal_telnet_reg_batch_write(uint64_t, uint32_t*, uint32_t, uint32_t, uint32_t) { return PAL_RET_OK; }
// Every port is reported present, whatever its number.
bool pal_telnet_is_qsfp_port_present(int32_t) { return true; }

pal_ret_t pal_telnet_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t, uint32_t, uint32_t) {
    // The bytes come from pal_qsfp_sample_copy, not from the card; its false result becomes
    // PAL_RET_NOK.
    if (!pal_qsfp_sample_copy(buffer, size, offset)) return PAL_RET_NOK;
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL default pal_telnet_qsfp_read");
    return PAL_RET_OK;
}

pal_ret_t pal_telnet_qsfp_write(const uint8_t*, uint32_t, uint32_t, qsfp_page_t, uint32_t, uint32_t) {
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL default pal_telnet_qsfp_write");
    return PAL_RET_OK;
}

pal_ret_t pal_telnet_qsfp_dom_read(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL default pal_telnet_qsfp_dom_read");
    return PAL_RET_OK;
}

// No mapping is offered and no memory region is reported available; LED and reset reason are
// always 0, and the sub-ASIC comes from the environment helper.
void* pal_telnet_mem_map(uint64_t, uint64_t) { return nullptr; }
int32_t pal_telnet_get_system_led() { return 0; }
int32_t pal_telnet_get_rst_reason() { return 0; }
int32_t pal_telnet_get_sub_asic() { return pal_sub_asic_from_env(); }
bool pal_telnet_is_mem_region_avail(uint64_t, uint64_t) { return false; }

// The process's session, from the environment; the console's own log output
// is switched off so that it cannot interleave with the answers.
pal_ret_t pal_telnet_session_open() {
    // Disconnecting a previous session first keeps one socket and one keep-alive thread per
    // process.
    if (pal_telnet_session_s* old = g_pal_telnet_session.load()) pal_telnet_disconnect(old);
    const char* port_text = getenv("PAL_TELNET_PORT");
    const char* host = getenv("PAL_TELNET_IPADDR");
    if (!port_text || !host) {
        PAL_TRACE(SDK_TRACE_ERR, "Telnet port or ip-addr is not given");
        return PAL_RET_NOK;
    }
    // strtol stops at the first non-digit and the mask keeps 16 bits: "23" gives 23, "65559" also
    // gives 23, and "abc" gives 0, which pal_telnet_connect rejects.
    const int32_t port = static_cast<int32_t>(strtol(port_text, nullptr, 10) & 0xffff);
    pal_telnet_session_s* s = pal_telnet_connect(host, port);
    if (!s) {
        PAL_TRACE(SDK_TRACE_ERR, "Telnet connection failed");
        return PAL_RET_NOK;
    }
    // Published before the start-up commands; their answers all share one buffer and are never
    // checked, so a session whose console does not answer still returns PAL_RET_OK.
    g_pal_telnet_session.store(s);
    char answer[TELNET_ANSWER_MAX];
    // 100 ms allows only 2 rounds.
    pal_telnet_cmd_exchange(s, "test", answer, sizeof(answer), 100);
    pal_telnet_cmd_exchange(s, "show version", answer, sizeof(answer), TELNET_DEVMEM_TIMEOUT_MS);
    // pal_telnet_disconnect sends the matching enable before closing the socket.
    pal_telnet_cmd_exchange(s, "log backend log_backend_uart disable", answer, sizeof(answer),
                            TELNET_DEVMEM_TIMEOUT_MS);
    return PAL_RET_OK;
}

}  // namespace

// Each failure after the socket exists goes through fail(), which closes the socket and frees the
// session; on success the caller owns the session and must release it with pal_telnet_disconnect.
pal_telnet_session_s* pal_telnet_connect(const char* host, int32_t port) {
    if (!host || port < 1 || port > 65535) {
        PAL_TRACE(SDK_TRACE_ERR, "Invalid IP address or port");
        return nullptr;
    }
    auto* s = new (std::nothrow) pal_telnet_session_s();
    if (!s) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to allocate memory for session");
        return nullptr;
    }
    s->sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->sock < 0) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to create socket");
        delete s;
        return nullptr;
    }
    auto fail = [s]() -> pal_telnet_session_s* {
        close(s->sock);
        delete s;
        return nullptr;
    };
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (!telnet_resolve(host, &addr.sin_addr)) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to resolve hostname");
        return fail();
    }
    if (connect(s->sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to connect: %s", strerror(errno));
        return fail();
    }
    // Both copies are cut to fit the fixed buffers: at most 63 host characters and 31 prompt
    // characters.
    snprintf(s->host, sizeof(s->host), "%s", host);
    s->port = static_cast<uint16_t>(port);
    snprintf(s->prompt, sizeof(s->prompt), "%s", TELNET_PROMPT);
    // connected and last_activity are set before the thread starts, so its first wake finds a
    // live, freshly used session.
    s->connected.store(true);
    telnet_touch(s);
    int rc = pthread_mutex_init(&s->mutex, nullptr);
    if (rc != 0) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to initialize mutex: %s", strerror(rc));
        return fail();
    }
    pthread_condattr_t cattr;
    pthread_condattr_init(&cattr);
    // The keep-alive thread builds its deadline on CLOCK_MONOTONIC, so the condition variable must
    // time out against the same clock.
    pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
    pthread_mutex_init(&s->wake_mutex, nullptr);
    pthread_cond_init(&s->wake, &cattr);
    pthread_condattr_destroy(&cattr);
    // Set before pthread_create: the thread's wait loop and exit check both read it, and with it
    // false the thread would end at once.
    s->keepalive_running.store(true);
    rc = pthread_create(&s->keepalive, nullptr, telnet_keepalive, s);
    if (rc != 0) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to create keepalive thread: %s", strerror(rc));
        s->keepalive_running.store(false);
        pthread_cond_destroy(&s->wake);
        pthread_mutex_destroy(&s->wake_mutex);
        pthread_mutex_destroy(&s->mutex);
        return fail();
    }
    return s;
}

bool pal_telnet_is_connected(pal_telnet_session_s* session) { return session && session->connected.load(); }

int32_t pal_telnet_cmd_exchange(pal_telnet_session_s* s, const char* cmd, char* reply, size_t capacity,
                                int32_t timeout_ms) {
    if (!s || !cmd || !reply || capacity == 0) {
        PAL_TRACE(SDK_TRACE_ERR, "Invalid parameters");
        return -1;
    }
    // s->mutex is held for the whole exchange so the keep-alive thread and accessor calls never
    // interleave lines or answers on the socket; every return after this goes through done().
    pthread_mutex_lock(&s->mutex);
    auto done = [s](int32_t rc) {
        pthread_mutex_unlock(&s->mutex);
        return rc;
    };
    if (!s->connected.load()) {
        PAL_TRACE(SDK_TRACE_ERR, "Session not connected");
        return done(-1);
    }
    char line[TELNET_LINE_MAX];
    int n = snprintf(line, sizeof(line), "%s\n", cmd);
    // len is capped at what snprintf stored, at most 1023 bytes, so send never reads past line.
    size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof(line) - 1);
    if (send(s->sock, line, len, MSG_NOSIGNAL) != static_cast<ssize_t>(len)) {
        PAL_TRACE(SDK_TRACE_ERR, "Send failed: %s", strerror(errno));
        s->connected.store(false);
        return done(-1);
    }
    // Zeroing first makes a time-out with nothing received an empty string, and keeps reply
    // terminated for strstr.
    memset(reply, 0, capacity);
    // A time-out below 1 ms only sends the line and returns 0 without reading.
    if (timeout_ms < 1) {
        telnet_touch(s);
        return done(0);
    }
    // Rounds round up: 1000 ms gives 20 and 100 ms gives 2.
    const int32_t rounds = (timeout_ms + TELNET_ROUND_MS - 1) / TELNET_ROUND_MS;
    const size_t prompt_len = strlen(s->prompt);
    size_t got = 0;
    // Rounds are counted, not timed: a trickle of bytes without the prompt
    // still ends after the same number of waits.
    for (int32_t round = 0; round < rounds && got < capacity - 1; round++) {
        pollfd pfd{s->sock, POLLIN, 0};
        int ready = poll(&pfd, 1, TELNET_ROUND_MS);
        if (ready < 0) {
            // An interrupted poll still uses up one of the rounds.
            if (errno == EINTR) continue;
            PAL_TRACE(SDK_TRACE_ERR, "Select failed: %s", strerror(errno));
            return done(-1);
        }
        if (ready == 0) continue;
        // poll reported data, so a non-blocking receive takes what is there without waiting
        // further.
        ssize_t r = recv(s->sock, reply + got, capacity - 1 - got, MSG_DONTWAIT);
        // A zero-byte receive means the peer closed the connection, so the session is marked lost.
        if (r == 0) {
            PAL_TRACE(SDK_TRACE_ERR, "Connection closed by remote host");
            s->connected.store(false);
            return done(-1);
        }
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            PAL_TRACE(SDK_TRACE_ERR, "Receive failed: %s", strerror(errno));
            s->connected.store(false);
            return done(-1);
        }
        got += static_cast<size_t>(r);
        reply[got] = '\0';
        // Searching the whole reply, not just the new bytes, finds a prompt that arrived split
        // across two receives.
        if (got >= prompt_len && strstr(reply, s->prompt)) break;
    }
    // Reached both when the prompt arrived and when the rounds ran out, so a quiet console still
    // counts as activity.
    telnet_touch(s);
    return done(static_cast<int32_t>(got));
}

int32_t pal_telnet_devmem(pal_telnet_session_s* s, const char* cmd, uint32_t* value) {
    if (!s || !cmd) {
        PAL_TRACE(SDK_TRACE_ERR, "Invalid parameters");
        return -1;
    }
    char answer[TELNET_ANSWER_MAX];
    // Any devmem gets up to 5000 ms, 100 rounds, to show the prompt.
    if (pal_telnet_cmd_exchange(s, cmd, answer, sizeof(answer), TELNET_DEVMEM_TIMEOUT_MS) < 0) return -1;
    // A write passes a null value, so its answer is never inspected.
    if (value && !telnet_parse_read_value(answer, value)) {
        PAL_TRACE(SDK_TRACE_ERR, "Failed to parse devmem output, \n%s\n", answer);
        return -1;
    }
    return 0;
}

void pal_telnet_disconnect(pal_telnet_session_s* s) {
    if (!s) return;
    // The flag is cleared and signalled under wake_mutex, then the thread is joined, so it can no
    // longer touch s when s is freed below.
    if (s->keepalive_running.load()) {
        pthread_mutex_lock(&s->wake_mutex);
        s->keepalive_running.store(false);
        pthread_cond_signal(&s->wake);
        pthread_mutex_unlock(&s->wake_mutex);
        pthread_join(s->keepalive, nullptr);
    }
    if (s->connected.load() && s->sock >= 0) {
        char answer[TELNET_SHORT_ANSWER];
        // Turns the console's log output back on while the socket still works; the result is
        // ignored.
        pal_telnet_cmd_exchange(s, "log backend log_backend_uart enable inf", answer, sizeof(answer),
                                TELNET_KEEPALIVE_TIMEOUT_MS);
    }
    if (s->sock >= 0) close(s->sock);
    s->sock = -1;
    s->connected.store(false);
    pal_telnet_session_s* expected = s;
    // Clears the global only when it still points at this session, so disconnecting some other
    // session leaves the process's session in place.
    g_pal_telnet_session.compare_exchange_strong(expected, nullptr);
    pthread_cond_destroy(&s->wake);
    pthread_mutex_destroy(&s->wake_mutex);
    pthread_mutex_destroy(&s->mutex);
    delete s;
}

// Fills the shared gl_pal_info table with this back-end's entries; accesses go through it once
// installed.
pal_ret_t pal_telnet_init_rwvectors() {
    pal_info_s& t = gl_pal_info;
    t.reg_read = pal_telnet_reg_read;
    t.reg_write = pal_telnet_reg_write;
    t.sbus_read = pal_telnet_sbus_read;
    t.sbus_write = pal_telnet_sbus_write;
    t.sbus_reset = pal_telnet_sbus_reset;
    t.mem_read = pal_telnet_mem_read;
    t.mem_write = pal_telnet_mem_write;
    t.ring_db16 = pal_telnet_ring_db16;
    t.ring_db32 = pal_telnet_ring_db32;
    t.ring_db64 = pal_telnet_ring_db64;
    t.step_cpu_pkt = pal_telnet_step_cpu_pkt;
    t.physical_addr_to_virtual_addr = pal_telnet_ptov;
    t.virtual_addr_to_physical_addr = pal_telnet_vtop;
    t.mem_set = pal_telnet_mem_set;
    t.reg_batch_write = pal_telnet_reg_batch_write;
    t.is_qsfp_port_present = pal_telnet_is_qsfp_port_present;
    t.qsfp_read = pal_telnet_qsfp_read;
    t.qsfp_write = pal_telnet_qsfp_write;
    t.qsfp_dom_read = pal_telnet_qsfp_dom_read;
    t.mem_map = pal_telnet_mem_map;
    t.get_system_led = pal_telnet_get_system_led;
    t.get_rst_reason = pal_telnet_get_rst_reason;
    t.get_sub_asic = pal_telnet_get_sub_asic;
    t.is_mem_region_avail = pal_telnet_is_mem_region_avail;
    return PAL_RET_OK;
}

pal_ret_t pal_init_telnet_internal(platform_type_t type, dp_mem_layout_s*) {
    // Any other platform type is rejected before anything is printed or installed.
    if (type != 3 && type != sdk::platform::PLATFORM_TYPE_X86_64) return PAL_RET_NOK;
    // The console asks for no credentials: whoever reaches that address and
    // port reads and writes the chip. Say so once, where the operator sees it.
    fprintf(stderr,
            "WARNING - PAL_TELNET_IPADDR/PAL_TELNET_PORT: register and memory access goes to the unauthenticated "
            "telnet console at %s port %s\n",
            getenv("PAL_TELNET_IPADDR") ? getenv("PAL_TELNET_IPADDR") : "",
            getenv("PAL_TELNET_PORT") ? getenv("PAL_TELNET_PORT") : "");
    // The vectors are installed before the session opens and stay installed when opening fails;
    // the accessors then find no session and return PAL_RET_OK.
    pal_telnet_init_rwvectors();
    return pal_telnet_session_open();
}

pal_ret_t pal_teardown_telnet_internal(platform_type_t) {
    // pal_telnet_disconnect returns at once on null, so teardown with no open session does
    // nothing.
    pal_telnet_disconnect(g_pal_telnet_session.load());
    return PAL_RET_OK;
}

}  // namespace sdk::lib
