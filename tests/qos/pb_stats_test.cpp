// The packet-buffer statistics engine against the emulated cards: the PF
// statistics exchange, the collection in a forked child per card with the
// chip's windows answered through card 0's console, clearing, and what a
// child leaves behind when its parent dies.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "commands/qos/pb_stats.h"
#include "sdk/lib/pal/card_sdk.h"
#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// A PF_STATS_GET request as the card log shows it: PF, reset flag, 3 zero bytes.
std::string pf_req_hex(uint32_t pf, bool reset) {
    char b[32];
    snprintf(b, sizeof(b), "%02x000000%02x000000", pf, reset ? 1 : 0);
    return b;
}

class PbStats : public CardCmd {
  protected:
    static void SetUpTestSuite() { setenv("TARVOK_CMD_TIMEOUT", "20", 1); }

    void SetUp() override {
        CardCmd::SetUp();
        std::string port = emu::ctl("telnet 0");
        while (!port.empty() && port.back() == '\n') port.pop_back();
        setenv("PAL_TELNET_IPADDR", "127.0.0.1", 1);
        setenv("PAL_TELNET_PORT", port.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PAL_TELNET_IPADDR");
        unsetenv("PAL_TELNET_PORT");
    }

    card_s card(int i) const {
        card_s c;
        c.uuid = uuid(i);
        c.bdf = cards[i].bdf;
        c.rsc_bdf = cards[i].rsc;
        c.grell_bdf = cards[i].grell;
        c.core_bdf = cards[i].core;
        return c;
    }

    // Console writes to card 0 as the chip's own register interface takes
    // them, from a process of their own: the test process never sets up the
    // dispatch layer, which its forked children would otherwise inherit.
    void console_write(std::initializer_list<std::pair<uint64_t, uint32_t>> writes) {
        const std::string rsc = cards[0].rsc;
        pid_t pid = fork();
        if (pid == 0) {
            if (card_sdk_map(rsc) != CARD_SDK_MAP_OK) _exit(1);
            for (const auto& [pa, v] : writes) {
                if (pal_reg_wr32(pa, v) != 0) _exit(2);
            }
            _exit(0);
        }
        int ws = -1;
        ASSERT_EQ(waitpid(pid, &ws, 0), pid);
        ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
    }
    // Input buffer occupancy of TM port 10 (kind 1, group 8, high 2) or 9
    // (group 8 + queue % 8): select word, then the first data word in cells.
    void seed_occupancy(uint32_t tm_port, uint32_t queue, uint32_t cells) {
        const uint32_t group = 8 + (tm_port == 9 ? queue % 8 : queue % 4);
        const uint32_t sel = 1 | 1 << 1 | queue << 3 | group << 9 | 2 << 14;
        console_write({{0x41e42e28, sel}, {0x41e42e70, cells}, {0x41e42e74, 0}, {0x41e42e78, 0}});
    }

    std::shared_ptr<card_pb_ctxt_s> collect(int i) {
        auto c = std::make_shared<card_pb_ctxt_s>();
        c->card = card(i);
        card_pb_stats_get_cb(*c);
        return c;
    }
};

TEST_F(PbStats, HealthyCardEveryPortInOrder) {
    set(0, "pf_stats", "3:2:100");
    seed_occupancy(10, 20, 5);
    auto c = collect(0);
    EXPECT_EQ(c->status, 0);
    EXPECT_EQ(c->error, "");
    ASSERT_EQ(c->stats.count, 12u);
    const uint32_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
    const uint32_t types[] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 1, 2};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(c->stats.ports[i].tm_port, order[i]);
        EXPECT_EQ(c->stats.ports[i].port_type, types[i]);
        EXPECT_EQ(c->stats.ports[i].pf.pf, i < 8 ? order[i] : 0u);
    }
    const auto& in = c->stats.ports[3].pf.ingress[2];
    const auto& out = c->stats.ports[3].pf.egress[2];
    EXPECT_EQ(in.valid, 1);
    EXPECT_EQ(in.queue, 2u);
    EXPECT_EQ(std::vector<uint64_t>({in.pkt_count, in.byte_count, in.pkt_drop, in.byte_drop, in.queue_size}),
              std::vector<uint64_t>({100, 101, 102, 103, 104}));
    EXPECT_EQ(std::vector<uint64_t>({out.pkt_count, out.byte_count, out.queue_size}),
              std::vector<uint64_t>({105, 106, 107}));
    EXPECT_EQ(c->stats.ports[3].pf.ingress[1].pkt_count, 0u);
    EXPECT_EQ(c->stats.ports[9].queues.iq[20].buffer_occupancy, 1920u);
    EXPECT_EQ(c->stats.ports[9].queues.iq[20].valid, 1);
    EXPECT_EQ(c->stats.ports[8].queues.iq[20].buffer_occupancy, 0u);

    auto s = std::make_shared<card_pb_ctxt_s>();
    s->card = card(0);
    card_pb_stats_summary_get_cb(*s);
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(s->error, "");
}

