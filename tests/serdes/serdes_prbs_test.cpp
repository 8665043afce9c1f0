// The PRBS workers against the emulator: what generate, check and ber-timer
// send per port, the port asked when none is named, the status view's text
// and JSON (lane counts, BER, ports that answered 11), and the card that
// fails part way.
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_serdes_msg.h"
#include "commands/serdes/port_prbs.h"
#include "tests/serdes/serdes_test_util.h"

namespace {

using namespace serdestest;

using prbs_cb = void (*)(port_prbs_cmd_ctxt_s&);

// The request's bytes as the request log shows them: ifindex, pattern, three
// zero bytes, timer, each little-endian.
std::string prbs_req(uint32_t ifindex, uint8_t pattern, uint32_t timer) {
    const auto le = [](uint32_t v) {
        return cfmt("%02x%02x%02x%02x", v & 0xff, v >> 8 & 0xff, v >> 16 & 0xff, v >> 24);
    };
    return le(ifindex) + cfmt("%02x000000", pattern) + le(timer);
}

class SerdesPrbs : public SerdesViews {
  protected:
    port_prbs_cmd_ctxt_s run(prbs_cb cb, int card, std::vector<uint32_t> ifindexes = {}, uint8_t pattern = 0,
                             uint32_t timer = 0) {
        auto c = ctxt<port_prbs_cmd_ctxt_s>(card, std::move(ifindexes));
        c.pattern = pattern;
        c.ber_timer = timer;
        cb(c);
        return c;
    }
    std::string text(const port_prbs_cmd_ctxt_s& c) { return stdout_of([&] { print_port_prbs(c); }); }
    std::string json(const port_prbs_cmd_ctxt_s& c) { return card_json(generate_port_prbs_json_output, c); }
    // One lane's block of the text view.
    static std::string lane_text(unsigned lane, unsigned cdr, unsigned lock, uint64_t errs, const char* ber) {
        return cfmt("%-30s : %u\n%-30s : %u\n%-30s : %u\n%-30s : %lu\n%-30s : %s\n", "Lane", lane, "CDR lock", cdr,
                    "PRBS lock", lock, "PRBS error count", static_cast<unsigned long>(errs), "PRBS BER", ber) +
               dashes(40);
    }
    static std::string port_head(const std::string& uuid, uint32_t ifindex) {
        return cfmt("%-30s : %s\n%-30s : 0x%x\n", "Id", uuid.c_str(), "Ifindex", ifindex) + dashes(40);
    }
};

// Each update sends one request per named port with its own fields: the
// generator the pattern, the checker the pattern and timer 3, ber-timer the
// timer alone. None reads the card's prefix or asks for its ports; the
// card's PRBS state follows.
TEST_F(SerdesPrbs, UpdatesSendTheirFields) {
    set(0, "port_count", "3");
    struct case_s {
        const char* name;
        prbs_cb cb;
        const card_msg_s& msg;
        uint8_t pattern;
        uint32_t timer;
        uint8_t sent_pattern;
        uint32_t sent_timer;
    };
    const std::vector<case_s> cases = {
        {"generate prbs9", debug_update_port_prbs_generator_enable_cb, k_port_debug_prbs_generator_enable_msg, 2, 77,
         2, 0},
        {"check prbs9", debug_update_port_prbs_checker_enable_cb, k_port_debug_prbs_checker_enable_msg, 2, 77, 2, 3},
        {"ber-timer 30", debug_update_port_prbs_ber_timer_update_cb, k_port_debug_prbs_timer_update_msg, 2, 30, 0, 30},
    };
    const std::vector<uint32_t> ports = {ifindex(1), ifindex(3), ifindex(2)};
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.name);
        emu::ctl("log clear");
        const port_prbs_cmd_ctxt_s r = run(c.cb, 0, ports, c.pattern, c.timer);
        EXPECT_EQ(r.status, 0) << r.error;
        std::vector<std::string> want;
        for (uint32_t p : ports) want.push_back(prbs_req(p, c.sent_pattern, c.sent_timer));
        EXPECT_EQ(sent(0, c.msg.endpoint, c.msg.opcode), want);
        EXPECT_EQ(sent(0, k_device_info_get_msg.endpoint, k_device_info_get_msg.opcode).size(), 0u);
        EXPECT_EQ(sent(0, k_port_ifindex_get_msg.endpoint, k_port_ifindex_get_msg.opcode).size(), 0u);
        ASSERT_EQ(r.ports.size(), 3u);
        EXPECT_EQ(r.ports[1].ifindex, ifindex(3));
        EXPECT_EQ(r.ports[1].lane_count, 0u);
    }
    // The generator and the checker on one pattern: the lanes lock.
    const port_prbs_cmd_ctxt_s s = run(handle_port_prbs_status_cb, 0, {ifindex(3)});
    ASSERT_EQ(s.status, 0) << s.error;
    EXPECT_EQ(s.ports.at(0).stats.prbs_lock[0], 1);
}

