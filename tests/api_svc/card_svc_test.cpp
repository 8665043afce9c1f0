// Card-level services against the emulator: clock, heartbeat, CMB, clears,
// PSS reset, and the message words of each operation's failures.
#include <functional>
#include <set>
#include <thread>

#include "api/jvx_card_svc.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "tests/api_svc/svc_fixture.h"

namespace {

using svctest::le_hex;
using svctest::SvcApi;

// Sets card 0's clock from a fixed instant, reads it back, checks that all nine struct tm fields
// survive, and checks that card 1's clock is left alone.
TEST_F(SvcApi, TimeUpdateThenGetRoundTrips) {
    const time_t when = 1930000000;  // 2031-02-28 (a Friday), day 58 of the year
    jvx_card_time_upd_req_s up{handle()};
    // gmtime_r fills the fields in UTC, tm_wday and tm_yday included.
    gmtime_r(&when, &up.time);
    up.time.tm_isdst = 1;  // carried as given, like every other field
    jvx_card_time_upd_rsp_s up_rsp;
    ASSERT_EQ(jvx_card_time_update(&up, &up_rsp), JVX_STATUS_OK) << up_rsp.error;

    jvx_card_time_get_req_s get{handle()};
    jvx_card_time_get_rsp_s got;
    ASSERT_EQ(jvx_card_time_get(&get, &got), JVX_STATUS_OK) << got.error;
    const struct tm& a = up.time;
    const struct tm& b = got.time;
    EXPECT_EQ(std::vector<int>({b.tm_sec, b.tm_min, b.tm_hour, b.tm_mday, b.tm_mon, b.tm_year, b.tm_wday, b.tm_yday,
                                b.tm_isdst}),
              std::vector<int>({a.tm_sec, a.tm_min, a.tm_hour, a.tm_mday, a.tm_mon, a.tm_year, a.tm_wday, a.tm_yday,
                                a.tm_isdst}));
    EXPECT_GT(got.uptime_sec, 86400u);  // the emulated card has been up for days
    // The nanosecond part stays below one second.
    EXPECT_LT(got.uptime_nsec, 1000000000u);

    // Exactly the nine fields, nothing of the handle.
    const auto sent = requests(0, JVX_EP_DEVICE, TIME_UPDATE_OPCODE);
    ASSERT_EQ(sent.size(), 1u);
    // Nine fields of 4 bytes each make 36 bytes.
    EXPECT_EQ(sent[0].len, 36u);
    std::string fields;
    for (int v : {a.tm_sec, a.tm_min, a.tm_hour, a.tm_mday, a.tm_mon, a.tm_year, a.tm_wday, a.tm_yday, a.tm_isdst}) {
        // Each field is written as 4 little-endian bytes in hex, in the order listed.
        fields += le_hex(static_cast<uint32_t>(v), 4);
    }
    EXPECT_EQ(sent[0].data, fields);

    // The other card's clock was not touched.
    jvx_card_time_get_req_s other{handle(1)};
    ASSERT_EQ(jvx_card_time_get(&other, &got), JVX_STATUS_OK) << got.error;
    // Card 1's year differs, so the update went to card 0 only.
    EXPECT_NE(got.time.tm_year, a.tm_year);
}

// The words each operation puts into the common call's texts.
struct words_case_s {
    const char* name;
    const card_msg_s* m;  // the message whose faults are injected
    // verb is the phrase after "Failed to", msg is the name in the size-mismatch text, and rsp_len
    // is the expected reply size in bytes.
    const char* verb;
    const char* msg;
    uint32_t rsp_len;
    std::function<jvx_status_e(const jvx_card_handle_s&, std::string*)> call;
};

// Wraps a request/response API function as a call that takes a card handle. The request is built
// from the handle alone, with its other fields value-initialized, and the response's error text is
// copied out.
template <class Req, class Rsp>
std::function<jvx_status_e(const jvx_card_handle_s&, std::string*)> call_of(jvx_status_e (*fn)(Req*, Rsp*)) {
    return [fn](const jvx_card_handle_s& h, std::string* err) {
        Req req{h};
        Rsp rsp;
        jvx_status_e st = fn(&req, &rsp);
        *err = rsp.error;
        return st;
    };
}

// For each operation, a plain call succeeds with an empty text. An errno fault gives IPC_OP_ERR
// naming the verb. A reply one byte short gives SIZE_MISMATCH naming the message and both sizes,
// for example 55 against 56 for TIME_GET.
TEST_F(SvcApi, FailureTextsNameTheMessage) {
    const words_case_s cases[] = {
        {"time get", &k_time_get_msg, "get card time", "TIME_GET", 56, call_of(jvx_card_time_get)},
        {"time update", &k_time_update_msg, "update card", "TIME_UPDATE", 4,
         call_of(jvx_card_time_update)},
        {"coredump clear", &k_coredump_clear_msg, "clear coredump", "DEVICE_COREDUMP_CLEAR", 4,
         call_of(jvx_card_coredump_clear)},
        {"SUC coredump clear", &k_suc_coredump_clear_msg, "clear SUC coredump", "SUC_COREDUMP_CLEAR", 4,
         call_of(jvx_suc_coredump_clear)},
        {"heartbeat", &k_heartbeat_msg, "get card heartbeat", "HEARTBEAT", 16,
         call_of(jvx_card_liveness_check)},
        {"PSS reset", &k_pss_reset_msg, "reset PSS", "PSS_RESET", 4, call_of(jvx_card_pss_reset)},
        {"CMB get", &k_cmb_get_msg, "get card cmb", "CMB_GET", 8, call_of(jvx_card_cmb_get)},
        {"CMB update", &k_cmb_update_msg, "update card", "CMB_UPDATE", 4, call_of(jvx_card_cmb_update)},
    };
    for (const words_case_s& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;

        // Each reset gives the next step an emulator without the fault injected for the step
        // before.
        emu::reset();
        ASSERT_EQ(c.call(handle(), &err), JVX_STATUS_OK) << err;
        EXPECT_EQ(err, "");

        emu::ctl(emu::fault(0, *c.m, "errno 5"));
        EXPECT_EQ(c.call(handle(), &err), JVX_STATUS_IPC_OP_ERR);
        EXPECT_EQ(err, prefix() + "ERROR - Failed to " + c.verb + ", err : 5\n");

        emu::reset();
        emu::ctl(emu::fault(0, *c.m, "short 1"));
        EXPECT_EQ(c.call(handle(), &err), JVX_STATUS_SIZE_MISMATCH);
        EXPECT_EQ(err, prefix() + "ERROR - " + c.msg + " IPC response size " + std::to_string(c.rsp_len - 1) +
                           " doesn't match expected size " + std::to_string(c.rsp_len) + "\n");
    }
}

TEST_F(SvcApi, HeartbeatEchoesAFreshTokenPerCall) {
    // Workers of several cards check at the same moment; each call must send
    // a token of its own.
    std::vector<std::thread> workers;
    // Each thread writes only its own slot, so results needs no lock; the starting GENERIC_ERR
    // stays in any slot a thread never wrote.
    std::vector<jvx_status_e> results(16, JVX_STATUS_GENERIC_ERR);
    for (int i = 0; i < 16; i++) {
        workers.emplace_back([&, i] {
            // i % 2 alternates the 16 calls between cards 0 and 1.
            jvx_card_liveness_check_req_s req{handle(i % 2)};
            jvx_card_liveness_check_rsp_s rsp;
            results[i] = jvx_card_liveness_check(&req, &rsp);
        });
    }
    for (auto& w : workers) w.join();
    for (jvx_status_e st : results) EXPECT_EQ(st, JVX_STATUS_OK);
    std::set<std::string> tokens;
    for (int card = 0; card < 2; card++) {
        for (const auto& r : requests(card, JVX_EP_DEVICE, HEARTBEAT_OPCODE)) {
            EXPECT_EQ(r.len, 8u);
            // The 8-byte token reads as a value no larger than 0x7fffffff.
            EXPECT_LE(svctest::le_value(r.data, 0, 8), 0x7fffffffu) << "token " << r.data;
            tokens.insert(r.data);
        }
    }
    // Sixteen distinct tokens across both cards mean no two calls sent the same token, even calls
    // to different cards.
    EXPECT_EQ(tokens.size(), 16u);
}

TEST_F(SvcApi, HeartbeatMismatchFailsWithAText) {
    set(0, "heartbeat_bad_echo", "1");
    jvx_card_liveness_check_req_s req{handle()};
    jvx_card_liveness_check_rsp_s rsp;
    EXPECT_EQ(jvx_card_liveness_check(&req, &rsp), JVX_STATUS_GENERIC_ERR);
    const auto sent = requests(0, JVX_EP_DEVICE, HEARTBEAT_OPCODE);
    ASSERT_EQ(sent.size(), 1u);
    const uint64_t token = svctest::le_value(sent[0].data, 0, 8);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to get card heartbeat, token sent " + std::to_string(token) +
                             " came back as " + std::to_string(token + 1) + "\n");
}

