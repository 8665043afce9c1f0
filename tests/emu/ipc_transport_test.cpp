// The two IPC transports and the IPC front against the card emulator.
#include <cerrno>
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/deadline.h"
#include "tests/support/emu_ctl.h"

namespace {

// Endpoint of the emulator's diagnostic service; the fault rules below address it by number as
// 250, and the fwctl log prints it as ep=250.
constexpr uint32_t EP_DIAG = 250;
// OP_ECHO answers with the request's own bytes, OP_SIZED takes a 4-byte count n and answers n
// bytes counting up from 0, and OP_SCRIPTED answers one 4-byte value taken from the card's
// diag_script.
constexpr uint32_t OP_ECHO = 0x10001;
constexpr uint32_t OP_SIZED = 0x10002;
constexpr uint32_t OP_SCRIPTED = 0x10003;

// One exchange in one buffer: the request on entry, the reply on return.
int64_t xfer(nic_ipc_handle_s* h, uint32_t endpoint, uint32_t opcode, void* buf, uint64_t req_len, uint64_t cap,
             uint32_t* err) {
    // The one response segment covers cap bytes of the same buffer, so the call reads req_len
    // bytes from buf and writes the reply back over them; it returns the reply length or -1.
    const iovec rsp{buf, cap};
    return nic_ipc_xfer(h, endpoint, opcode, buf, req_len, &rsp, 1, err);
}

// emu::ctl("log N") returns one text line per exchange card N has seen; the lines are split here
// so tests can count exchanges and search each line for fields such as "len=" or "tag=".
std::vector<std::string> log_lines(int card) {
    std::vector<std::string> out;
    std::istringstream in(emu::ctl("log " + std::to_string(card)));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class GrellFraming : public ::testing::Test {
  protected:
    // Resetting the emulator first empties logs, fault rules and scripts, so each test starts with
    // a fresh channel and an empty log for card 0.
    void SetUp() override {
        emu::reset();
        ASSERT_EQ(ipc_cmd_dev_open2(&dev, "/dev/grellipcdev0"), 0);
    }
    void TearDown() override { ipc_cmd_dev_close(&dev); }

    // The request is the first req_len bytes of buf, and the reply may fill all of buf, so the
    // caller sizes buf for the larger of the two.
    int64_t echo(std::vector<uint8_t>& buf, size_t req_len, uint32_t* err) {
        iovec req{buf.data(), req_len}, rsp{buf.data(), buf.size()};
        return ipc_cmd_send_req_v(&dev, EP_DIAG, OP_ECHO, &req, 1, &rsp, 1, err);
    }
    // The request is the 4-byte count n itself; the card answers with n bytes, and cap decides
    // whether they fit.
    int64_t sized(uint32_t n, void* out, size_t cap, uint32_t* err) {
        iovec req{&n, sizeof(n)}, rsp{out, cap};
        return ipc_cmd_send_req_v(&dev, EP_DIAG, OP_SIZED, &req, 1, &rsp, 1, err);
    }

    ipc_cmd_dev_s dev;
};

TEST_F(GrellFraming, PayloadLimitIs1024Bytes) {
    // 1025 bytes lets the same buffer carry both the largest accepted request and the first
    // refused one; err starts at 7 to show a success stores 0 in it.
    std::vector<uint8_t> buf(1025, 0x5a);
    uint32_t err = 7;
    EXPECT_EQ(echo(buf, 1024, &err), 1024);
    EXPECT_EQ(err, 0u);
    ASSERT_EQ(log_lines(0).size(), 1u);
    EXPECT_NE(log_lines(0)[0].find("len=1024 "), std::string::npos);

    // The log is emptied so that an empty log after the 1025-byte attempt proves the refusal
    // happened before anything reached the card.
    emu::ctl("log clear");
    errno = 0;
    EXPECT_EQ(echo(buf, 1025, &err), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_TRUE(log_lines(0).empty()) << "nothing may be written";
}

TEST_F(GrellFraming, NoRequestSegmentsSendsHeaderOnly) {
    uint8_t out[4];
    iovec rsp{out, sizeof(out)};
    uint32_t err = 1;
    // A null request list with zero segments is accepted: only the header goes out, the card logs
    // len=0, and the echo reply is 0 bytes long.
    EXPECT_EQ(ipc_cmd_send_req_v(&dev, EP_DIAG, OP_ECHO, nullptr, 0, &rsp, 1, &err), 0);
    EXPECT_EQ(err, 0u);
    EXPECT_NE(log_lines(0).at(0).find("len=0 "), std::string::npos);
}

TEST_F(GrellFraming, ReplyOverCapacityFailsAfterTheCardAnswered) {
    uint8_t out[64];
    uint32_t err = 0xdeadbeef;
    errno = 0;
    // The card answers 100 bytes into 64 bytes of room: the call fails with EMSGSIZE and leaves
    // err holding its starting value, so the card's errno is not stored for a reply that did not
    // fit.
    EXPECT_EQ(sized(100, out, sizeof(out), &err), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(err, 0xdeadbeef);
}

TEST_F(GrellFraming, MalformedRepliesAreIoErrors) {
    // Each fault kind spoils exactly one reply (times=1) on card 0 for any endpoint and opcode;
    // every kind must surface as EIO without touching err.
    for (const char* kind : {"magic", "type", "version", "opcode", "claim 1", "fail"}) {
        SCOPED_TRACE(kind);
        emu::ctl(std::string("fault add 0 * * ") + kind + " times=1");
        uint8_t out[64];
        uint32_t err = 0xdeadbeef;
        errno = 0;
        EXPECT_EQ(sized(8, out, sizeof(out), &err), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(err, 0xdeadbeef) << "nothing stored for a rejected reply";
        // After the "fail" fault the channel is unusable, so it is reopened; "fail" is last in the
        // list, but the reopen keeps TearDown's close valid.
        if (std::string(kind) == "fail") {
            // the emulator dropped the channel
            ipc_cmd_dev_close(&dev);
            ASSERT_EQ(ipc_cmd_dev_open2(&dev, "/dev/grellipcdev0"), 0);
        }
    }
}

TEST_F(GrellFraming, ReplyIsSpreadOverSegmentsInOrder) {
    uint8_t a[4], b[8];
    memset(b, 0xee, sizeof(b));
    // A 10-byte reply fills the segments in order: 4 bytes into a, and the remaining 6 into
    // b[0..5], with values 4 to 9.
    uint32_t n = 10, err = 1;
    iovec req{&n, sizeof(n)};
    iovec rsp[2] = {{a, sizeof(a)}, {b, sizeof(b)}};
    EXPECT_EQ(ipc_cmd_send_req_v(&dev, EP_DIAG, OP_SIZED, &req, 1, rsp, 2, &err), 10);
    for (int i = 0; i < 4; i++) EXPECT_EQ(a[i], i);
    for (int i = 0; i < 6; i++) EXPECT_EQ(b[i], 4 + i);
    // b[6] and b[7] still hold the 0xee fill, showing nothing is written past the reply's length.
    EXPECT_EQ(b[6], 0xee);
    EXPECT_EQ(b[7], 0xee);
}

TEST_F(GrellFraming, TagWrapsAfter255) {
    std::vector<uint8_t> buf(4);
    uint32_t err;
    // 257 exchanges on one freshly opened channel: the tags run 0 to 255 and the 257th exchange
    // (index 256) is back at 0, so the tag is an 8-bit counter.
    for (int i = 0; i < 257; i++) ASSERT_EQ(echo(buf, 4, &err), 4);
    auto log = log_lines(0);
    ASSERT_EQ(log.size(), 257u);
    EXPECT_NE(log[0].find("tag=0 "), std::string::npos);
    EXPECT_NE(log[255].find("tag=255 "), std::string::npos);
    EXPECT_NE(log[256].find("tag=0 "), std::string::npos);
}

TEST_F(GrellFraming, CardErrnoIsStoredWithThePayload) {
    // The rule sets errno 5 on endpoint 250 of card 0 for any opcode; the reply still carries its
    // payload.
    emu::ctl("fault add 0 250 * errno 5");
    uint8_t out[16];
    uint32_t err = 0;
    // The return value is the payload length and the card's errno lands in err, so a nonzero err
    // here does not mean the exchange failed.
    EXPECT_EQ(sized(16, out, sizeof(out), &err), 16);
    EXPECT_EQ(err, 5u);
}

// The answer is waited for in one blocking receive whose time-out the channel
// keeps between exchanges: it must still end by each exchange's deadline,
// wait past one time-out slice when the deadline is further, and not carry a
// short time-out over to an exchange without a deadline.
TEST_F(GrellFraming, AnswerWaitEndsByTheDeadline) {
    using namespace std::chrono;
    // One timing case: the card's delay, an optional deadline relative to t0, whether an answer is
    // expected, and whether a 50 ms deadline exchange runs first on the same channel.
    struct case_s {
        const char* label;
        int delay_ms;                    // the card's answer comes this late
        std::optional<int> deadline_ms;  // from the start of the exchange; none: no deadline
        bool answered;
        bool armed_short_first = false;  // an exchange with a 50 ms deadline on the channel before
    };
    // For example, "answer after the deadline" runs 300 ms against a 1500 ms delay, so the call
    // must fail with ETIMEDOUT after at least 280 ms and before 1500 ms. A deadline of -1 ms has
    // already passed when the exchange starts.
    const case_s cases[] = {
        {"prompt answer", 0, 1000, true},
        {"answer after more than one slice", 250, 2000, true},
        {"answer after the deadline", 1500, 300, false},
        {"deadline already passed", 1500, -1, false},
        {"after a short deadline, none", 250, std::nullopt, true, true},
        {"prompt answer again", 0, 1000, true},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.label);
        // A late answer would answer the channel's next request.
        ipc_cmd_dev_close(&dev);
        ASSERT_EQ(ipc_cmd_dev_open2(&dev, "/dev/grellipcdev0"), 0);
        // A prompt exchange under a 50 ms deadline leaves a short time-out on the channel. The
        // following exchange has no deadline and a 250 ms delay, so it must still wait for its
        // answer.
        if (c.armed_short_first) {
            emu::ctl("fault clear");
            sdk::deadline_scope short_one(sdk::deadline_clock::now() + milliseconds(50));
            std::vector<uint8_t> buf(4);
            uint32_t err;
            ASSERT_EQ(echo(buf, 4, &err), 4);
        }
        // Faults are cleared again so a delay rule from the previous case does not add to this
        // one's delay.
        emu::ctl("fault clear");
        if (c.delay_ms) emu::ctl("fault add 0 250 * delay " + std::to_string(c.delay_ms));
        const auto t0 = steady_clock::now();
        std::optional<sdk::deadline_scope> scope;
        // The deadline counts from t0, the same point the elapsed time is measured from. The scope
        // lasts until the end of this loop iteration, so it covers the echo call.
        if (c.deadline_ms) scope.emplace(t0 + milliseconds(*c.deadline_ms));
        std::vector<uint8_t> buf(4);
        uint32_t err;
        errno = 0;
        const int64_t n = echo(buf, 4, &err);
        const double ms = duration<double, std::milli>(steady_clock::now() - t0).count();
        if (c.answered) {
            EXPECT_EQ(n, 4);
            EXPECT_GE(ms, c.delay_ms);
        } else {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(errno, ETIMEDOUT);
            EXPECT_LT(ms, c.delay_ms) << "the wait outlasted the deadline";
            // A 20 ms margin allows for timer granularity; with the -1 case the bound becomes
            // max(0, -1) - 20 = -20 ms, so only the upper limit matters there.
            EXPECT_GE(ms, std::max(0, *c.deadline_ms) - 20);
        }
    }
    emu::ctl("fault clear");
}

TEST_F(GrellFraming, ScriptedAnswersAreGivenInOrderThenTheLastRepeats) {
    // Each call sends an empty request and expects a 4-byte answer; v starts at a sentinel so an
    // answer that was never written would show up in the returned list.
    auto answers = [&](int n) {
        std::vector<uint32_t> got;
        for (int i = 0; i < n; i++) {
            uint32_t v = 0xdeadbeef, err = 0;
            iovec rsp{&v, sizeof(v)};
            EXPECT_EQ(ipc_cmd_send_req_v(&dev, EP_DIAG, OP_SCRIPTED, nullptr, 0, &rsp, 1, &err), 4);
            got.push_back(v);
        }
        return got;
    };
    EXPECT_EQ(answers(2), (std::vector<uint32_t>{0, 0})) << "no script: the settled answer";
    // The script is consumed one entry per answer and accepts hex, so 0x10 comes back as 16. After
    // three answers, "get" shows only the unconsumed tail "7", which then repeats as the last
    // entry.
    emu::ctl("set 0 diag_script 4,4,0x10,7");
    EXPECT_EQ(answers(3), (std::vector<uint32_t>{4, 4, 16}));
    EXPECT_EQ(emu::ctl("get 0 diag_script"), "7\n");
    EXPECT_EQ(answers(2), (std::vector<uint32_t>{7, 7}));
    emu::ctl("set 0 diag_script 9");  // a new script starts over
    EXPECT_EQ(answers(1), (std::vector<uint32_t>{9}));

    std::string answer;
    // Each script is refused: an empty item, a non-number, a negative value, 4294967296 (one past
    // the largest uint32) and a trailing comma.
    for (const char* bad : {"4,,0", "4,x", "-1", "4294967296", "4,"}) {
        EXPECT_FALSE(emu::ctl_try({"set", "0", "diag_script", bad}, &answer)) << bad;
    }
    EXPECT_EQ(emu::ctl("get 0 diag_script"), "9\n") << "a refused script leaves the old one";
}

TEST(GrellHeaderDeathTest, WrongTypeAccessorsAbort) {
    // The abort messages give the request type as 2 and the response type as 3. An all-zero header
    // has type 0, and type 4 is undefined, so setting it aborts too.
    ipc_drv_hdr_t hdr = 0;
    ipc_drv_hdr_set_type(&hdr, IPC_DRV_HDR_TYPE_REQ);
    EXPECT_DEATH(ipc_drv_hdr_get_rsp_errno(hdr), "invalid hdr_type for errno field: 2");
    EXPECT_DEATH(ipc_drv_hdr_set_type(&hdr, 4), "undefined hdr_type: 4");
    ipc_drv_hdr_t zero = 0;
    EXPECT_DEATH(ipc_drv_hdr_get_tag(zero), "invalid hdr_type for tag field: 0");
    ipc_drv_hdr_set_type(&hdr, IPC_DRV_HDR_TYPE_RSP);
    EXPECT_DEATH(ipc_drv_hdr_set_req_endpoint(&hdr, 1), "invalid hdr_type for endpoint field: 3");
}

TEST(FwctlScope, KeyTable) {
    struct {
        uint32_t endpoint, opcode, scope;
    } cases[] = {
        {30, 0x0001, 0},  {28, 0x20001, 0}, {19, 0x10003, 2}, {18, 0x10003, 2}, {19, 0x10001, 1},
        {30, 0x0005, 0},  {30, 0x0006, 1},  {30, 0x0008, 1},  {30, 0x0009, 0},  {30, 0x0011, 0},
        {30, 0x0012, 1},  {5, 0x0006, 2},   {5, 0x0008, 1},   {26, 0x0007, 2},  {25, 0x0027, 2},
    };
    // The scope depends on both keys: opcode 0x0006 is scope 1 on endpoint 30 but scope 2 on
    // endpoint 5, and 0x10003 on endpoint 19 is scope 2 while 0x10001 there is scope 1.
    for (const auto& c : cases) {
        EXPECT_EQ(nic_fwctl_scope(c.endpoint, c.opcode), c.scope)
            << "endpoint " << c.endpoint << " opcode 0x" << std::hex << c.opcode;
    }
}

class Fwctl : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        ASSERT_EQ(nic_fwctl_ipc_open(&h, "/dev/fwctl/fwctl1"), 0);
        // nic_ipc_xfer picks its transport from h.kind, so the fwctl kind is set here explicitly
        // after the open.
        h.kind = NIC_IPC_TRANSPORT_FWCTL;
    }
    void TearDown() override { nic_fwctl_ipc_close(&h); }
    nic_ipc_handle_s h;
};

TEST_F(Fwctl, ExchangeCarriesScopeAndHasNo1024Limit) {
    std::vector<uint8_t> buf(2000);
    // 2000 bytes is over the grell channel's 1024-byte limit. i * 7 is truncated to a byte, so a
    // shifted or truncated echo would not compare equal to sent.
    for (size_t i = 0; i < buf.size(); i++) buf[i] = static_cast<uint8_t>(i * 7);
    auto sent = buf;
    uint32_t err = 9;
    EXPECT_EQ(xfer(&h, EP_DIAG, OP_ECHO, buf.data(), buf.size(), buf.size(), &err), 2000);
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(buf, sent);
    // endpoint 18 / opcode 0x10003 (a LIF's metrics reset) is a debug write;
    // the card refuses it for a LIF it does not have, in its reply's status
    EXPECT_EQ(xfer(&h, 18, 0x10003, buf.data(), 4, 16, &err), 4);
    EXPECT_EQ(err, 0u);
    auto log = log_lines(1);
    ASSERT_EQ(log.size(), 2u);
    // Card 1's log is read because the handle is /dev/fwctl/fwctl1; each line records the
    // endpoint, opcode and the scope passed with the exchange.
    EXPECT_NE(log[0].find("fwctl ep=250 op=0x10001 scope=1 "), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("fwctl ep=18 op=0x10003 scope=2 "), std::string::npos) << log[1];
}

TEST_F(Fwctl, FailedIoctlIsEioAndStoresNothing) {
    // The rule makes every fwctl exchange on card 1 fail; the result must be EIO, with err still
    // holding its sentinel.
    emu::ctl("fault add 1 * * fail");
    uint8_t buf[16] = {};
    uint32_t err = 0xdeadbeef;
    errno = 0;
    EXPECT_EQ(xfer(&h, EP_DIAG, OP_ECHO, buf, 4, sizeof(buf), &err), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(err, 0xdeadbeef);

    // A character device that refuses the ioctl reads the same.
    nic_ipc_handle_s null_dev;
    // /dev/null opens as a character device but rejects the ioctl, and that rejection must also
    // come out as EIO.
    null_dev.kind = NIC_IPC_TRANSPORT_FWCTL;
    ASSERT_EQ(nic_fwctl_ipc_open(&null_dev, "/dev/null"), 0);
    errno = 0;
    EXPECT_EQ(xfer(&null_dev, EP_DIAG, OP_ECHO, buf, 4, sizeof(buf), &err), -1);
    EXPECT_EQ(errno, EIO);
    nic_ipc_close(&null_dev);
}

// Runs f in a fresh thread: the transport choice is thread-local.
template <class F>
void in_thread(F f) {
    std::thread t(f);
    t.join();
}

// One open case: whether the emulator binds card 1's grell and core drivers, the transport and
// fallback flag given to nic_ipc_init, the expected result, and the expected kind (1 = grell, 2 =
// fwctl, as the log check shows).
struct open_case {
    bool grell_bound, core_bound;
    int32_t transport;
    bool alternate;
    int32_t result;
    uint32_t kind;
};

class IpcOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        // Every open case uses the second card; its log is card 1's.
        card = emu::cards().at(1);
    }
    emu::card_info card;
};

TEST_F(IpcOpen, TransportChoiceAndFallBack) {
    // For example, {true, false, 2, true, 0, 1} prefers fwctl but has core unbound, so it falls
    // back to grell (kind 1). The same case without fallback, {true, false, 2, false, -1, 0},
    // fails with -1.
    const open_case cases[] = {
        {true, true, 1, true, 0, 1},    {true, true, 2, true, 0, 2},    {true, false, 1, true, 0, 1},
        {true, false, 2, true, 0, 1},   {true, false, 2, false, -1, 0}, {false, true, 1, true, 0, 2},
        {false, true, 1, false, -1, 0}, {false, true, 2, false, 0, 2},  {false, false, 1, true, -1, 0},
        {false, false, 2, true, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "grell " << c.grell_bound << " core " << c.core_bound << " transport "
                                        << c.transport << " alternate " << c.alternate);
        emu::ctl(std::string("bind 1 grell ") + (c.grell_bound ? "on" : "off"));
        emu::ctl(std::string("bind 1 core ") + (c.core_bound ? "on" : "off"));
        emu::ctl("log clear");
        in_thread([&] {
            ASSERT_EQ(nic_ipc_init(c.transport, c.alternate), 0);
            nic_ipc_handle_s h;
            // The handle is preset to values no open would produce, so a failed open can be shown
            // to have left it untouched.
            h.kind = 77;
            h.dev.fd = 1234;
            EXPECT_EQ(nic_ipc_open(&h, card.bdf.c_str()), c.result);
            if (c.result != 0) {
                EXPECT_EQ(h.kind, 77u) << "a failed lookup leaves the handle alone";
                EXPECT_EQ(h.dev.fd, 1234);
                return;
            }
            EXPECT_EQ(h.kind, c.kind);
            uint32_t n = 0, err = 1;
            // A zero-length sized exchange proves the opened handle actually reaches the card.
            EXPECT_EQ(xfer(&h, EP_DIAG, OP_SIZED, &n, sizeof(n), sizeof(n), &err), 0);
            EXPECT_EQ(err, 0u);
            nic_ipc_close(&h);
            // Close sets the descriptor to -1, which is why the second close below has nothing to
            // release.
            EXPECT_EQ(h.dev.fd, -1);
            nic_ipc_close(&h);  // closing twice is harmless
        });
        // A successful open leaves exactly one exchange in card 1's log, and that line names the
        // transport the handle used.
        if (c.result == 0) {
            auto log = log_lines(1);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find(c.kind == 1 ? " grell " : " fwctl "), std::string::npos) << log[0];
        }
    }
}

