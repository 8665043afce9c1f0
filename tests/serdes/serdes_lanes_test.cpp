// The serdes lane views against the emulator: the signal-detect and CDR-lock
// workers, printers and JSON builders (one design, two messages), and the
// hardware configuration; the ports asked, the lane counts a card reports,
// and the card that fails part way.
#include "cardmsg/jvx_serdes_msg.h"
#include "commands/serdes/show_port_serdes_lanes.h"
#include "tests/serdes/serdes_test_util.h"

namespace {

using namespace serdestest;

// One of the two flag views, run on a context and shown.
struct flag_view_s {
    const char* name;
    const card_msg_s& msg;
    const char* set;    // the text of a flag that is set
    const char* unset;  // and of one that is not
    const char* key;    // its JSON key
    const char* field;  // the emulator's field of the flags
};

const flag_view_s k_signal = {"signal-detect", k_port_serdes_signal_detect_get_msg, "detected", "not-detected",
                              "detected", "detect"};
const flag_view_s k_cdr = {"cdr-lock", k_port_serdes_cdr_lock_get_msg, "locked", "not-locked", "locked", "locked"};

struct flag_run_s {
    int32_t status;
    std::string error;
    size_t kept;  // ports in the context
    std::string text, json;
};

class SerdesLanes : public SerdesViews {
  protected:
    flag_run_s run(const flag_view_s& v, int card, std::vector<uint32_t> ifindexes = {}) {
        flag_run_s r;
        if (&v == &k_signal) {
            auto c = ctxt<port_serdes_signal_detect_get_ctxt_s>(card, ifindexes);
            port_serdes_signal_detect_get_cb(c);
            r = {c.status, c.error, c.ports.size(), stdout_of([&] { print_port_serdes_signal_detect(c); }),
                 card_json(generate_port_serdes_signal_detect_json_format, c)};
        } else {
            auto c = ctxt<port_serdes_cdr_lock_get_ctxt_s>(card, ifindexes);
            port_serdes_cdr_lock_get_cb(c);
            r = {c.status, c.error, c.ports.size(), stdout_of([&] { print_port_serdes_cdr_lock(c); }),
                 card_json(generate_port_serdes_cdr_lock_json_format, c)};
        }
        return r;
    }
    // The requests of the view's message card 0 got.
    std::vector<std::string> asked(const card_msg_s& msg) { return sent(0, msg.endpoint, msg.opcode); }
};

// A port's lanes count from its first lane and take the reply's flags from
// the first; the count the card reports is cut to the eight flags it sent.
TEST_F(SerdesLanes, LanesFromFirstLaneAndCount) {
    struct case_s {
        unsigned lanes;
        unsigned shown;
    };
    const std::vector<case_s> cases = {{4, 4}, {8, 8}, {12, 8}, {255, 8}, {1, 1}};
    for (const flag_view_s* v : {&k_signal, &k_cdr}) {
        for (const case_s& c : cases) {
            SCOPED_TRACE(cfmt("%s lanes=%u", v->name, c.lanes));
            serdes(0, cfmt("1 first_lane=4 lanes=%u %s=1,0,1,0,0,1,1,0", c.lanes, v->field));
            const flag_run_s r = run(*v, 0);
            EXPECT_EQ(r.status, 0) << r.error;
            const unsigned flags[] = {1, 0, 1, 0, 0, 1, 1, 0};
            std::string port1 = port_line(0, 1);
            std::string lanes1;
            for (unsigned i = 0; i < c.shown; i++) {
                port1 += cfmt("  Lane %u : %s\n", 4 + i, flags[i] ? v->set : v->unset);
                lanes1 += cfmt("%s                        {\n                            \"lane\": \"%u\",\n"
                               "                            \"%s\": \"%s\"\n                        }",
                               i ? ",\n" : "", 4 + i, v->key, flags[i] ? "true" : "false");
            }
            // Port 2 as the card brings it up: lanes 4 to 7, all set.
            std::string port2 = port_line(0, 2);
            for (unsigned i = 4; i < 8; i++) port2 += cfmt("  Lane %u : %s\n", i, v->set);
            EXPECT_EQ(r.text, nic(0) + port1 + dashes(80) + port2 + dashes(80) + "\n");

            const std::string json1 = cfmt(
                "            \"nic\": \"%s\",\n            \"port\": [\n                {\n"
                "                    \"id\": \"%s\",\n                    \"ifindex\": \"285278208\",\n"
                "                    \"lane\": [\n",
                uuid(0).c_str(), port_uuid(0, 1).c_str());
            EXPECT_EQ(r.json.rfind(json1 + lanes1 + "\n                    ]\n                },\n", 0), 0u) << r.json;
            EXPECT_NE(r.json.find(cfmt("\"ifindex\": \"285343744\",\n"), 0), std::string::npos) << r.json;
        }
    }
}

// A port without lanes: its line and the rule in text, an empty "lane" in
// JSON; a card without ports: nothing in text, an empty "port" in JSON.
TEST_F(SerdesLanes, NoLanesNoPorts) {
    for (const flag_view_s* v : {&k_signal, &k_cdr}) {
        SCOPED_TRACE(v->name);
        serdes(0, "2 lanes=0");
        flag_run_s r = run(*v, 0, {ifindex(2)});
        EXPECT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(r.text, nic(0) + port_line(0, 2) + dashes(80) + "\n");
        EXPECT_EQ(r.json, cfmt("            \"nic\": \"%s\",\n            \"port\": [\n                {\n"
                               "                    \"id\": \"%s\",\n                    \"ifindex\": \"285343744\",\n"
                               "                    \"lane\": \"\"\n                }\n            ]\n",
                               uuid(0).c_str(), port_uuid(0, 2).c_str()));

        set(1, "port_count", "0");
        r = run(*v, 1);
        EXPECT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.json, "            \"nic\": \"" + uuid(1) + "\",\n            \"port\": \"\"\n");
    }
}