// The summary reads its registers through a window of their pages, side by
// side, and what it reads there is the card's: each seeded register lands in
// its own field, and a reader that maps the card itself finds every page in
// the window and the same summary as one read through the BAR's mapping.
TEST_F(PbStats, SummaryReadsItsRegistersThroughTheWindow) {
    console_write({
        {0x41e403b0, 0x00640000}, {0x41e403b4, 0}, {0x41e403b8, 0},  // uplink in: 100
        {0x41c00540, 0x005a0000}, {0x41c00544, 0}, {0x41c00548, 0},  // uplink out: 90
        {0x325504e0, 100}, {0x325504e4, 1}, {0x325504e8, 0},          // side 5 in: 0x1_00000064
        {0x325104e0, 1}, {0x325104e4, 0}, {0x325104e8, 0},            // side 6 in: 1
        {0x324d0530, 20}, {0x324d0534, 0}, {0x324d0538, 0},           // side 5 out: 20
        {0x32490530, 30}, {0x32490534, 0}, {0x32490538, 0},           // side 6 out: 30
        {0x324d0550, 7}, {0x32490550, 8},                             // PRD drops
        {0x41e41320, 11},                                             // PB port 4, first drop counter
    });
    auto s = std::make_shared<card_pb_ctxt_s>();
    s->card = card(0);
    card_pb_stats_summary_get_cb(*s);
    ASSERT_EQ(s->status, 0) << s->error;
    EXPECT_EQ(s->summary.uplink_in, 100u);
    EXPECT_EQ(s->summary.uplink_out, 90u);
    EXPECT_EQ(s->summary.pt_tx_in, 0x100000065u);
    EXPECT_EQ(s->summary.pr_rx_out, 50u);
    EXPECT_EQ(s->summary.prd_drops, 15u);
    EXPECT_GE(s->summary.pb_drops, 11u);

    // In a child of its own: the test process never sets up the dispatch layer.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const card_s c = card(0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        sdk::qos::tm_debug_stats_summary_s got[2] = {};
        if (card_sdk_map(c.rsc_bdf) != CARD_SDK_MAP_OK || ostrel_tm_stats_summary_get(&got[0]) != 0) _exit(1);
        std::string error;
        if (card_pb_stats_summary_get(c, &got[1], error) != 0) _exit(2);
        for (uint64_t pa : ostrel_tm_stats_summary_pages()) {
            uint8_t* va = nullptr;
            if (!palx86_regs_window_va(pa, 4096, &va)) _exit(3);
        }
        _exit(write(fds[1], got, sizeof(got)) == static_cast<ssize_t>(sizeof(got)) ? 0 : 4);
    }
    close(fds[1]);
    sdk::qos::tm_debug_stats_summary_s got[2] = {};
    const ssize_t n = read(fds[0], got, sizeof(got));
    close(fds[0]);
    int ws = -1;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof(got)));
    EXPECT_EQ(memcmp(&got[0], &got[1], sizeof(got[0])), 0);
    EXPECT_EQ(memcmp(&got[1], &s->summary, sizeof(got[1])), 0);
    EXPECT_GT(ostrel_tm_stats_summary_pages().size(), 4u);
}

// A PF whose card answers status 2 keeps its port with empty PF data; any
// other failing status keeps the port too, but fails the card with the
// child's exit status 255.
TEST_F(PbStats, FailingPfExchanges) {
    set(0, "pf_stats", "4:0:7");
    emu::ctl("fault add 0 17 42 status 2 skip=4 times=1");
    auto c = collect(0);
    EXPECT_EQ(c->status, 0);
    EXPECT_EQ(c->error, prefix(0) + "ERROR - Failed to get PF stats, status : 2\n");
    ASSERT_EQ(c->stats.count, 12u);
    sdk::qos::pf_stats_s zero{};
    zero.pf = 4;
    EXPECT_EQ(memcmp(&c->stats.ports[4].pf, &zero, sizeof(zero)), 0);

    emu::ctl("fault clear");
    emu::ctl("fault add 0 17 42 status 5 skip=5 times=1");
    c = collect(0);
    EXPECT_TRUE(WIFEXITED(c->status) && WEXITSTATUS(c->status) == 255) << c->status;
    EXPECT_EQ(c->error, prefix(0) + "ERROR - Failed to get PF stats, status : 5\n" + prefix(0) +
                            "ERROR - Failed to get uplink TM port 5 statistics\n");
    ASSERT_EQ(c->stats.count, 12u);
    EXPECT_EQ(c->stats.ports[5].tm_port, 5u);
    EXPECT_EQ(c->stats.ports[5].pf.pf, 5u);
    EXPECT_EQ(c->stats.ports[4].pf.ingress[0].pkt_count, 7u);
}