TEST_F(IpcOpen, FreshThreadStartsWithGrellAndFallBack) {
    // The choice made here is thread-local, so the fresh thread below starts with grell preferred
    // and fallback allowed. With grell unbound, that thread ends up on fwctl.
    ASSERT_EQ(nic_ipc_init(2, false), 0);  // this thread only
    emu::ctl("bind 1 grell off");
    in_thread([&] {
        nic_ipc_handle_s h;
        EXPECT_EQ(nic_ipc_open(&h, card.bdf.c_str()), 0);
        EXPECT_EQ(h.kind, 2u);
        nic_ipc_close(&h);
    });
    // A transport value of 3 is refused with -3, and this thread keeps the fwctl choice it set
    // above.
    EXPECT_EQ(nic_ipc_init(3, true), -3);
    nic_ipc_handle_s h;
    EXPECT_EQ(nic_ipc_open(&h, card.bdf.c_str()), 0) << "init(3) must not change the choice";
    EXPECT_EQ(h.kind, 2u);
    nic_ipc_close(&h);
    // Grell with fallback is restored on the test thread, matching what a fresh thread starts
    // with, for the tests that follow.
    nic_ipc_init(1, true);
}

TEST_F(IpcOpen, EmptyBdfSelectsTheDefaultCard) {
    // An empty BDF and a null one both select the default card, which the log check below shows is
    // card 0.
    in_thread([] {
        nic_ipc_handle_s h;
        EXPECT_EQ(nic_ipc_open(&h, ""), 0);
        EXPECT_EQ(h.kind, 1u);
        uint32_t n = 0, err;
        EXPECT_EQ(xfer(&h, EP_DIAG, OP_SIZED, &n, 4, 4, &err), 0);
        nic_ipc_close(&h);

        // Switching the transport inside the same thread affects the next open, so the second
        // handle uses fwctl.
        nic_ipc_init(2, true);
        EXPECT_EQ(nic_ipc_open(&h, nullptr), 0);
        EXPECT_EQ(h.kind, 2u);
        EXPECT_EQ(xfer(&h, EP_DIAG, OP_SIZED, &n, 4, 4, &err), 0);
        nic_ipc_close(&h);
    });
    auto log = log_lines(0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find(" grell "), std::string::npos);
    EXPECT_NE(log[1].find(" fwctl "), std::string::npos);
}

TEST_F(IpcOpen, UnknownHandleKindLeavesErrnoAlone) {
    nic_ipc_handle_s h;
    uint8_t buf[4];
    uint32_t err = 3;
    // errno and err start at distinctive values: for a kind it does not know, xfer returns -1 and
    // changes neither of them.
    errno = 1234;
    EXPECT_EQ(xfer(&h, EP_DIAG, OP_ECHO, buf, 4, 4, &err), -1);
    EXPECT_EQ(errno, 1234);
    EXPECT_EQ(err, 3u);
}

}  // namespace
