// Words for the queue records' codes, the MAC text and the per-LIF header and
// error texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/runtime/ip_addr.h"
#include "base/card_prefix.h"
#include "commands/rdma/rdma_qstate_names.h"

namespace {

TEST(QstateNames, CodesByValue) {
    struct name_case {
        uint8_t v;
        const char *state, *abbrev, *qtype, *cc;
    } cases[] = {
        {0, "reset", "RST", "unknown", "none"},         {1, "init", "INIT", "unknown", "DCQCN"},
        {2, "error", "ERR", "admin", "ROME"},           {3, "ready-to-receive", "RTR", "send", "none"},
        {4, "ready-to-send", "RTS", "receive", "none"}, {5, "error", "ERR", "completion", "none"},
        {6, "queue-drained", "DR", "unknown", "none"},  {7, "error", "ERR", "unknown", "none"},
        {8, "unknown", "UNK", "unknown", "none"},       {255, "unknown", "UNK", "unknown", "none"},
    };
    for (const name_case& c : cases) {
        // Unary plus promotes the uint8_t to int, so the trace prints the value as a number rather
        // than as a character.
        SCOPED_TRACE(+c.v);
        // One value goes through four name tables that disagree: 2 is "error" as a state, "admin"
        // as a queue type and "ROME" as a congestion type, while 8 and 255 fall outside every
        // table.
        EXPECT_STREQ(qstate_to_str(c.v), c.state);
        EXPECT_STREQ(qp_state_to_str(c.v), c.abbrev);
        EXPECT_STREQ(qtype_to_str(c.v), c.qtype);
        EXPECT_STREQ(congestion_mgmt_type_to_str(c.v), c.cc);
    }
}

// 65546 is 0x1000a, and the error text shows only its low 16 bits, 10; the header, by contrast,
// prints the id whole.
TEST(QstateNames, LifErrorAndHeader) {
    card_s card;
    card.uuid = "02000000-0000-4242-4242-024b56a00100";
    card.bdf = "0000:0b:00.0";
    // the id's low 16 bits, never a minus sign
    EXPECT_EQ(nic_lif_error_msg(card, "lif-x", 65546, "Failed to get lif qstate 65546, err 2\n"),
              "NIC/Lif 02000000-0000-4242-4242-024b56a00100 (0000:0b:00.0) / lif-x (10) : ERROR - "
              "Failed to get lif qstate 65546, err 2\n");
    // -1 taken as 16 bits is 0xffff, so the text shows 65535 and no minus sign.
    EXPECT_EQ(nic_lif_error_msg(card, "lif-x", -1, "x"),
              "NIC/Lif 02000000-0000-4242-4242-024b56a00100 (0000:0b:00.0) / lif-x (65535) : ERROR - x");

    jvx_lif_info_s lif;
    lif.lif_uuid = "01000070-0100-0000-4242-024b56a00100";
    lif.lif_id = 65546;  // printed whole
    std::string out = "before\n";
    // The header is appended, so text already in out ("before\n") is kept ahead of it.
    print_nic_lif_header(card, lif, out);
    EXPECT_EQ(out,
              "before\nNIC/Lif : 02000000-0000-4242-4242-024b56a00100 (0000:0b:00.0) / "
              "01000070-0100-0000-4242-024b56a00100 (65546)\n");
}

// mac_to_str hands out a ring of four buffers per thread: the first call takes one buffer, the
// next three take the others, and the fifth reuses the first and overwrites its text.
TEST(QstateNames, MacTextsRotatePerThread) {
    const uint8_t a[6] = {0x02, 0x4b, 0x56, 0xa0, 0x01, 0xff};
    const char* first = mac_to_str(a);
    EXPECT_STREQ(first, "02:4b:56:a0:01:ff");
    const uint8_t b[6] = {0, 0, 0, 0, 0, 1};
    // These three calls use the other three buffers, so first still reads the first MAC
    // afterwards.
    for (int i = 0; i < 3; i++) EXPECT_NE(mac_to_str(b), first);
    EXPECT_STREQ(first, "02:4b:56:a0:01:ff");
    EXPECT_EQ(mac_to_str(b), first);  // the fifth call reuses the first buffer
    EXPECT_STREQ(first, "00:00:00:00:00:01");

    // 16 card workers at once: each keeps its own four texts.
    std::vector<std::thread> workers;
    std::vector<int> bad(16, 0);
    for (int t = 0; t < 16; t++) {
        // Each worker makes four calls and only then compares all four texts; with buffers shared
        // across threads, another worker could overwrite a text before the comparison.
        workers.emplace_back([t, &bad] {
            char want[4][20];
            for (int round = 0; round < 2000; round++) {
                const char* got[4];
                for (int k = 0; k < 4; k++) {
                    // The bytes encode thread, slot and round, so every expected text is distinct:
                    // t=3, k=1, round=300 gives 03:01:2c:01:aa:55.
                    const uint8_t mac[6] = {uint8_t(t), uint8_t(k), uint8_t(round), uint8_t(round >> 8), 0xaa, 0x55};
                    got[k] = mac_to_str(mac);
                    snprintf(want[k], sizeof(want[k]), "%02x:%02x:%02x:%02x:aa:55", t, k, round & 0xff, round >> 8);
                }
                // Each worker adds only to its own element of bad, and the bool mismatch counts as
                // 0 or 1.
                for (int k = 0; k < 4; k++) bad[t] += std::string(got[k]) != want[k];
            }
        });
    }
    for (auto& w : workers) w.join();
    for (int t = 0; t < 16; t++) EXPECT_EQ(bad[t], 0) << t;
}

}  // namespace
