// Sockets of the emulator: per card a grell node and an fwctl node (Unix
// SEQPACKET, one message per request and per reply), the SerDes-bus ring
// nodes of card 0, per card a telnet register console (TCP on 127.0.0.1), the
// control socket and the syslog receiver on /dev/log.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <deque>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "emu/core.h"
#include "emu/server.h"
#include "nic_ipc/nic_fwctl_rpc.h"
#include "sdk/platform/ipcdrv/src/protocol.h"
#include "sdk/platform/pal/src/ostrel/sbus.h"

namespace emu {

namespace {

int listen_socket(const std::string& path, int type) {
    unlink(path.c_str());
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        (type != SOCK_DGRAM && listen(fd, 128) != 0)) {
        perror(path.c_str());
        exit(1);
    }
    chmod(path.c_str(), 0666);
    return fd;
}

// Threads for the channels their listeners hand over (held, slow or long
// lived ones) and for control and console sessions. A held channel keeps its
// thread; the pool grows whenever no thread is idle, so that one never
// delays another.

std::mutex g_pool_mu;
std::condition_variable g_pool_cv;
std::deque<std::function<void()>> g_pool_jobs;
size_t g_pool_idle = 0;

void pool_thread() {
    std::unique_lock<std::mutex> lock(g_pool_mu);
    for (;;) {
        g_pool_idle++;
        g_pool_cv.wait(lock, [] { return !g_pool_jobs.empty(); });
        g_pool_idle--;
        std::function<void()> job = std::move(g_pool_jobs.front());
        g_pool_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void pool_run(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(g_pool_mu);
    g_pool_jobs.push_back(std::move(job));
    if (g_pool_idle < g_pool_jobs.size()) {
        std::thread(pool_thread).detach();
    } else {
        g_pool_cv.notify_one();
    }
}

// A blocking receive (or accept) on fd waits at most ms; 0 for no limit. Set
// once, it saves a poll before every request.
void recv_timeout_set(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

bool timed_out(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); }

void wait_for_close(int fd) {
    recv_timeout_set(fd, 0);
    char b[1];
    while (recv(fd, b, sizeof(b), 0) > 0) {
    }
}

// Runs one request through the registry (faults included).
fault dispatch(const request& req, reply& rsp) {
    std::string line = request_log_line(req);
    std::lock_guard<std::mutex> lock(g_emu().mu);
    return handle_request(req, rsp, std::move(line));
}

enum class kind_e { control, grell, fwctl, sbus, console };

// One accepted channel of a card.
struct channel_s {
    int fd;
    int card;
    kind_e kind;
    uint32_t ring;
};

// One grell message in; its answer in *out. False: drop the channel.
bool grell_request(const channel_s& ch, const uint8_t* in, ssize_t n, std::vector<uint8_t>* out, fault* f) {
    ipc_drv_hdr_t hdr;
    ipc_msg_hdr_s mh;
    if (n < 16) return false;
    memcpy(&hdr, in, 8);
    memcpy(&mh, in + 8, 8);
    // A request the real driver would refuse: drop the channel.
    if (ipc_drv_hdr_get_type(hdr) != IPC_DRV_HDR_TYPE_REQ || mh.magic != IPC_MSG_MAGIC ||
        ipc_drv_hdr_get_pld_len(hdr) + 8u != static_cast<size_t>(n) || n > IPC_MSG_MAX_SIZE) {
        fprintf(stderr, "cardemu: malformed grell request on card %d\n", ch.card);
        return false;
    }
    request req;
    req.card = ch.card;
    req.transport = transport_e::grell;
    req.endpoint = ipc_drv_hdr_get_req_endpoint(hdr);
    req.opcode = (static_cast<uint32_t>(mh.opcode_hi) << 16) | mh.opcode_lo;
    req.tag = ipc_drv_hdr_get_tag(hdr);
    req.data = in + 16;
    req.len = n - 16;
    reply rsp;
    *f = dispatch(req, rsp);
    if (f->kind == "fail") return false;
    if (rsp.data.size() > IPC_MSG_MAX_PAYLOAD) rsp.data.resize(IPC_MSG_MAX_PAYLOAD);
    out->resize(16 + rsp.data.size());
    ipc_drv_hdr_t rh = 0;
    ipc_drv_hdr_set_type(&rh, IPC_DRV_HDR_TYPE_RSP);
    ipc_drv_hdr_set_tag(&rh, ipc_drv_hdr_get_tag(hdr));
    ipc_drv_hdr_set_pld_len(&rh, static_cast<uint16_t>(8 + rsp.data.size() + (f->kind == "claim" ? f->value : 0)));
    ipc_drv_hdr_set_rsp_errno(&rh, rsp.err);
    if (f->kind == "type") rh = (rh & ~7ull) | IPC_DRV_HDR_TYPE_REQ;
    ipc_msg_hdr_s rm = mh;
    rm.version = IPC_MSG_VERSION;
    if (f->kind == "magic") rm.magic = 0x12345678;
    if (f->kind == "version") rm.version = 2;
    if (f->kind == "opcode") rm.opcode_lo ^= 1;
    memcpy(out->data(), &rh, 8);
    memcpy(out->data() + 8, &rm, 8);
    if (!rsp.data.empty()) memcpy(out->data() + 16, rsp.data.data(), rsp.data.size());
    return true;
}

// One fwctl RPC in; the ioctl's answer in *out.
bool fwctl_request(const channel_s& ch, const uint8_t* in, ssize_t n, std::vector<uint8_t>* out, fault* f) {
    fwctl_rpc_s io;
    fwctl_rpc_record_s rpc;
    if (n < 80) return false;
    memcpy(&io, in, 32);
    memcpy(&rpc, in + 32, 48);
    fwctl_sock_answer_s ans{0, 0, 0};
    reply rsp;
    if (io.size != 32 || io.in_len != 48 || io.out_len != 48 || rpc.req_len != static_cast<size_t>(n) - 80 ||
        io.scope > 2) {
        ans.result = -EINVAL;
    } else {
        request req;
        req.card = ch.card;
        req.transport = transport_e::fwctl;
        req.endpoint = rpc.endpoint;
        req.opcode = rpc.opcode;
        req.scope = io.scope;
        req.data = in + 80;
        req.len = rpc.req_len;
        *f = dispatch(req, rsp);
    }
    if (f->kind == "fail" || f->kind == "magic" || f->kind == "type" || f->kind == "version" ||
        f->kind == "opcode" || f->kind == "claim") {
        ans.result = -EIO;
    } else if (ans.result == 0 && rsp.data.size() > rpc.rsp_len) {
        ans.result = -ENOSPC;
    }
    out->resize(sizeof(ans));
    if (ans.result == 0) {
        ans.status = rsp.err;
        ans.len = static_cast<uint32_t>(rsp.data.size());
        out->insert(out->end(), rsp.data.begin(), rsp.data.end());
    }
    memcpy(out->data(), &ans, sizeof(ans));
    return true;
}

// One SerDes-bus ioctl in: the request number and the 12-byte record; the
// ioctl's result and the record out.
bool sbus_request(const channel_s& ch, const uint8_t* in, ssize_t n, std::vector<uint8_t>* out, fault* f) {
    pal_sbus_sock_req_s q;
    if (n != static_cast<ssize_t>(sizeof(q))) return false;
    memcpy(&q, in, sizeof(q));
    request req;
    req.card = ch.card;
    req.transport = transport_e::sbus;
    req.endpoint = ch.ring;
    req.opcode = q.request;
    req.data = reinterpret_cast<const uint8_t*>(&q.rec);
    req.len = sizeof(q.rec);
    reply rsp;
    *f = dispatch(req, rsp);
    if (f->kind == "fail") return false;
    pal_sbus_sock_rsp_s a{rsp.err ? -static_cast<int32_t>(rsp.err) : 0, q.rec};
    memcpy(&a.rec, rsp.data.data(), std::min(rsp.data.size(), sizeof(a.rec)));
    out->resize(sizeof(a));
    memcpy(out->data(), &a, sizeof(a));
    return true;
}


// How long the thread that accepted a channel keeps serving it: the host
// opens a channel per request and closes it right after the answer, so the
// listener answers it itself (no hand-over to another thread on the way); a
// channel that stays quiet longer, or whose answer a fault holds back, goes
// to the pool and the listener is free for the card's next channel.
constexpr int k_inline_idle_ms = 2;

void channel_serve(channel_s ch, int idle_ms) {
    const bool inline_ = idle_ms >= 0;
    std::vector<uint8_t> in(ch.kind == kind_e::fwctl ? (1 << 20) : 4096);
    // The accepted channel took the listener's time-out along.
    recv_timeout_set(ch.fd, inline_ ? idle_ms : 0);
    for (;;) {
        ssize_t n;
        while ((n = recv(ch.fd, in.data(), in.size(), 0)) < 0 && errno == EINTR) {
        }
        if (inline_ && timed_out(n)) {
            pool_run([ch] { channel_serve(ch, -1); });
            return;
        }
        if (n <= 0) break;
        std::vector<uint8_t> out;
        fault f;
        bool ok = ch.kind == kind_e::grell   ? grell_request(ch, in.data(), n, &out, &f)
                  : ch.kind == kind_e::fwctl ? fwctl_request(ch, in.data(), n, &out, &f)
                                             : sbus_request(ch, in.data(), n, &out, &f);
        if (!ok) break;
        // No answer at all: the channel is held until the host gives up.
        if (f.kind == "noreply") {
            if (inline_) {
                pool_run([ch] {
                    wait_for_close(ch.fd);
                    close(ch.fd);
                });
                return;
            }
            wait_for_close(ch.fd);
            break;
        }
        if (f.kind == "delay") {
            if (inline_) {
                pool_run([ch, out = std::move(out), ms = f.value] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    if (send(ch.fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) {
                        close(ch.fd);
                    } else {
                        channel_serve(ch, -1);
                    }
                });
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(f.value));
        }
        if (send(ch.fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
    }
    close(ch.fd);
}

// Line by line: each command line gets its answer and the prompt in one
// write, and nothing else is ever sent (no greeting, no echo), so that a
// client that reads up to the prompt stays in step.
void serve_console(int fd, int card) {
    std::string pending;
    char b[4096];
    for (;;) {
        ssize_t n = recv(fd, b, sizeof(b), 0);
        if (n <= 0) break;
        pending.append(b, static_cast<size_t>(n));
        size_t nl;
        bool ok = true;
        while (ok && (nl = pending.find('\n')) != std::string::npos) {
            std::string out = console_line(card, pending.substr(0, nl)) + CONSOLE_PROMPT;
            pending.erase(0, nl + 1);
            ok = send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
        }
        if (!ok || pending.size() > 65536) break;
    }
    close(fd);
}

int listen_console(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        perror("console");
        exit(1);
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

void serve_control(int fd) {
    std::string req;
    char b[4096];
    ssize_t n;
    while ((n = recv(fd, b, sizeof(b), 0)) > 0) req.append(b, n);
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < req.size(); i++) {
        if (req[i] == '\0') {
            args.push_back(req.substr(start, i - start));
            start = i + 1;
        }
    }
    bool ok = true;
    bool stop = !args.empty() && args[0] == "shutdown";
    std::string text = stop ? "" : control(args, &ok);
    std::string out = std::string(1, ok ? '0' : '1') + text;
    size_t sent = 0;
    while (sent < out.size()) {
        ssize_t w = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += w;
    }
    close(fd);
    if (stop) _exit(0);
}

void serve_syslog(int fd) {
    char b[8192];
    for (;;) {
        ssize_t n = recv(fd, b, sizeof(b), 0);
        if (n <= 0) continue;
        std::string rec(b, n);
        while (!rec.empty() && (rec.back() == '\n' || rec.back() == '\0')) rec.pop_back();
        std::lock_guard<std::mutex> lock(g_emu().mu);
        g_emu().syslog.push_back(rec);
    }
}

}  // namespace


int serve(int ncards, bool daemon) {
    check_private_trees();
    emulator& e = g_emu();
    const char* run = getenv("CARDEMU_RUN");
    std::string rundir = run && *run ? run : "/run/cardemu";
    std::filesystem::create_directories(rundir);
    attrfs_mount(rundir + "/sysattr");
    {
        std::lock_guard<std::mutex> lock(e.mu);
        e.ncards = ncards;
        reset_locked();
    }
    std::filesystem::create_directories("/dev/fwctl");

    struct listener {
        int fd;
        int card;
        kind_e kind;
        uint32_t ring = 0;
    };
    std::vector<listener> ls;
    std::vector<int> console_ports;
    for (int i = 0; i < ncards; i++) {
        const card_topology t = make_topology(i);
        ls.push_back({listen_socket(t.grell_node, SOCK_SEQPACKET), i, kind_e::grell});
        ls.push_back({listen_socket(t.fwctl_node, SOCK_SEQPACKET), i, kind_e::fwctl});
        int port = 0;
        ls.push_back({listen_console(&port), i, kind_e::console});
        console_ports.push_back(port);
    }
    if (ncards > 0) {
        ls.push_back({listen_socket("/dev/grellipcdev", SOCK_SEQPACKET), 0, kind_e::grell});
        // The host's SerDes-bus nodes are not per card: they reach the first.
        for (uint32_t ring = 0; ring < PAL_SBUS_RINGS; ring++) {
            ls.push_back({listen_socket("/dev/sbus" + std::to_string(ring), SOCK_SEQPACKET), 0, kind_e::sbus, ring});
        }
    }
    {
        std::lock_guard<std::mutex> lock(e.mu);
        e.telnet_ports = console_ports;
    }
    ls.push_back({listen_socket(rundir + "/ctl.sock", SOCK_STREAM), -1, kind_e::control});
    int logfd = listen_socket("/dev/log", SOCK_DGRAM);

    if (daemon) {
        // Every socket listens already, so the caller may talk to us as soon
        // as the parent returns.
        pid_t pid = fork();
        if (pid < 0) {
            perror("fork");
            return 1;
        }
        if (pid > 0) return 0;
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            close(null);
        }
    }
    attrfs_serve();
    for (serve_start_fn fn : serve_starts()) fn();
    std::thread(serve_syslog, logfd).detach();
    // One thread per listening socket: a card's channels never wait for
    // another card's.
    for (const auto& l : ls) {
        std::thread([l] {
            const bool card_channel = l.kind == kind_e::grell || l.kind == kind_e::fwctl;
            // A card's listener looks at its hold every 50 ms while idle.
            if (card_channel) recv_timeout_set(l.fd, 50);
            for (;;) {
                // A card whose listener does not accept: connections wait in
                // the backlog, and once it is full connecting blocks.
                if (card_channel && listener_held(l.card)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                int c = accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) {
                    if (errno == EINTR || errno == ECONNABORTED || (card_channel && timed_out(c))) continue;
                    perror("accept");
                    return;
                }
                if (l.kind == kind_e::control) {
                    pool_run([c] { serve_control(c); });
                } else if (l.kind == kind_e::console) {
                    pool_run([c, card = l.card] { serve_console(c, card); });
                } else {
                    channel_serve({c, l.card, l.kind, l.ring}, k_inline_idle_ms);
                }
            }
        }).detach();
    }
    for (;;) pause();
}

int ctl_main(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        fputs(ctl_usage().c_str(), stdout);
        return 0;
    }
    const char* run = getenv("CARDEMU_RUN");
    std::string path = std::string(run && *run ? run : "/run/cardemu") + "/ctl.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        fprintf(stderr, "cardemu: cannot reach the emulator at %s: %s\n", path.c_str(), strerror(errno));
        return 2;
    }
    std::string req;
    for (const auto& a : args) req += a + '\0';
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) < 0) return 2;
    shutdown(fd, SHUT_WR);
    std::string out;
    char b[65536];
    ssize_t n;
    while ((n = recv(fd, b, sizeof(b), 0)) > 0) out.append(b, n);
    close(fd);
    if (out.empty()) return args.size() == 1 && args[0] == "shutdown" ? 0 : 2;
    fwrite(out.data() + 1, 1, out.size() - 1, out[0] == '0' ? stdout : stderr);
    return out[0] == '0' ? 0 : 1;
}

}  // namespace emu