// Named ports are asked in the order given, without the card's port list;
// a reply with status 11 counts as an answer.
TEST_F(SerdesLanes, NamedPortsInOrder) {
    for (const flag_view_s* v : {&k_signal, &k_cdr}) {
        SCOPED_TRACE(v->name);
        emu::ctl("log clear");
        emu::ctl(emu::fault(0, v->msg, "status 11 times=1"));
        const flag_run_s r = run(*v, 0, {ifindex(2), ifindex(1)});
        EXPECT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(asked(v->msg), (std::vector<std::string>{"00000211", "00000111"}));
        EXPECT_EQ(sent(0, 17, 0x1000b), std::vector<std::string>{});
        EXPECT_EQ(r.text.find(port_line(0, 2)), nic(0).size()) << r.text;
        EXPECT_NE(r.text.find(port_line(0, 1)), std::string::npos) << r.text;
    }
}

// The second of three ports fails the card: the ports after it are not
// asked, and the card's one error text names the failure.
TEST_F(SerdesLanes, SecondOfThreePortsFails) {
    set(0, "port_count", "3");
    struct case_s {
        const flag_view_s* view;
        std::string fault;
        std::string error;
    };
    const std::vector<case_s> cases = {
        {&k_cdr, "status 5 skip=1", "ERROR - Failed to get port serdes CDR lock, status : 5\n"},
        {&k_signal, "status 5 skip=1", "ERROR - Failed to get port serdes signal detect, status : 5\n"},
        {&k_signal, "errno 7 skip=1", "ERROR - Failed to get port serdes signal detect, err : 7\n"},
        {&k_cdr, "size 12 skip=1",
         "ERROR - PORT_SERDES_CDR_LOCK_GET IPC response size 12 doesn't match expected size 16\n"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.fault);
        emu::ctl("fault clear");
        emu::ctl("log clear");
        emu::ctl(emu::fault(0, c.view->msg, c.fault));
        const flag_run_s r = run(*c.view, 0);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.error, prefix(0) + c.error);
        EXPECT_EQ(asked(c.view->msg), (std::vector<std::string>{"00000111", "00000211"}));
        EXPECT_EQ(r.kept, 1u);
    }
}

// IGNORE_IPC_ERR lets a card's error code through, never a short reply.
TEST_F(SerdesLanes, ShortReplyFailsUnderIgnoreIpcErr) {
    g_ignore_ipc_err = true;
    emu::ctl(emu::fault(0, k_port_serdes_cdr_lock_get_msg, "short 4"));
    flag_run_s r = run(k_cdr, 0);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error,
              prefix(0) + "ERROR - PORT_SERDES_CDR_LOCK_GET IPC response size 12 doesn't match expected size 16\n");

    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_port_serdes_cdr_lock_get_msg, "errno 7"));
    r = run(k_cdr, 0);
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.kept, 2u);
}

// --- hardware configuration ---

struct hw_s {
    int32_t pre3, pre2, pre1, main, post, rate, width, pstate, rx_pol, tx_pol;
};