// The exchange itself: status 11 is success, a short reply whose status word
// is 2 gives 2, a request the card never answered gives 255 (its PF number,
// 2, still lies where the status word goes).
TEST_F(PbStats, PfExchangeResults) {
    set(1, "pf_stats", "2:7:9");
    sdk::qos::pf_stats_s st{};
    std::string err;
    emu::ctl("fault add 1 17 42 status 11 times=1");
    EXPECT_EQ(qos_pf_stats_get(card(1), 2, &st, err), 11);
    EXPECT_EQ(err, "");
    EXPECT_EQ(st.ingress[7].pkt_count, 9u);
    EXPECT_EQ(qos_pf_stats_get(card(1), 2, nullptr, err), 0);

    emu::ctl("fault add 1 17 42 errno 5 times=1");
    EXPECT_EQ(qos_pf_stats_reset(card(1), 2, err), 255);
    EXPECT_EQ(err, prefix(1) + "ERROR - Failed to reset PF stats, err : 5\n");
    emu::ctl("fault add 1 17 42 status 7 times=1");
    EXPECT_EQ(qos_pf_stats_reset(card(1), 2, err), 255);
    EXPECT_EQ(err, prefix(1) + "ERROR - Failed to reset PF stats, status : 7\n");
    set(1, "pf_stats", "2:7:9");
    EXPECT_EQ(qos_pf_stats_reset(card(1), 2, err), 0);
    EXPECT_EQ(qos_pf_stats_get(card(1), 2, &st, err), 0);
    EXPECT_EQ(st.ingress[7].pkt_count, 0u);
    EXPECT_EQ(st.ingress[7].valid, 1);
}

// Clearing the drop statistics resets every PF even when one fails, and the
// card's child ends with 255; with only summary set no PF is touched.
TEST_F(PbStats, ClearDropResetsEveryPf) {
    for (int pf : {3, 6}) set(0, "pf_stats", std::to_string(pf) + ":1:50");
    emu::ctl("log clear");
    emu::ctl("fault add 0 17 42 status 5 skip=4 times=1");
    auto c = std::make_shared<card_pb_clear_ctxt_s>();
    c->card = card(0);
    c->drop = 1;
    card_pb_stats_clear_cb(*c);
    EXPECT_TRUE(WIFEXITED(c->status) && WEXITSTATUS(c->status) == 255) << c->status;
    EXPECT_EQ(c->error, prefix(0) + "ERROR - Failed to reset PF stats, status : 5\n" + prefix(0) +
                            "Failed to clear packet-buffer port 4 drop statistics\n");
    std::vector<std::string> want;
    for (uint32_t pf = 0; pf < 8; pf++) want.push_back(pf_req_hex(pf, true));
    EXPECT_EQ(sent(0, 17, 42), want);
    sdk::qos::pf_stats_s st{};
    std::string err;
    for (int pf : {3, 6}) {
        EXPECT_EQ(qos_pf_stats_get(card(0), static_cast<uint8_t>(pf), &st, err), 0);
        EXPECT_EQ(st.ingress[1].pkt_count, 0u) << pf;
    }

    emu::ctl("log clear");
    auto s = std::make_shared<card_pb_clear_ctxt_s>();
    s->card = card(0);
    s->summary = 1;
    card_pb_stats_clear_cb(*s);
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(s->error, "");
    EXPECT_TRUE(sent(0, 17, 42).empty());
}

// Two collections of one card at once: each child holds the card's lock
// around its window accesses, so no select of one meets the data read of the
// other and both read what was seeded.
TEST_F(PbStats, ConcurrentCollectionsReadTheSeededValues) {
    seed_occupancy(10, 20, 5);
    seed_occupancy(9, 20, 7);
    std::vector<std::shared_ptr<card_pb_ctxt_s>> got(10);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; t++) {
        threads.emplace_back([&, t] {
            for (size_t i = t; i < got.size(); i += 2) got[i] = collect(0);
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& c : got) {
        ASSERT_EQ(c->status, 0) << c->error;
        EXPECT_EQ(c->stats.ports[9].queues.iq[20].buffer_occupancy, 1920u);
        EXPECT_EQ(c->stats.ports[8].queues.iq[20].buffer_occupancy, 7u * 384);
    }
}

std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/children");
        for (pid_t c; in >> c;) out.push_back(c);
    }
    closedir(d);
    return out;
}

bool alive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t at = stat.rfind(')');
    return at != std::string::npos && at + 2 < stat.size() && stat[at + 2] != 'Z';
}

// A process killed while its child waits on the card (here: for the card's
// lock, which the test holds) leaves no child behind.
TEST_F(PbStats, KilledParentLeavesNoChild) {
    const std::string path = "/tmp/velnor/tarvok_pb_" + cards[0].bdf + ".lock";
    std::filesystem::create_directories("/tmp/velnor");
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const card_s c0 = card(0);
    pid_t parent = fork();
    if (parent == 0) {
        card_pb_ctxt_s c;
        c.card = c0;
        std::thread([&] { card_pb_stats_get_cb(c); }).join();
        _exit(0);
    }
    std::vector<pid_t> kids;
    for (int i = 0; i < 200 && kids.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kids = children_of(parent);
    }
    ASSERT_EQ(kids.size(), 1u);
    kill(parent, SIGKILL);
    int ws;
    ASSERT_EQ(waitpid(parent, &ws, 0), parent);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(alive(kids[0]));
    close(fd);
}

}  // namespace