TEST_F(SvcApi, CmbUpdateThenGet) {
    for (uint8_t want : {0, 1, 0}) {
        jvx_card_cmb_upd_req_s up{handle(), want};
        jvx_card_cmb_upd_rsp_s up_rsp;
        ASSERT_EQ(jvx_card_cmb_update(&up, &up_rsp), JVX_STATUS_OK) << up_rsp.error;
        jvx_card_cmb_get_req_s get{handle()};
        jvx_card_cmb_get_rsp_s got;
        // 0xaa is neither 0 nor 1, so a read that left the field untouched would fail.
        got.enabled = 0xaa;
        ASSERT_EQ(jvx_card_cmb_get(&get, &got), JVX_STATUS_OK) << got.error;
        EXPECT_EQ(got.enabled, want);
    }
    // CMB updates go to the LIF endpoint; the second of the three carries the value 1 as "01".
    const auto sent = requests(0, JVX_EP_LIF, CMB_UPDATE_OPCODE);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].data, "01");
}

TEST_F(SvcApi, ClearsEmptyTheStoredDumpsAndPssResetSendsNothing) {
    // Card 0 stores a card dump, card 1 a SUC dump.
    jvx_coredump_clear_req_s clear0{handle(0)}, clear1{handle(1)};
    jvx_coredump_clear_rsp_s clear_rsp;
    ASSERT_EQ(jvx_card_coredump_clear(&clear0, &clear_rsp), JVX_STATUS_OK) << clear_rsp.error;
    ASSERT_EQ(jvx_suc_coredump_clear(&clear1, &clear_rsp), JVX_STATUS_OK) << clear_rsp.error;
    jvx_coredump_get_req_s get0{handle(0)}, get1{handle(1)};
    jvx_coredump_get_rsp_s rsp;
    // A cleared store returns NOT_FOUND with an empty dump.
    EXPECT_EQ(jvx_card_coredump_get(&get0, &rsp), JVX_STATUS_NOT_FOUND);
    EXPECT_EQ(jvx_suc_coredump_get(&get1, &rsp), JVX_STATUS_NOT_FOUND);
    EXPECT_EQ(rsp.coredump, "");
    // The card-dump clear request carries one byte.
    EXPECT_EQ(requests(0, JVX_EP_DEVICE, DEVICE_COREDUMP_CLEAR_OPCODE).at(0).len, 1u);

    jvx_card_pss_reset_req_s pss{handle()};
    jvx_card_pss_reset_rsp_s pss_rsp;
    EXPECT_EQ(jvx_card_pss_reset(&pss, &pss_rsp), JVX_STATUS_OK) << pss_rsp.error;
    // The PSS reset request has a zero-length payload.
    EXPECT_EQ(requests(0, JVX_EP_DEVICE, PSS_RESET_OPCODE).at(0).len, 0u);
}

}  // namespace
