// The serdes eye view against the emulator: the ratio in text and JSON, the
// lane counts a card reports, the ports asked, and the port that fails.
#include "cardmsg/jvx_serdes_msg.h"
#include "commands/serdes/show_port_serdes_eye.h"
#include "tests/serdes/serdes_test_util.h"

namespace {

using namespace serdestest;

class SerdesEye : public SerdesViews {
  protected:
    // Builds a context for the card with the named ifindexes, or the card's ports when none are
    // given, and runs the worker; text and json print what it leaves.
    port_serdes_eye_info_ctxt_s run(int card, std::vector<uint32_t> ifindexes = {}) {
        auto c = ctxt<port_serdes_eye_info_ctxt_s>(card, std::move(ifindexes));
        port_serdes_eye_info_cb(c);
        return c;
    }
    static std::string text(const port_serdes_eye_info_ctxt_s& c) {
        return stdout_of([&] { print_serdes_eye_info(c); });
    }
    static std::string json(const port_serdes_eye_info_ctxt_s& c) {
        // card_json runs the JSON builder on the context and returns the card's part of the
        // output.
        return card_json(print_serdes_eye_info_json_format, c);
    }
    // Each lane is two lines, the lane index and the already formatted ratio, followed by a blank
    // line.
    static std::string lane_text(size_t i, const char* ratio) {
        return cfmt("  %-40s : %zu\n", "Lane", i) + cfmt("  %-40s : %s\n\n", "Signal to noise ratio", ratio);
    }
};

// The ratio as "%f" in text, with 17 significant digits in JSON.
TEST_F(SerdesEye, RatioInTextAndJson) {
    struct case_s {
        const char* snr;
        const char* text;
        const char* json;
    };
    // With 17 significant digits 0.1 shows as 0.10000000000000001 in JSON, and 1e-7, which "%f"
    // rounds to 0.000000 in text, keeps its value as 9.9999999999999995e-08.
    const std::vector<case_s> cases = {
        {"12.5", "12.500000", "12.5"},
        {"0.1", "0.100000", "0.10000000000000001"},
        {"-3", "-3.000000", "-3"},
        {"1e-7", "0.000000", "9.9999999999999995e-08"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.snr);
        // Port 1 reports one lane with the case's ratio.
        serdes(0, cfmt("1 eye_lanes=1 snr0=%s", c.snr));
        const auto ctx = run(0, {ifindex(1)});
        ASSERT_EQ(ctx.status, 0) << ctx.error;
        EXPECT_EQ(text(ctx), nic2(0) + port_line(0, 1) + lane_text(0, c.text) + dashes(85) + "\n");
        EXPECT_EQ(json(ctx), cfmt("            \"id\": \"%s\",\n            \"port\": [\n                {\n"
                                  "                    \"id\": \"%s\",\n"
                                  "                    \"serdes_eye_info\": {\n"
                                  "                        \"lane\": [\n"
                                  "                            {\n"
                                  "                                \"lane\": \"0\",\n"
                                  "                                \"signal_to_noise_ratio\": \"%s\"\n"
                                  "                            }\n                        ]\n"
                                  "                    }\n                }\n            ]\n",
                                  uuid(0).c_str(), port_uuid(0, 1).c_str(), c.json));
    }
}

// Lane records as many as the card counts, at most the eight of the reply;
// a port without any is in neither the text nor the JSON.
TEST_F(SerdesEye, LaneCounts) {
    struct case_s {
        const char* count;
        size_t shown;
    };
    // The shown count is the reported count capped at eight: 9 and 0xffffffff both show eight
    // lanes.
    const std::vector<case_s> cases = {{"0", 0}, {"1", 1}, {"8", 8}, {"9", 8}, {"0xffffffff", 8}};
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.count);
        serdes(0, std::string("1 eye_lanes=") + c.count);
        const auto ctx = run(0);
        ASSERT_EQ(ctx.status, 0) << ctx.error;
        ASSERT_EQ(ctx.ports.size(), 2u);
        EXPECT_EQ(ctx.ports[0].lanes.size(), c.shown);
        std::string port1;
        // A port with no lanes prints neither its port line nor its rule.
        if (c.shown) {
            port1 = port_line(0, 1);
            for (size_t i = 0; i < c.shown; i++) port1 += lane_text(i, cfmt("%f", 20.0 + 0.5 * i).c_str());
            port1 += dashes(85);
        }
        std::string port2 = port_line(0, 2);
        // Port 2 keeps the emulator's four lanes, each ratio 20 plus half the lane index, e.g.
        // lane 3 shows 21.500000.
        for (size_t i = 0; i < 4; i++) port2 += lane_text(i, cfmt("%f", 20.0 + 0.5 * i).c_str());
        EXPECT_EQ(text(ctx), nic2(0) + port1 + port2 + dashes(85) + "\n");
        const std::string j = json(ctx);
        EXPECT_EQ(j.find(port_uuid(0, 1)) != std::string::npos, c.shown > 0) << j;
        EXPECT_NE(j.find(port_uuid(0, 2)), std::string::npos) << j;
    }
}