std::string hw_lines(size_t k, const hw_s& h) {
    return cfmt("Lane %zu\n", k) +
           cfmt("   %-44s: %7d%6d%6d%6d%6d\n", "Tx FIR settings (main/post/pre1/pre2/pre3)", h.main, h.post, h.pre1,
                h.pre2, h.pre3) +
           cfmt("   %-44s: %6d%7d%6d\n", "Tx rate/width/pstate", h.rate, h.width, h.pstate) +
           cfmt("   %-44s: %6d%7d\n", "Tx/Rx polarity", h.tx_pol, h.rx_pol);
}

std::string hw_json(size_t k, const hw_s& h) {
    const auto u = [](int32_t v) { return std::to_string(static_cast<uint32_t>(v)); };
    const std::string in(32, ' ');
    std::string s = std::string(28, ' ') + "{\n" + in + "\"lane\": \"" + std::to_string(k) + "\",\n";
    const std::pair<const char*, int32_t> fields[] = {
        {"txfir_tx_eq_pre3", h.pre3}, {"txfir_tx_eq_pre2", h.pre2}, {"txfir_tx_eq_pre1", h.pre1},
        {"txfir_tx_eq_main", h.main}, {"txfir_tx_eq_post", h.post}, {"tx_rate", h.rate},
        {"tx_width", h.width},        {"tx_pstate", h.pstate},      {"tx_polarity", h.tx_pol},
        {"rx_polarity", h.rx_pol}};
    for (size_t i = 0; i < 10; i++) {
        s += in + "\"" + fields[i].first + "\": \"" + u(fields[i].second) + (i < 9 ? "\",\n" : "\"\n");
    }
    return s + std::string(28, ' ') + "}";
}

// Every lane slot of the reply is shown, whatever the port's width; the
// words are signed in text and unsigned in JSON; no ifindex in JSON.
TEST_F(SerdesLanes, HardwareConfiguration) {
    serdes(0, "1 lanes=2 hw0=0xfffffffc,-3,-8,52,-4,2,5,0,1,0 hw7=1,2,3,4,5,6,7,8,9,10");
    auto c = ctxt<port_serdes_hw_config_get_ctxt_s>(0, {ifindex(1)});
    port_serdes_hw_config_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    std::vector<hw_s> lanes(8, hw_s{0, 0, -8, 52, -4, 2, 5, 0, 0, 0});
    lanes[0] = {-4, -3, -8, 52, -4, 2, 5, 0, 1, 0};
    for (size_t k = 1; k < 7; k++) lanes[k].rx_pol = static_cast<int32_t>(k & 1);
    lanes[7] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    std::string text = nic2(0) + port_line(0, 1);
    std::string json = "            \"id\": \"" + uuid(0) + "\",\n            \"port\": [\n                {\n" +
                       "                    \"id\": \"" + port_uuid(0, 1) + "\",\n" +
                       "                    \"hw_config\": {\n                        \"lane\": [\n";
    for (size_t k = 0; k < 8; k++) {
        text += hw_lines(k, lanes[k]);
        json += hw_json(k, lanes[k]) + (k < 7 ? ",\n" : "\n");
    }
    text += dashes(85) + "\n";
    json += "                        ]\n                    }\n                }\n            ]\n";
    EXPECT_EQ(stdout_of([&] { print_port_serdes_hw_config(c); }), text);
    EXPECT_EQ(card_json(generate_port_serdes_hw_config_json_format, c), json);
    EXPECT_NE(text.find(": " + std::string(5, ' ') + "52    -4    -8    -3    -4\n"), std::string::npos) << text;
    EXPECT_NE(json.find("\"txfir_tx_eq_pre3\": \"4294967292\""), std::string::npos);

    // No ports: nothing in text, an empty "port" in JSON; a port the card
    // does not have fails the card with its status.
    set(1, "port_count", "0");
    auto none = ctxt<port_serdes_hw_config_get_ctxt_s>(1);
    port_serdes_hw_config_get_cb(none);
    EXPECT_EQ(none.status, 0) << none.error;
    EXPECT_EQ(stdout_of([&] { print_port_serdes_hw_config(none); }), "");
    EXPECT_EQ(card_json(generate_port_serdes_hw_config_json_format, none),
              "            \"id\": \"" + uuid(1) + "\",\n            \"port\": \"\"\n");
    auto unknown = ctxt<port_serdes_hw_config_get_ctxt_s>(0, {ifindex(9)});
    port_serdes_hw_config_get_cb(unknown);
    EXPECT_EQ(unknown.status, -1);
    EXPECT_EQ(unknown.error, prefix(0) + "ERROR - Failed to get port serdes hardware config, status : 4\n");
}

}  // namespace
