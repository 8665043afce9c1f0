// The telnet back-end's console session: every 32-bit register access and
// every memory byte becomes one "devmem" line on a text console of the card
// reached over TCP, and the value comes back in the console's answer. One
// session per process, with a keep-alive thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace sdk::lib {

struct pal_telnet_session_s {
    int32_t sock = -1;
    char host[64] = {};
    uint16_t port = 0;
    std::atomic<bool> connected{false};
    char prompt[32] = {};  // ends each answer of the console
    std::atomic<time_t> last_activity{0};
    pthread_t keepalive;
    std::atomic<bool> keepalive_running{false};
    pthread_mutex_t mutex;  // one exchange at a time on the socket
    // Lets a disconnect wake the keep-alive thread rather than wait out its sleep.
    pthread_mutex_t wake_mutex;
    pthread_cond_t wake;
};

pal_telnet_session_s* pal_telnet_connect(const char* host, int32_t port);
bool pal_telnet_is_connected(pal_telnet_session_s* session);
// Sends one command line and collects the answer until it holds the prompt,
// for at most ceil(timeout_ms / 50) rounds of 50 ms: the bytes received, or -1.
int32_t pal_telnet_cmd_exchange(pal_telnet_session_s* session, const char* cmd, char* reply, size_t capacity,
                                int32_t timeout_ms);
// One devmem line; with value, the number after "Read value" in the answer.
// 0 or -1.
int32_t pal_telnet_devmem(pal_telnet_session_s* session, const char* cmd, uint32_t* value);
void pal_telnet_disconnect(pal_telnet_session_s* session);

}  // namespace sdk::lib