// A card without ports, or whose ports have no lanes: the empty "port".
TEST_F(SerdesEye, NothingToShow) {
    set(1, "port_count", "0");
    // With no ports the text is empty and "port" is an empty string in JSON.
    auto ctx = run(1);
    EXPECT_EQ(ctx.status, 0) << ctx.error;
    EXPECT_EQ(text(ctx), "");
    EXPECT_EQ(json(ctx), "            \"id\": \"" + uuid(1) + "\",\n            \"port\": \"\"\n");

    serdes(0, "1 eye_lanes=0");
    serdes(0, "2 eye_lanes=0");
    ctx = run(0);
    EXPECT_EQ(ctx.status, 0) << ctx.error;
    EXPECT_EQ(json(ctx), "            \"id\": \"" + uuid(0) + "\",\n            \"port\": \"\"\n");
    // With every port empty, no port line is printed either.
    EXPECT_EQ(text(ctx).find("Port :"), std::string::npos);
}

// Named ports are asked in the order given, and the card's port list is not;
// the second of three failing ends the card before the third.
TEST_F(SerdesEye, PortsAskedAndFailing) {
    set(0, "port_count", "3");
    // ifindex(3) is named before ifindex(1), and the requests follow that order.
    auto ctx = run(0, {ifindex(3), ifindex(1)});
    EXPECT_EQ(ctx.status, 0) << ctx.error;
    EXPECT_EQ(sent(0, 17, SERDES_EYE_INFO_GET_OPCODE), (std::vector<std::string>{"00000311", "00000111"}));
    // Named ports mean the card's port list is not fetched: no request with that opcode is sent.
    EXPECT_EQ(sent(0, 17, 0x1000b), std::vector<std::string>{});
    const std::string t = text(ctx);
    EXPECT_LT(t.find(port_line(0, 3)), t.find(port_line(0, 1))) << t;

    struct case_s {
        std::string fault;
        std::string error;
    };
    // skip=1 lets port 1 through and faults port 2; short 1 makes the 584-byte reply one byte
    // short.
    const std::vector<case_s> cases = {
        {"errno 7 skip=1", "ERROR - Failed to get serdes eye information, err : 7\n"},
        {"status 5 skip=1", "ERROR - Failed to get serdes eye information, status : 5\n"},
        {"short 1 skip=1", "ERROR - SERDES_EYE_INFO_GET IPC response size 583 doesn't match expected size 584\n"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.fault);
        emu::ctl("fault clear");
        emu::ctl("log clear");
        emu::ctl(emu::fault(0, k_serdes_eye_info_get_msg, c.fault));
        ctx = run(0);
        EXPECT_EQ(ctx.status, -1);
        EXPECT_EQ(ctx.error, prefix(0) + c.error);
        // Only ports 1 and 2 are asked; the failure on port 2 stops the card before port 3.
        EXPECT_EQ(sent(0, 17, SERDES_EYE_INFO_GET_OPCODE), (std::vector<std::string>{"00000111", "00000211"}));
        // The failed port is dropped, leaving port 1.
        EXPECT_EQ(ctx.ports.size(), 1u);
    }

    // Status 11 is an answer.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_serdes_eye_info_get_msg, "status 11"));
    ctx = run(0);
    // Status 11 is taken as an answer, so all three ports are kept.
    EXPECT_EQ(ctx.status, 0) << ctx.error;
    EXPECT_EQ(ctx.ports.size(), 3u);
}

}  // namespace
