// The requests the commands put on the wire when they send a card message
// themselves, byte for byte: each command's exchanges take the message's
// request record, and these are its bytes as the card receives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cardmsg/card_cmd_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "cardmsg/jvx_pf_stats_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "cardmsg/jvx_qos_msg.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

// The payloads (hex) of the requests card 0 got for msg, in order.
std::vector<std::string> sent(const card_msg_s& msg) {
    char head[48];
    snprintf(head, sizeof(head), " ep=%u op=0x%x ", msg.endpoint, msg.opcode);
    std::vector<std::string> out;
    std::istringstream log(emu::ctl("log 0"));
    for (std::string line; std::getline(log, line);) {
        if (line.find(head) != std::string::npos) out.push_back(line.substr(line.find("data=") + 5));
    }
    return out;
}

using wire_t = std::vector<std::pair<const card_msg_s*, std::vector<std::string>>>;

struct case_s {
    std::vector<std::string> args;
    wire_t wire;
    std::vector<std::string> env = {};
};

// The card's two ports, as the request records carry their ifindexes.
const std::string k_port1 = "00000111", k_port2 = "00000211";

TEST(CommandWire, RequestsAreTheMessagesRecords) {
    // The exchanges whose requests no view's own test pins (the flash,
    // threshold, configuration-update, register and log requests are pinned
    // there). One per helper the commands share: the per-port workers,
    // the port records, the page walk.
    const case_s cases[] = {
        {{"show", "multiplane"}, {{&k_multiplane_bmp_get_msg, {"00"}}}},
        {{"show", "card", "config-preference"}, {{&k_card_config_preference_get_msg, {"00"}}}},
        {{"show", "environment"},
         {{&k_power_metrics_msg, {"00"}},
          {&k_power_threshold_get_msg, {"00"}},
          {&k_temperature_metrics_msg, {"00"}},
          {&k_temperature_threshold_get_msg, {"00"}},
          {&k_voltage_metrics_msg, {"00"}},
          {&k_frequency_get_msg, {"00"}}}},
        // Selection reads the card information, then the version check.
        {{"show", "card"}, {{&k_fwupdate_card_info_get_msg, {"00", "00"}}}, {"VELNOR_VERSION_CHECK=1"}},
        {{"show", "port", "temperature"}, {{&k_port_temperature_metrics_get_msg, {k_port1, k_port2}}}},
        {{"show", "port", "statistics"}, {{&k_port_metrics_get_msg, {k_port1, k_port2}}}},
        {{"show", "port", "statistics", "fec"},
         {{&k_port_fec_stats_get_msg, {k_port1, k_port2}}, {&k_port_pre_fec_ber_get_msg, {k_port1, k_port2}}}},
        {{"clear", "port", "statistics"}, {{&k_port_metrics_reset_msg, {"00000000"}}}},
        // The walk the card drives over both ports' pages.
        {{"show", "port", "eeprom"},
         {{&k_port_qsfp_get_msg,
           {"ff000000000000000f000000", "010000000000000000000000", "010000000000000001000000", "010000000000000002000000",
            "010000000000000003000000", "020000000000000004000000", "020000000000000000000000", "020000000000000001000000",
            "020000000000000002000000", "020000000000000003000000"}}}},
        {{"show", "port", "eeprom", "-p", "024b56a0-0100-4242-4242-000011010000", "--bank", "1", "--page", "2"},
         {{&k_port_qsfp_get_msg, {"000000000000011102010100"}}}},
        {{"update", "port", "--all", "--mtu", "9000"},
         {{&k_port_info_get_msg, {"0000011100000000", "0000021100000000"}},
          {&k_port_update_msg, {"000001115d0601000000282303000000", "000002115d0601000000282303000000"}}}},
        // Every PF's counters reset.
        {{"clear", "card", "statistics", "packet-buffer", "drop"},
         {{&k_pf_stats_get_msg,
           {"0000000001000000", "0100000001000000", "0200000001000000", "0300000001000000", "0400000001000000",
            "0500000001000000", "0600000001000000", "0700000001000000"}}}},
        {{"show", "qos", "packet-buffer", "queue-map"}, {{&k_qos_queue_map_get_msg, {k_port1, k_port2}}}},
    };
    for (const case_s& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        emu::reset();
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), testsupport::built("tarvok"));
        const testsupport::run_result r = testsupport::run(argv, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& [msg, want] : c.wire) EXPECT_EQ(sent(*msg), want) << msg->name;
    }
}

}  // namespace