// No port named: one request for ifindex 0 and no port list, for the view
// and the updates alike; the view names the port from ifindex 0.
TEST_F(SerdesPrbs, NoPortNamedAsksIfindexZeroOnce) {
    for (prbs_cb cb : {handle_port_prbs_status_cb, debug_update_port_prbs_generator_enable_cb}) {
        emu::ctl("log clear");
        const port_prbs_cmd_ctxt_s r = run(cb, 1, {}, 5);
        EXPECT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(emu::ctl("log 1").find(cfmt(" ep=17 op=0x%x ", PORT_IFINDEX_GET_OPCODE)), std::string::npos);
        ASSERT_EQ(r.ports.size(), 1u);
        EXPECT_EQ(r.ports[0].ifindex, 0u);
    }
    const port_prbs_cmd_ctxt_s r = run(handle_port_prbs_status_cb, 1);
    EXPECT_EQ(sent(1, 17, PORT_DEBUG_PRBS_STATUS_GET_OPCODE), std::vector<std::string>{prbs_req(0, 0, 0)});
    const std::string t = text(r);
    EXPECT_EQ(t.rfind(nic(1) + port_head("02000000-0002-4242-4242-000000000000", 0), 0), 0u) << t;
}

// The lanes shown: a count of 0 stands for eight, one above eight is cut to
// eight; the BER in "%.12e" and the whole text of a port.
TEST_F(SerdesPrbs, StatusText) {
    serdes(0, "1 prbs_lanes=0 prbs_cdr=1,0,1,1,1,1,1,1 prbs_lock=0,1 prbs_err1=12345678901 prbs_ber1=1.5e-9");
    port_prbs_cmd_ctxt_s r = run(handle_port_prbs_status_cb, 0, {ifindex(1)});
    ASSERT_EQ(r.status, 0) << r.error;
    std::string want = nic(0) + port_head(port_uuid(0, 1), ifindex(1));
    want += lane_text(0, 1, 0, 0, "0.000000000000e+00");
    want += lane_text(1, 0, 1, 12345678901, "1.500000000000e-09");
    for (unsigned l = 2; l < 8; l++) want += lane_text(l, 1, 0, 0, "0.000000000000e+00");
    EXPECT_EQ(text(r), want + "\n");

    struct case_s {
        const char* lanes;
        size_t shown;
    };
    for (const case_s& c : std::vector<case_s>{{"0", 8}, {"3", 3}, {"8", 8}, {"9", 8}, {"255", 8}}) {
        SCOPED_TRACE(c.lanes);
        serdes(0, std::string("2 prbs_lanes=") + c.lanes);
        r = run(handle_port_prbs_status_cb, 0, {ifindex(2)});
        ASSERT_EQ(r.status, 0) << r.error;
        const std::string t = text(r);
        size_t lanes = 0;
        for (size_t at = t.find("Lane "); at != std::string::npos; at = t.find("Lane ", at + 1)) lanes++;
        EXPECT_EQ(lanes, c.shown) << t;
        const std::string j = json(r);
        size_t entries = 0;
        for (size_t at = j.find("\"lane\""); at != std::string::npos; at = j.find("\"lane\"", at + 1)) entries++;
        EXPECT_EQ(entries, c.shown) << j;
    }
}

// A port that answered 11 passes the check but is not shown: the card's
// head comes with the first port shown, and a card with none shows only its
// line end, and in JSON only its "nic".
TEST_F(SerdesPrbs, PortsThatAnswered11AreNotShown) {
    set(0, "port_count", "3");
    serdes(0, "1 prbs_status=11");
    serdes(0, "3 prbs_status=11");
    port_prbs_cmd_ctxt_s r = run(handle_port_prbs_status_cb, 0, {ifindex(1), ifindex(2), ifindex(3)});
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.ports.size(), 3u);
    std::string want = nic(0) + port_head(port_uuid(0, 2), ifindex(2));
    for (unsigned l = 0; l < 4; l++) want += lane_text(l, 1, 0, 0, "0.000000000000e+00");
    EXPECT_EQ(text(r), want + "\n");
    EXPECT_EQ(json(r).find(port_uuid(0, 1)), std::string::npos);
    EXPECT_EQ(json(r).find(port_uuid(0, 3)), std::string::npos);

    r = run(handle_port_prbs_status_cb, 0, {ifindex(1), ifindex(3)});
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(text(r), "\n");
    EXPECT_EQ(json(r), "            \"nic\": \"" + uuid(0) + "\"\n");

    // The updates count 11 as done.
    r = run(debug_update_port_prbs_generator_enable_cb, 0, {ifindex(1)}, 2);
    EXPECT_EQ(r.status, 0) << r.error;
}

