// show qos packet-buffer, its queue map (the card's QoS service), and the
// headroom map and XOFF state read from the chip's registers.
#include "tests/qos/qos_pb_util.h"

namespace qostest {
namespace {

// Naming no view makes the group print its usage and exit 255. Each view must appear in it.
TEST_F(ShowQosPb, GroupIsNotRunnable) {
    auto r = pb({});
    EXPECT_EQ(r.status, 255);
    size_t at = 0;
    for (const char* view : {"accounting-group", "buffer-config", "headroom-map", "queue-map", "shared-pool", "xoff"}) {
        // Matching two spaces before the name and one after keeps "xoff" from matching inside
        // another word.
        const size_t next = r.out.find(std::string("  ") + view + " ");
        ASSERT_NE(next, std::string::npos) << view << "\n" << r.out;
        // Each name must be found after the one before it, which proves the order is alphabetical.
        EXPECT_GT(next, at) << view;  // sorted by name
        at = next;
    }
}

TEST_F(ShowQosPb, QueueMap) {
    auto r = pb({"queue-map", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rule = dashes(100);
    const std::string head = rule + fmt("%-25s%-25s%-25s%-25s\n", {"Priority", "Port", "Input queue", "Output queue"}) +
                             rule;
    const char* row = "%-25s%-25s%-25s%-25s\n";
    const std::string prio3 = fmt(row, {"3", "uplink_pb", "3", "3"}) + fmt(row, {"", "uplink_pf", "3", "3"}) +
                              fmt(row, {"", "p4_ig", "3", "3"}) + fmt(row, {"", "p4_eg", "3", "11"}) +
                              fmt(row, {"", "dma", "11", "3"});
    // The output must start with card 0's header and its first port, with no leading error or
    // text.
    EXPECT_EQ(r.out.rfind(fill("\nNIC  : @U1@ (@B1@)\n\nPort : @P1@\n\n") + head, 0), 0u) << r.out;
    // Priority 3 lists five rows (uplink_pb, uplink_pf, p4_ig, p4_eg, dma), and priority 4 follows
    // right after.
    EXPECT_NE(r.out.find(prio3 + fmt(row, {"4", "uplink_pb", "4", "4"})), std::string::npos) << r.out;
    // Port 1's last row (dma, 15, 7) closes its table, then port 2 starts a fresh header.
    EXPECT_NE(r.out.find(fmt(row, {"", "dma", "15", "7"}) + rule + "\nPort : " + port(0, 2) + "\n\n" + head),
              std::string::npos);
    // The output ends with the closing rule and a newline, with no blank line after it.
    EXPECT_EQ(r.out.substr(r.out.size() - rule.size() - 1), rule + "\n");

    // JSON keys the entries by their place in the reply; --port narrows to one port.
    r = pb({"queue-map", "-p", port(0, 2), "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto nic = items(json(r.out).get_child("nic"));
    ASSERT_EQ(nic.size(), 1u);
    auto ports = items(nic[0].get_child("port"));
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].get<std::string>("id"), port(0, 2));
    auto queues = items(ports[0].get_child("queues"));
    // 8 priorities of 5 rows each give 40 entries. Priority 3 fills indexes 15 to 19, so 19 is its
    // dma row.
    ASSERT_EQ(queues.size(), 40u);
    EXPECT_EQ(queues[19].get<std::string>("priority"), "3");
    EXPECT_EQ(queues[19].get<std::string>("port"), "dma");
    EXPECT_EQ(queues[19].get<std::string>("input-queue"), "11");
    EXPECT_EQ(queues[19].get<std::string>("output-queue"), "3");

    // A port no card reports selects nothing: no output, success.
    r = pb({"queue-map", "-p", "024b56a0-0900-4242-4242-000011010000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");

    // A failing second port fails its card: nothing of it on stdout.
    emu::ctl(emu::fault(0, k_qos_queue_map_get_msg, "status 5 skip=1 times=1"));
    r = pb({"queue-map"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(cardtest::like(r.err, prefix(0) + "ERROR - Failed to get queue-map get, status : *\n")) << r.err;
    // Card 0's first port succeeded, yet none of its output may appear once a later port fails.
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos);
    // Card 1 is still printed, and its table is the very first thing on stdout.
    EXPECT_EQ(r.out.rfind(fill("\nNIC  : @U2@ (@B2@)\n\n"), 0), 0u) << r.out;
}

// Base of packet-buffer port 0's headroom words: a valid-queue mask, then the group words.
constexpr uint64_t HEADROOM_PB0 = 0x41e42440;

TEST_F(ShowQosPb, HeadroomMap) {
    // PB port 0: queue 5 valid, in group 6 (bits 15-17 of the group words).
    reg(0, HEADROOM_PB0, 1u << 5);
    reg(0, HEADROOM_PB0 + 4, 6u << 15);
    auto r = pb({"headroom-map", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head = fill("\nNIC  : @U1@ (@B1@)\n\n") + dashes(50) +
                             fmt("%-20s%-20s%-20s\n", {"Port", "Input", "Headroom"}) +
                             fmt("%25s%20s\n", {"queue", "group"}) + dashes(50);
    std::string rows;
    // The default ports for this view are 0, 2 and 3, not the 0 and 2 to 5 of buffer-config.
    for (unsigned port : {0u, 2u, 3u}) {
        for (unsigned q = 0; q < 32; q++) {
            rows += fmt("%-20s%-20s%-20s\n",
                        {std::to_string(port), std::to_string(q), port == 0 && q == 5 ? "6" : "-"});
        }
    }
    // Unlike the other views, this one ends at the last rule with no trailing blank line.
    EXPECT_EQ(r.out, head + rows + dashes(50));
    r = pb({"headroom-map", "-c", uuid(0), "-j", "--pb-port", "0", "--pb-iq", "5,6"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The JSON document is also preceded by a newline, which read_json skips.
    ASSERT_EQ(r.out.substr(0, 2), "\n{");
    auto map = items(items(json(r.out).get_child("nic"))[0].get_child("headroom_map"));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].get<std::string>("headroom_group"), "6");
    EXPECT_EQ(map[1].get<std::string>("pb_iq"), "6");
    EXPECT_EQ(map[1].get<std::string>("headroom_group"), "-");

    // Listed queues in their order; a reversed queue range adds nothing.
    r = pb({"headroom-map", "-c", uuid(0), "--pb-port", "2", "--pb-iq", "7,3"});
    EXPECT_EQ(r.out, head + fmt("%-20s%-20s%-20s\n", {"2", "7", "-"}) + fmt("%-20s%-20s%-20s\n", {"2", "3", "-"}) +
                         dashes(50));
    r = pb({"headroom-map", "-c", uuid(0), "--pb-port", "2", "--pb-iq", "9-4"});
    // A reversed range adds no queue, so the list is empty and all 32 queues of port 2 are shown.
    EXPECT_EQ(lines_from(r.out, "2 ").size(), 32u);
    r = pb({"headroom-map", "-c", uuid(0), "--pb-iq", "1"});  // queues count only with ports
    // Without --pb-port the queue list is ignored, so port 3 still shows all 32 queues.
    EXPECT_EQ(lines_from(r.out, "3 ").size(), 32u);

    // Port 1 has no map: one line per queue, the errors before the tables,
    // between blank lines.
    r = pb({"headroom-map", "--pb-port", "1"});
    EXPECT_EQ(r.status, 255);
    // Both cards fail for every queue, so stdout keeps only the two blank lines and no table.
    EXPECT_EQ(r.out, "\n\n");
    std::string want;
    for (int card = 0; card < 2; card++) {
        for (int q = 0; q < 32; q++) {
            want += prefix(card) + "ERROR - Failed to get headroom-map for packet-buffer port 1 with iq " +
                    std::to_string(q) + "\n";
        }
    }
    // 32 queues on each of 2 cards: 64 lines, card 0's first.
    EXPECT_EQ(r.err, want);
    // Queue 5 is valid, but 40 is past 31, and this alone fails the card.
    r = pb({"headroom-map", "-c", uuid(0), "--pb-port", "2", "--pb-iq", "5,40"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) +
                         "ERROR - Invalid packet-buffer port input queue 40, please specify values between 0 and 31\n");
}

// The ingress XOFF words, one per live port, 4 bytes apart, and PF 0's egress word.
constexpr uint64_t XOFF_IN = 0x41e43420;
constexpr uint64_t XOFF_OUT_PF0 = 0x41c0a720;
// The PF ingress word's high byte (last PFC queue block).
constexpr uint64_t PF_INGRESS_HIGH = 0x60249828 + 0x1000 * 31;

TEST_F(ShowQosPb, Xoff) {
    // Ingress 0x10 and egress 0x0f on PF 0 show live as 0x1f, the two values OR-ed together.
    reg(0, XOFF_IN, 0x10);
    reg(0, XOFF_OUT_PF0, 0x0f);
    // 0x08 in the high word is bit 35, printed below as 0x800000000 for PF instance 0.
    reg(0, PF_INGRESS_HIGH, 0x08);  // bit 35
    // Port 5's ingress word: it shows as live 3 and as P4 Port 5 in the port status.
    reg(0, XOFF_IN + 4 * 5, 0x3);
    auto r = pb({"xoff", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rule4 = "    " + dashes(40), rule2 = "  " + dashes(40);
    std::string want = fill("\nNIC  : @U1@ (@B1@)\n\n") + "Packet-buffer XOFF Status : \n\n  Live XOFF Status : \n" +
                       rule4 + "    Port           Port Name      Live Xoff      \n" + rule4;
    const char* names[] = {"PF 0", "Unknown", "UDMA 0", "UDMA 1", "P4 Port 0", "P4 Port 1"};
    // Port 1 has no seeded word and is named "Unknown"; only ports 0 and 5 are non-zero.
    const char* live[] = {"1f", "0", "0", "0", "0", "3"};
    for (int i = 0; i < 6; i++) {
        want += fmt("    %-15s%-15s0x%-15s\n", {std::to_string(i), names[i], live[i]});
    }
    want += rule4 + "\n  Port XOFF Status :\n";
    for (const auto& [label, value] : std::vector<std::pair<const char*, const char*>>{
             {"RxDMA Accounting Queue", "0"}, {"TxDMA 0", "0"}, {"TxDMA 1", "0"}, {"P4 Port 4", "0"},
             {"P4 Port 5", "3"}, {"P4 Port 6", "0"}, {"P4 Port 7", "0"}, {"RXDMA to PB Port 2", "0"},
             {"RXDMA to PB Port 3", "0"}, {"PB Port 0", "0"}, {"PB Port 1", "0"}, {"PF to PB port 0", "0"},
             {"PF to PB port 1", "0"}}) {
        want += fmt("    %-30s : 0x%s\n", {label, value});
    }
    want += "\n  Headroom XOFF Status :\n";
    for (const auto& [label, value] : std::vector<std::pair<const char*, const char*>>{
             {"PB Port 0", "1f"}, {"PB Port 1", "0"}, {"TxDMA 0 Queue", "0"}, {"TxDMA 1 Queue", "0"}}) {
        want += fmt("    %-30s : 0x%s\n", {label, value});
    }
    want += "\nPF XOFF Status : \n" + rule2 + "  PF Instance    Ingress        Egress         \n" + rule2 +
            fmt("  %-15s0x%-15s0x%-15s\n", {"0", "800000000", "0"}) + fmt("  %-15s0x%-15s0x%-15s\n", {"1", "0", "0"}) +
            rule2 + "\n";
    EXPECT_EQ(r.out, want);

    // JSON: upper case, every bit (bit 35 of the PF word too).
    r = pb({"xoff", "-c", uuid(0), "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto card = items(json(r.out).get_child("nic"))[0];
    EXPECT_EQ(card.get<std::string>("id"), uuid(0));
    auto lives = items(card.get_child("pb_xoff.pb_live_xoff"));
    ASSERT_EQ(lives.size(), 6u);
    // JSON prints hex in upper case, so the table's "1f" becomes "0x1F".
    EXPECT_EQ(lives[0].get<std::string>("live_xoff"), "0x1F");
    EXPECT_EQ(lives[1].get<std::string>("port_name"), "Unknown");
    EXPECT_EQ(card.get<std::string>("pb_xoff.port_xoff.rxdma_accouting_queue"), "0x0");
    EXPECT_EQ(card.get<std::string>("pb_xoff.port_xoff.p4_port_5"), "0x3");
    EXPECT_EQ(card.get<std::string>("pb_xoff.port_xoff.p4_port_7"), "0x0");
    EXPECT_EQ(card.get<std::string>("pb_xoff.headroom_xoff.pb_port0"), "0x1F");
    auto pf = items(card.get_child("pf_xoff"));
    ASSERT_EQ(pf.size(), 2u);
    EXPECT_EQ(pf[0].get<std::string>("ingress_xoff"), "0x800000000");
    EXPECT_EQ(pf[1].get<std::string>("instance"), "1");

    // The two sides of a queue in XOFF combine bit by bit: 0x10 on both is 0x10.
    reg(0, XOFF_OUT_PF0, 0x10);
    r = pb({"xoff", "-c", uuid(0)});
    // If the two sides were added, 0x10 and 0x10 would give 0x20; the expected 0x10 shows they are
    // OR-ed.
    EXPECT_NE(r.out.find(fmt("    %-15s%-15s0x%-15s\n", {"0", "PF 0", "10"})), std::string::npos) << r.out;
}

// A card whose registers cannot be mapped fails alone, with the API's text.
TEST_F(ShowQosPb, UnmappableCard) {
    // Renaming card 1's resource0 file makes its register mapping fail for both runs below.
    const std::string bar = "/sys/bus/pci/devices/" + cards[1].rsc + "/resource0";
    ASSERT_EQ(rename(bar.c_str(), (bar + ".off").c_str()), 0);
    const std::string text = prefix(1) + "ERROR - Failed to initialize PAL with resource device " + cards[1].rsc + "\n";
    auto r = pb({"headroom-map", "--pb-port", "3", "--pb-iq", "0"});
    auto x = pb({"xoff"});
    // The file is restored right after both runs and before any check, so later tests can map the
    // card again.
    rename((bar + ".off").c_str(), bar.c_str());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    // A newline, the errors, a newline, then the other card's table.
    EXPECT_EQ(r.out, "\n\n" + fill("NIC  : @U1@ (@B1@)\n\n") + dashes(50) +
                         fmt("%-20s%-20s%-20s\n", {"Port", "Input", "Headroom"}) +
                         fmt("%25s%20s\n", {"queue", "group"}) + dashes(50) +
                         fmt("%-20s%-20s%-20s\n", {"3", "0", "-"}) + dashes(50));
    EXPECT_EQ(x.status, 255);
    EXPECT_NE(x.err.find(text), std::string::npos) << x.err;
    EXPECT_EQ(x.out.rfind(fill("\nNIC  : @U1@ (@B1@)\n\nPacket-buffer XOFF Status : \n"), 0), 0u) << x.out;
    // Card 1's UUID must not appear on stdout, so the failed card prints no header at all.
    EXPECT_EQ(x.out.find(uuid(1)), std::string::npos);
}

}  // namespace
}  // namespace qostest
