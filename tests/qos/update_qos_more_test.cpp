// update qos pfc, headroom, the purpose maps and priority, and the hidden
// reset qos: the flag checks (nothing sent), what goes to the card (request
// log), the result table with its note, the per-card failures after it, and
// round trips through the show qos views.
#include "api/jvx_qos.h"
#include "tests/qos/update_qos_util.h"

namespace qostest {
namespace {

// Covers the PFC and headroom updates: what each sends, the read back through show, and the
// refusals made before anything is sent.
TEST_F(UpdateQos, PfcAndHeadroom) {
    // The repeated 3 counts once: the show view below reads back {3,5}.
    auto r = tarvok({"update", "qos", "pfc", "--priority", "3,3,5", "--no-drop", "enable", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two PFC updates go out, one for each port of card 0 that -c selects.
    auto sent = qos_sent(0, QOS_PFC_CONFIG_UPDATE_OPCODE);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].substr(0, 2), "01");
    EXPECT_EQ(sent[0].substr(16, 8), "02000000");
    EXPECT_EQ(sent[0].substr(32, 4), "0303");
    EXPECT_EQ(sent[0].substr(64, 4), "0505");
    r = tarvok({"show", "qos", "pfc", "-c", uuid(0)});
    // The row's last two columns are checked: the port, then the no-drop list.
    EXPECT_NE(r.out.find(cardtest::fmt("%-40s%-20s\n", {port(0, 1), "3,5"})), std::string::npos) << r.out;

    // Maximum 2, current {5}: {3, 4} would make three.
    r = tarvok({"update", "qos", "pfc", "--priority", "3", "--no-drop", "disable", "-c", uuid(0)});
    // Disabling 3 leaves only {5} on the port.
    ASSERT_EQ(r.status, 0) << r.err;
    // The log is cleared so that the check below sees only this call's requests.
    emu::ctl("log clear");
    r = tarvok({"update", "qos", "pfc", "--priority", "3,4", "--no-drop", "enable", "-c", uuid(0)});
    // The limit is checked per card before any update: status 255, a one-row table marked
    // Unsuccessful, the error under the card's prefix, and no PFC update in the log.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, table({row(1, "Unsuccessful")}) + "\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - No. of no-drop priorities 3 exceeded the max. supported 2\n");
    EXPECT_TRUE(qos_sent(0, QOS_PFC_CONFIG_UPDATE_OPCODE).empty());

    // Sets size 9000 on port 2, which the headroom view reads back as 9000.
    r = tarvok({"update", "qos", "headroom", "--size", "9000", "-p", port(0, 2)});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tarvok({"show", "qos", "headroom", "-p", port(0, 2)});
    EXPECT_NE(r.out.find(cardtest::fmt("%-40s%-22s\n", {port(0, 2), "9000"})), std::string::npos) << r.out;
    // Neither flag: size 0 and cable length 0.
    emu::ctl("log clear");
    r = tarvok({"update", "qos", "headroom", "-p", port(0, 2)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qos_sent(0, QOS_HEADROOM_UPDATE_OPCODE), (std::vector<std::string>{"000002110000000000000000"}));

    // Each argument list is paired with its exact stderr text. The spacing stays as printed: "1,
    // 2" reports " 2" with its space, and "1,,2" reports the empty value between two spaces.
    expect_refused({
        {{"update", "qos", "pfc", "--no-drop", "enable"}, "ERROR - \"--priority\" flag is mandatory\n"},
        {{"update", "qos", "pfc", "--priority", "1"}, "ERROR - \"--no-drop\" flag is mandatory\n"},
        {{"update", "qos", "pfc", "--priority", "1", "--no-drop", "Enable"},
         "ERROR - Invalid no-drop value specified; should be either enable or disable\n"},
        {{"update", "qos", "pfc", "--priority", "1, 2", "--no-drop", "x"},
         "ERROR - Invalid priority  2 specified, non-numeric character detected\n"},
        {{"update", "qos", "pfc", "--priority", "1,,2", "--no-drop", "enable"},
         "ERROR - Invalid priority value  specified\n"},
        {{"update", "qos", "pfc", "--priority", "9", "--no-drop", "enable"}, "ERROR - Invalid priority 9 specified\n"},
        {{"update", "qos", "headroom", "--size", "9000", "--cable-length", "5"},
         "ERROR - Cannot specify both headroom size and cable length as input\n"},
        {{"update", "qos", "headroom", "--cable-length", "121"}, "ERROR - Invalid cable length specified\n"},
    });
    // Cable length 0 prints the headroom help rather than failing. That help does not list
    // --cable-length, although the flag is parsed (121 above is refused).
    r = tarvok({"update", "qos", "headroom", "--cable-length", "0"});
    EXPECT_NE(r.out.find("Update QoS head-room configuration"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("--cable-length"), std::string::npos);
}

TEST_F(UpdateQos, PurposeMaps) {
    // Purpose names are accepted in any case.
    auto r = tarvok({"update", "qos", "dscp-to-purpose", "-d", "10", "--purpose", "DATA,Rdma-Ack", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qos_sent(0, QOS_DSCP_TO_PURPOSE_MAPPING_UPDATE_OPCODE), (std::vector<std::string>{"000001110a050000"}));
    r = tarvok({"show", "qos", "dscp-to-purpose", "-p", port(0, 1)});
    // Show lists the purposes in its own order, "rdma-ack, data", not in the order given.
    EXPECT_NE(r.out.find("DSCP-to-purpose      : 10 ==> rdma-ack, data\n"), std::string::npos) << r.out;

    // The hidden PCP twin runs by name; -d is its PCP.
    r = tarvok({"update", "qos", "pcp-to-purpose", "-d", "5", "--purpose", "rdma-drop", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Exactly one PCP update is logged, sent to card 0.
    EXPECT_EQ(qos_sent(0, QOS_PCP_TO_PURPOSE_MAPPING_UPDATE_OPCODE), (std::vector<std::string>{"0000011105080000"}));
    // "none" repeated is accepted, since it is refused only next to another purpose. It clears
    // DSCP 26, so 26's row disappears from the view.
    r = tarvok({"update", "qos", "dscp-to-purpose", "-d", "26", "--purpose", "none,none", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tarvok({"show", "qos", "dscp-to-purpose", "-p", port(0, 1)});
    EXPECT_EQ(r.out.find(": 26 ==>"), std::string::npos) << r.out;

    // This text is shared by a space after a comma, an unknown name, and rexmit-data given for a
    // PCP.
    const char* invalid = "ERROR - Invalid purpose specified, refer to help string for valid purpose list\n";
    // With -d 64, "bogus" gets the purpose error while "data" gets the DSCP range error, so the
    // purpose is checked before the DSCP value.
    expect_refused({
        {{"update", "qos", "dscp-to-purpose", "--purpose", "data"}, "ERROR - \"--dscp\" is mandatory\n"},
        {{"update", "qos", "pcp-to-purpose", "--purpose", "data"}, "ERROR - \"--pcp\" is mandatory\n"},
        {{"update", "qos", "dscp-to-purpose", "-d", "1"}, "ERROR - \"--purpose\" is mandatory\n"},
        {{"update", "qos", "dscp-to-purpose", "-d", "1", "--purpose", "none,data"},
         "ERROR - Invalid purpose specified, \"none\" cannot be used with other purposes\n"},
        {{"update", "qos", "dscp-to-purpose", "-d", "1", "--purpose", "data, rdma-ack"}, invalid},
        {{"update", "qos", "dscp-to-purpose", "-d", "64", "--purpose", "bogus"}, invalid},
        {{"update", "qos", "dscp-to-purpose", "-d", "64", "--purpose", "data"}, "ERROR - Invalid DSCP value 64 specified\n"},
        {{"update", "qos", "pcp-to-purpose", "-d", "1", "--purpose", "rexmit-data"}, invalid},
        {{"update", "qos", "pcp-to-purpose", "-d", "8", "--purpose", "data"}, "ERROR - Invalid PCP value 8 specified\n"},
    });
}

TEST_F(UpdateQos, Priority) {
    // Purpose default is written to both ports of card 0, one request each. The table is followed
    // by the reset-card note.
    auto r = tarvok({"update", "qos", "priority", "--priority", "3", "--purpose", "default", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table({row(1, "Successful"), row(2, "Successful")}) +
                         "NOTE: Please run \"tarvok reset card\" for priority purpose update to take effect\n");
    EXPECT_EQ(qos_sent(0, QOS_PRIORITY_PURPOSE_UPDATE_OPCODE),
              (std::vector<std::string>{"0000011103010000", "0000021103010000"}));
    r = tarvok({"show", "qos", "priority", "--priority", "3", "-p", port(0, 1)});
    EXPECT_NE(r.out.find("        Purpose          : default\n"), std::string::npos) << r.out;

    emu::ctl("log clear");
    r = tarvok({"update", "qos", "priority", "--priority", "2", "--oversubscribe", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only a purpose update prints the note; oversubscribe does not.
    EXPECT_EQ(r.out.find("NOTE"), std::string::npos);
    EXPECT_EQ(qos_sent(0, QOS_PRIORITY_OVERSUBSCRIPTION_UPDATE_OPCODE), (std::vector<std::string>{"0000011102010000"}));
    // Max threshold alone, without --alpha, is accepted and sends one alpha update.
    r = tarvok({"update", "qos", "priority", "--priority", "2", "--max-threshold", "1024", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qos_sent(0, QOS_PRIORITY_ALPHA_UPDATE_OPCODE), (std::vector<std::string>{"0000011102ff000000040000"}));

    // The card's API refuses alpha 9 per card.
    r = tarvok({"update", "qos", "priority", "--priority", "2", "--alpha", "9", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, table({row(1, "Unsuccessful")}) + "\n");
    EXPECT_TRUE(cardtest::like(r.err, prefix(0) + "ERROR - Invalid packet-buffer alpha value 9, please specify values "
                                                  "between *\n"))
        << r.err;

    const char* oversub = "ERROR - \"purpose\", \"oversubscribe\" and \"no-oversubscribe\" are mutually exclusive\n";
    const char* oversub_alpha =
        "ERROR - \"oversubscribe\", \"nooversubscribe\" and \"alpha\" + \"max-threshold\" are mutually exclusive\n";
    // Builds "update qos priority --priority 3" followed by the given flags.
    auto prio = [](std::vector<std::string> more) {
        std::vector<std::string> v = {"update", "qos", "priority", "--priority", "3"};
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    // The flag combinations are tested against each exclusion text. Alpha 255 given alone gets the
    // usage message, not an alpha range error.
    expect_refused({
        {{"update", "qos", "priority", "--purpose", "x"}, "ERROR - \"--priority\" is mandatory\n"},
        {{"update", "qos", "priority", "--priority", "8", "--alpha", "3"}, "ERROR - Invalid priority 8 specified\n"},
        {prio({"--alpha", "256"}),
         "ERROR - Invalid packet-buffer alpha value 256, please specify values between 0 and 7\n"},
        {prio({"--purpose", "default", "--oversubscribe"}), oversub},
        {prio({"--purpose", "default", "--alpha", "3"}),
         "ERROR - \"purpose\", \"alpha\" + \"max-threshold\" are mutually exclusive\n"},
        {prio({"--purpose", "Default"}),
         "ERROR - Invalid purpose specified, refer to help string for valid purpose list\n"},
        {prio({"--alpha", "3", "--oversubscribe", "--no-oversubscribe"}), oversub},
        {prio({"--oversubscribe", "--no-oversubscribe"}), oversub},
        {prio({"--alpha", "3", "--oversubscribe"}), oversub_alpha},
        {prio({"--max-threshold", "1024", "--oversubscribe"}), oversub_alpha},
        {prio({"--alpha", "255"}), "ERROR - Incorrect usage, please specify one of \"--purpose\" or \"--alpha\" or "
                                   "\"--oversubscribe\" or\"--no_oversubscribe\n"},
    });
}

TEST_F(UpdateQos, ResetQos) {
    // Makes 5 no-drop so that the reset has something to undo.
    auto r = tarvok({"update", "qos", "pfc", "--priority", "5", "--no-drop", "enable", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    emu::ctl("log clear");
    r = tarvok({"reset", "qos", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table({row(1, "Successful"), row(2, "Successful")}));
    // One reset is sent for each port of card 0.
    EXPECT_EQ(qos_sent(0, QOS_RESET_OPCODE), (std::vector<std::string>{"00000111", "00000211"}));
    r = tarvok({"show", "qos", "pfc", "-c", uuid(0)});
    // After the reset, the "3,5" list is gone from the PFC view.
    EXPECT_EQ(r.out.find("3,5"), std::string::npos) << r.out;

    // Plain reset help does not list qos, yet "reset qos --help" still prints that command's own
    // help.
    r = tarvok({"reset", "--help"});
    EXPECT_EQ(r.out.find("  qos "), std::string::npos) << r.out;
    r = tarvok({"reset", "qos", "--help"});
    EXPECT_NE(r.out.find("Specify UUID of port to be reset"), std::string::npos) << r.out;

    emu::ctl("log clear");
    // Card 0 fails its first reset with status 5. Its second port is never reset and is missing
    // from the table, while card 1's ports are still reset and listed.
    emu::ctl("fault add 0 21 0x10016 status 5");
    r = tarvok({"reset", "qos"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(qos_sent(0, QOS_RESET_OPCODE).size(), 1u);
    EXPECT_EQ(r.out.find(port(0, 2)), std::string::npos);
    EXPECT_NE(r.out.find(port(1, 2)), std::string::npos);
    EXPECT_TRUE(cardtest::like(r.err, prefix(0) + "ERROR - Failed to reset QoS rest, status : *\n")) << r.err;
}

}  // namespace
}  // namespace qostest