// Every shown port's lanes go into the card's one array, each naming its
// port; the BER with 17 significant digits.
TEST_F(SerdesPrbs, JsonKeepsEveryPort) {
    serdes(0, "1 prbs_lanes=1 prbs_ber0=0.1 prbs_err0=7");
    serdes(0, "2 prbs_lanes=2 prbs_lock=1,0 prbs_cdr=0,1");
    const port_prbs_cmd_ctxt_s r = run(handle_port_prbs_status_cb, 0, {ifindex(1), ifindex(2)});
    ASSERT_EQ(r.status, 0) << r.error;
    const auto entry = [&](int port, unsigned lane, bool cdr, bool lock, const char* errs, const char* ber) {
        const std::string in(20, ' ');
        return std::string(16, ' ') + "{\n" + in + "\"id\": \"" + port_uuid(0, port) + "\",\n" + in +
               "\"ifindex\": \"" + std::to_string(ifindex(port)) + "\",\n" + in + "\"lane\": \"" +
               std::to_string(lane) + "\",\n" + in + "\"cdr_lock\": \"" + (cdr ? "true" : "false") + "\",\n" + in +
               "\"prbs_lock\": \"" + (lock ? "true" : "false") + "\",\n" + in + "\"prbs_error_count\": \"" + errs +
               "\",\n" + in + "\"prbs_ber\": \"" + ber + "\"\n" + std::string(16, ' ') + "}";
    };
    EXPECT_EQ(json(r), "            \"nic\": \"" + uuid(0) + "\",\n            \"port_prbs_stats\": [\n" +
                           entry(1, 0, true, false, "7", "0.10000000000000001") + ",\n" +
                           entry(2, 0, false, true, "0", "0") + ",\n" + entry(2, 1, true, false, "0", "0") +
                           "\n            ]\n");
}

// The first failing port ends the card, whichever message: the ports after
// it are not asked. A short reply fails under IGNORE_IPC_ERR too; the status
// word is read at the reply's end.
TEST_F(SerdesPrbs, FailuresEndTheCard) {
    set(0, "port_count", "3");
    struct case_s {
        const char* name;
        prbs_cb cb;
        const card_msg_s& msg;
        std::string fault;  // on the second port
        bool ignore;
        std::string error;
    };
    const std::vector<case_s> cases = {
        {"status word", handle_port_prbs_status_cb, k_port_debug_prbs_status_get_msg, "", false,
         "ERROR - Failed to get port PRBS status info, status : 5\n"},
        {"card errno", debug_update_port_prbs_generator_enable_cb, k_port_debug_prbs_generator_enable_msg,
         "errno 7 skip=1", false, "ERROR - Failed to enable port PRBS generator, err : 7\n"},
        {"short reply", handle_port_prbs_status_cb, k_port_debug_prbs_status_get_msg, "size 100 skip=1", true,
         "ERROR - PORT_DEBUG_PRBS_STATUS_GET IPC response size 100 doesn't match expected size 288\n"},
        {"checker short", debug_update_port_prbs_checker_enable_cb, k_port_debug_prbs_checker_enable_msg,
         "size 287 skip=1", false,
         "ERROR - PORT_DEBUG_PRBS_CHECKER_ENABLE IPC response size 287 doesn't match expected size 288\n"},
        {"timer status", debug_update_port_prbs_ber_timer_update_cb, k_port_debug_prbs_timer_update_msg, "", true,
         "ERROR - Failed to update port PRBS timer, status : 5\n"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.name);
        emu::ctl("fault clear");
        emu::ctl("log clear");
        serdes(0, std::string("2 prbs_status=") + (c.fault.empty() ? "5" : "0"));
        if (!c.fault.empty()) emu::ctl(emu::fault(0, c.msg, c.fault));
        g_ignore_ipc_err = c.ignore;
        const port_prbs_cmd_ctxt_s r = run(c.cb, 0, {ifindex(1), ifindex(2), ifindex(3)}, 2, 9);
        g_ignore_ipc_err = false;
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.error, prefix(0) + c.error);
        EXPECT_EQ(sent(0, c.msg.endpoint, c.msg.opcode).size(), 2u);
        EXPECT_EQ(r.ports.size(), 1u);
    }
    // A status word of 0 at the start of the reply is not the status.
    emu::ctl("fault clear");
    serdes(0, "2 prbs_status=0");
    emu::ctl(emu::fault(0, k_port_debug_prbs_status_get_msg, "status 9"));
    const port_prbs_cmd_ctxt_s r = run(handle_port_prbs_status_cb, 0, {ifindex(2)});
    EXPECT_EQ(r.status, 0) << r.error;
}

}  // namespace
