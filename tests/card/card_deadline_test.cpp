// One deadline from card selection to output: a card that does not answer
// (its DEVICE_INFO held for ever or for longer than the time-out, or its
// listener accepting no channel), through either transport, costs a per-card
// command its time-out once; that card fails with the time-out text and the
// others are shown.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

class Deadline : public CardCmd {};

TEST_F(Deadline, SilentCardCostsTheTimeOutOnce) {
    struct setup_s {
        const char* label;
        std::vector<std::string> ctl;  // control requests that make card 0 silent
        int timeout_s = 3;
    };
    const setup_s setups[] = {
        {"no answer over grell", {"fault add 0 19 0x10001 noreply"}},
        {"no answer over fwctl", {"bind 0 grell off", "fault add 0 19 0x10001 noreply"}},
        {"answer after 5 s", {"fault add 0 19 0x10001 delay 5000"}},
        {"listener never accepts", {"fault add 0 * * noaccept"}},
        // Selection's read ends 1 s before the deadline and the card is silent
        // from then on: its worker has only that second left, not a time-out
        // of its own (which would make the run take 19 s). times=5: the five
        // runs side by side each get one slow answer.
        {"slow at selection, silent after", {"fault add 0 * * delay 9000 times=5", "fault add 0 * * noreply"}, 10},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"show", "card"},           {"show", "card", "-j"},     {"show", "card", "time"},
        {"show", "card", "heartbeat"}, {"show", "multiplane"},
    };
    // The five side by side, to keep the wait short; each run is timed alone.
    auto run_all = [&](int timeout_s) {
        std::vector<std::future<std::pair<testsupport::run_result, double>>> runs;
        for (const auto& args : commands) {
            runs.push_back(std::async(std::launch::async, [&, args, timeout_s] {
                const auto t0 = std::chrono::steady_clock::now();
                auto r = tarvok(args, {"TARVOK_CMD_TIMEOUT=" + std::to_string(timeout_s)});
                return std::make_pair(r, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }));
        }
        std::vector<std::pair<testsupport::run_result, double>> results;
        for (auto& run : runs) results.push_back(run.get());
        return results;
    };
    // What the runs cost on this machine with every card answering: their own
    // work, which the time-out does not bound (well under 2 s on an idle one;
    // measured with a time-out a loaded machine cannot reach).
    // Taken again before each setup, the load of a shared machine changing.
    auto base_now = [&] {
        double base = 0;
        for (const auto& [r, secs] : run_all(60)) {
            EXPECT_EQ(r.status, 0) << r.err;
            base = std::max(base, secs);
        }
        return base;
    };
    for (const auto& s : setups) {
        SCOPED_TRACE(s.label);
        emu::reset();
        const double base = base_now();
        for (const auto& line : s.ctl) emu::ctl(line);
        auto results = run_all(s.timeout_s);
        for (size_t i = 0; i < commands.size(); i++) {
            SCOPED_TRACE(commands[i].back());
            const auto& [r, secs] = results[i];
            // The time-out once, beside what the runs cost anyway (twice that,
            // for a loaded machine's swings).
            EXPECT_LT(secs, s.timeout_s + 2 * std::max(base, 1.0) + 1) << "with every card answering: " << base;
            EXPECT_EQ(r.status, 255) << r.err;
            EXPECT_EQ(r.err.find(prefix(0) + "ERROR - Connection timed out\n"), 0u) << r.err;
            EXPECT_EQ(r.err.find(uuid(1)), std::string::npos) << r.err;
            EXPECT_NE(r.out.find(uuid(1)), std::string::npos) << r.out;
        }
    }
}

// Selection opens every card's channel from one thread: a card whose node
// keeps the channel waiting (a listener that accepts nothing, its backlog
// full) must not hold up the cards after it. It fails with the time-out
// text; the others are shown, within the time-out.
TEST_F(Deadline, NodeThatKeepsTheChannelWaitingHoldsUpNoOtherCard) {
    emu::ctl("fault add 0 * * noaccept");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "/dev/grellipcdev0");
    std::vector<int> held;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            const int err = errno;
            close(fd);
            ASSERT_EQ(err, EAGAIN) << strerror(err);
            break;
        }
        held.push_back(fd);
        ASSERT_LT(held.size(), 100000u) << "the backlog never filled";
    }
    for (const char* json : {"", "-j"}) {
        std::vector<std::string> args = {"show", "card"};
        if (*json) args.push_back(json);
        SCOPED_TRACE(json);
        const auto t0 = std::chrono::steady_clock::now();
        auto r = tarvok(args, {"TARVOK_CMD_TIMEOUT=3"});
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(secs, 8) << r.err;
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_EQ(r.err.find(prefix(0) + "ERROR - Connection timed out\n"), 0u) << r.err;
        EXPECT_NE(r.out.find(uuid(1)), std::string::npos) << r.out;
    }
    for (int fd : held) close(fd);
}

}  // namespace

