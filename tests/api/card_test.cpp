// Card handles, identity and inventory against two emulated cards.
#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "api/jvx_card.h"
#include "api/jvx_common.h"
#include "cardmsg/jvx_device_msg.h"
#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

// Returns an upper-cased copy. The lambda takes unsigned char so bytes above 0x7f reach toupper as
// valid values. Validation and lookups must accept a UUID in either case.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return toupper(c); });
    return s;
}

// Each test starts from a freshly reset emulator that must report exactly two cards. A fatal
// ASSERT in SetUp skips the test body, so no case ever indexes cards[0] or cards[1] on a shorter
// list.
class CardApi : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
    }
    // Derives card i's expected UUID from its serial in the same way card_uuid does, so no
    // per-card identifier is hard-coded.
    std::string uuid(int i) const { return apitest::card_uuid(cards[i].serial); }

    std::vector<emu::card_info> cards;
};

TEST_F(CardApi, HandleValidation) {
    // Each row holds the handle as given, the status validate returns, and both fields afterwards.
    // Success fills in the missing field: a UUID gains its card's BDF, and a BDF gains its UUID.
    // Every failing row leaves both fields exactly as given. Well-formed UUIDs that match no card
    // give 255, not 11. The last row does not start with 4242 and still gives 255, so the 4242
    // prefix is not part of the format check.
    struct {
        std::string uuid, bdf;
        uint32_t status;
        std::string want_uuid, want_bdf;  // the handle afterwards
    } cases[] = {
        {uuid(1), "", 0, uuid(1), cards[1].bdf},
        {upper(uuid(1)), "", 0, upper(uuid(1)), cards[1].bdf},
        {"", cards[0].bdf, 0, uuid(0), cards[0].bdf},
        // Both given: taken without a lookup, even when they disagree.
        {uuid(0), cards[1].bdf, 0, uuid(0), cards[1].bdf},
        // ... but a BDF is always a BDF.
        {uuid(0), "0000:08:00-0", 11, uuid(0), "0000:08:00-0"},
        {uuid(0), "/etc/passwd", 11, uuid(0), "/etc/passwd"},
        {"", "", 11, "", ""},
        {"", "0000:08:00-0", 11, "", "0000:08:00-0"},
        {"", "0000:08:00.00", 11, "", "0000:08:00.00"},
        {"", "0000:8:00.0", 11, "", "0000:8:00.0"},
        {uuid(0).substr(1), "", 11, uuid(0).substr(1), ""},
        {uuid(0) + " ", "", 11, uuid(0) + " ", ""},
        {"4242ffff-ffff-ffff-ffff-ffffffffffff", "", 255, "4242ffff-ffff-ffff-ffff-ffffffffffff", ""},
        {"0a1b2c3d-0000-4242-aaaa-000000000001", "", 255, "0a1b2c3d-0000-4242-aaaa-000000000001", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid + "/" + c.bdf);
        jvx_card_handle_s h{c.uuid, c.bdf};
        // Validation works on the handle in place. That is why both fields are compared after the
        // call, and not only the status.
        EXPECT_EQ(jvx_card_handle_validate(&h), c.status);
        EXPECT_EQ(h.uuid, c.want_uuid);
        EXPECT_EQ(h.bdf, c.want_bdf);
    }
}

TEST_F(CardApi, CardGetFillsIdentityAndFunctions) {
    for (int i = 0; i < 2; i++) {
        jvx_card_get_req_s req{{"", cards[i].bdf}};
        jvx_card_get_rsp_s rsp;
        // Primed with text so the test can show that a successful get clears the error, rather
        // than leaving the caller's text.
        rsp.error = "stale";
        ASSERT_EQ(jvx_card_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        EXPECT_EQ(rsp.error, "");
        EXPECT_EQ(rsp.uuid, uuid(i));
        EXPECT_EQ(rsp.serial_num, cards[i].serial);
        EXPECT_EQ(rsp.bdf, cards[i].bdf);
        EXPECT_EQ(rsp.rsc_bdf, cards[i].rsc);
        EXPECT_EQ(rsp.grell_bdf, cards[i].grell);
        EXPECT_EQ(rsp.core_bdf, cards[i].core);
        EXPECT_EQ(rsp.eth_bdf, cards[i].eth);
        EXPECT_EQ(rsp.aux_bdf, cards[i].aux);
    }

    // A function the card does not offer leaves the caller's text; the
    // serial then comes from the core function.
    emu::ctl("bind 1 grell off");
    // Looks the card up by UUID alone after its grell function is unbound. The remaining fields
    // must still be filled from the functions the card keeps.
    jvx_card_get_req_s req{{uuid(1), ""}};
    jvx_card_get_rsp_s rsp;
    rsp.grell_bdf = "untouched";
    ASSERT_EQ(jvx_card_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(rsp.grell_bdf, "untouched");
    EXPECT_EQ(rsp.core_bdf, cards[1].core);
    EXPECT_EQ(rsp.uuid, uuid(1));

    // The BDF uses '-' where '.' belongs, so validation fails before any lookup. The message has
    // an empty UUID between "NIC " and " (", which gives the double space, and it echoes the BDF
    // verbatim.
    jvx_card_get_req_s bad{{"", "0000:08:00-0"}};
    EXPECT_EQ(jvx_card_get(&bad, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, "NIC  (0000:08:00-0) : ERROR - Invalid card handle\n");
}

TEST_F(CardApi, UuidAndBdfLookups) {
    jvx_card_uuid_get_req_s ureq{cards[1].bdf};
    jvx_card_uuid_get_rsp_s ursp;
    ASSERT_EQ(jvx_card_uuid_get(&ureq, &ursp), JVX_STATUS_OK);
    EXPECT_EQ(ursp.uuid, uuid(1));

    // An empty BDF is rejected, but the error is cleared to empty rather than filled with a
    // message. A malformed BDF, just below, does get the handle message.
    ureq.bdf = "";
    ursp.error = "stale";
    EXPECT_EQ(jvx_card_uuid_get(&ureq, &ursp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(ursp.error, "");
    // Text after an otherwise well-formed BDF is rejected, not truncated; the whole string is
    // echoed.
    ureq.bdf = "0000:10:00.0;id";
    EXPECT_EQ(jvx_card_uuid_get(&ureq, &ursp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(ursp.error, "NIC  (0000:10:00.0;id) : ERROR - Invalid card handle\n");

    // Here errors are appended to what rsp.error already holds, unlike jvx_card_get. "42424b56" is
    // too short to be a UUID and gives 11; a well-formed UUID that matches no card gives 8. On
    // failure the bdf field is left empty.
    struct {
        std::string uuid;
        uint32_t status;
        std::string bdf, error;  // error text appended to "earlier\n"
    } cases[] = {
        {uuid(0), 0, cards[0].bdf, ""},
        {upper(uuid(1)), 0, cards[1].bdf, ""},
        {"42424b56", 11, "", "Invalid uuid 42424b56\n"},
        {"4242ffff-ffff-ffff-ffff-ffffffffffff", 8, "",
         "Failed to find NIC associated with 4242ffff-ffff-ffff-ffff-ffffffffffff\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        jvx_pcie_bdf_get_req_s req{c.uuid};
        jvx_pcie_bdf_get_rsp_s rsp;
        rsp.error = "earlier\n";
        EXPECT_EQ(jvx_pcie_bdf_get(&req, &rsp), c.status);
        EXPECT_EQ(rsp.bdf, c.bdf);
        EXPECT_EQ(rsp.error, "earlier\n" + c.error);
    }
}

TEST_F(CardApi, InventoryFollowsTheCards) {
    jvx_card_inventory_get_req_s req;
    jvx_card_inventory_get_rsp_s rsp;
    // The stale error and handle show that inventory replaces the response: exactly two handles
    // must come back, not three.
    rsp.error = "stale";
    rsp.handles.push_back({"stale", "stale"});
    ASSERT_EQ(jvx_card_inventory_get(&req, &rsp), JVX_STATUS_OK);
    EXPECT_EQ(rsp.error, "");
    ASSERT_EQ(rsp.handles.size(), 2u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(rsp.handles[i].uuid, uuid(i));
        EXPECT_EQ(rsp.handles[i].bdf, cards[i].bdf);
    }

    // A new serial changes the derived UUID. card_uuid writes "4242" and then each character's hex
    // code: 'A' is 41 and 'N' is 4e. The fourteen characters fill all 28 remaining digits, which
    // are then grouped 8-4-4-4-12. The bdf lookup that follows, using the new UUID, shows that
    // lookups read the current serial.
    emu::ctl("set 1 serial ABCDEFGHIJKLMN");
    ASSERT_EQ(jvx_card_inventory_get(&req, &rsp), JVX_STATUS_OK);
    ASSERT_EQ(rsp.handles.size(), 2u);
    EXPECT_EQ(rsp.handles[1].uuid, "42424142-4344-4546-4748-494a4b4c4d4e");
    jvx_pcie_bdf_get_req_s breq{rsp.handles[1].uuid};
    jvx_pcie_bdf_get_rsp_s brsp;
    ASSERT_EQ(jvx_pcie_bdf_get(&breq, &brsp), JVX_STATUS_OK);
    EXPECT_EQ(brsp.bdf, cards[1].bdf);
}

TEST_F(CardApi, ControllerOfAFunction) {
    emu::ctl("pcifn add 0000:f0:00.0 0x8086 0x1572");  // another vendor's
    emu::ctl("pcifn add 0000:f1:00.0 0x1fd1 0x0a23");  // the maker's, below no card
    // Every function of a card (eth, aux, rsc) maps to the card's controller BDF, and the
    // controller maps to itself. Malformed or empty BDFs give 11. So do a foreign vendor's
    // function and an address with no device. The maker's function that sits under no card gives
    // 8. On every failure the output string keeps "unset".
    struct {
        std::string bdf;
        uint32_t status;
        std::string controller;
    } cases[] = {
        {cards[1].eth, 0, cards[1].bdf},  {cards[1].aux, 0, cards[1].bdf}, {cards[0].rsc, 0, cards[0].bdf},
        {cards[1].bdf, 0, cards[1].bdf},  {"0000:08:00-0", 11, "unset"},   {"", 11, "unset"},
        {"0000:f0:00.0", 11, "unset"},    {"0000:ee:00.0", 11, "unset"},   {"0000:f1:00.0", 8, "unset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bdf);
        std::string out = "unset";
        EXPECT_EQ(jvx_card_controller_bdf_get(c.bdf, out), c.status);
        EXPECT_EQ(out, c.controller);
    }
}

TEST_F(CardApi, FirmwareFactsFollowEmulatorState) {
    jvx_card_handle_s h0{"", cards[0].bdf}, h1{"", cards[1].bdf};
    uint8_t mac0[6], mac1[6], part = 0;
    device_role_e role{};
    std::string err;
    ASSERT_EQ(korvex_get_card_fru_mac(h0, mac0, err), JVX_STATUS_OK) << err;
    ASSERT_EQ(korvex_get_card_fru_mac(h1, mac1, err), JVX_STATUS_OK) << err;
    EXPECT_NE(memcmp(mac0, mac1, 6), 0) << "every card has a MAC of its own";
    ASSERT_EQ(korvex_get_card_running_firmware(h1, &part, err), JVX_STATUS_OK) << err;
    EXPECT_EQ(part, DEVICE_FW_PARTITION_A);
    EXPECT_EQ(h1.uuid, uuid(1)) << "the caller's handle is completed";
    ASSERT_EQ(jvx_get_device_role(h0, &role, err), JVX_STATUS_OK) << err;
    EXPECT_EQ(role, 1u);

    // The new state must show up on the next reads. Clearing the log afterwards leaves only the
    // requests that follow. The card 1 firmware query does not appear in "log 0".
    emu::ctl("set 0 mac 00:11:22:33:44:55");
    emu::ctl("set 1 fw_running 3");
    emu::ctl("set 0 device_role 0x12345678");
    emu::ctl("log clear");
    ASSERT_EQ(korvex_get_card_fru_mac(h0, mac0, err), JVX_STATUS_OK) << err;
    const uint8_t want[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(memcmp(mac0, want, 6), 0);
    ASSERT_EQ(korvex_get_card_running_firmware(h1, &part, err), JVX_STATUS_OK) << err;
    EXPECT_EQ(part, DEVICE_FW_PARTITION_GOLD);
    ASSERT_EQ(jvx_get_device_role(h0, &role, err), JVX_STATUS_OK) << err;
    EXPECT_EQ(role, 0x12345678u);
    // The MAC read issues the same ep 19 / op 0x10001 request with empty payload that jvx_card_msg
    // sends for DEVICE_INFO. The role read issues ep 11 / op 0x10006 with a one-byte payload.
    EXPECT_EQ(emu::ctl("log 0"),
              "card=0 grell ep=19 op=0x10001 scope=0 tag=0 len=0 data=\n"
              "card=0 grell ep=11 op=0x10006 scope=0 tag=0 len=1 data=00\n");

    // A card status of 44 becomes JVX_STATUS_NOT_SUPPORTED, and the message carries its text form.
    // The prefix holds the UUID that earlier calls completed in h0.
    emu::ctl(emu::fault(0, k_device_role_get_msg, "status 44 times=1"));
    EXPECT_EQ(jvx_get_device_role(h0, &role, err), JVX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(err, "NIC " + uuid(0) + " (" + cards[0].bdf +
                       ") : ERROR - Failed to get device role, status : Operation not supported\n");
    // A reply one byte short of the 8-byte role record fails with the two sizes spelled out: 7 and
    // 8.
    emu::ctl(emu::fault(0, k_device_role_get_msg, "short 1 times=1"));
    EXPECT_EQ(jvx_get_device_role(h0, &role, err), JVX_STATUS_SIZE_MISMATCH);
    EXPECT_EQ(err, "NIC " + uuid(0) + " (" + cards[0].bdf +
                       ") : ERROR - DEVICE_ROLE_GET IPC response size 7 doesn't match expected size 8\n");
}

// Newer firmware may append fields to DEVICE_INFO: a longer reply is read as
// the record it begins with; one byte short still fails.
TEST_F(CardApi, DeviceInfoReplySizes) {
    // Reads the MAC before any fault, as the reference for the read after the long reply.
    jvx_card_handle_s h{"", cards[0].bdf};
    uint8_t want[6], mac[6];
    std::string err;
    ASSERT_EQ(korvex_get_card_fru_mac(h, want, err), JVX_STATUS_OK) << err;
    emu::ctl(emu::fault(0, k_device_info_get_msg, "long 12"));
    device_info_get_rsp_s rsp;
    ASSERT_EQ(jvx_card_msg(&h, k_device_info_get_msg, &rsp, &err), JVX_STATUS_OK) << err;
    EXPECT_EQ(jvx_text_field(rsp.info.serial_num), cards[0].serial);
    ASSERT_EQ(korvex_get_card_fru_mac(h, mac, err), JVX_STATUS_OK) << err;
    EXPECT_EQ(memcmp(mac, want, 6), 0);
    EXPECT_NE(emu::ctl("log 0").find("op=0x10001"), std::string::npos);

    // Clears the long-reply fault so it does not combine with the size fault.
    emu::ctl("fault clear");
    // A 387-byte reply against the 388-byte record fails with JVX_STATUS_SIZE_MISMATCH and names
    // both sizes.
    emu::ctl(emu::fault(0, k_device_info_get_msg, "size 387"));
    EXPECT_EQ(jvx_card_msg(&h, k_device_info_get_msg, &rsp, &err), JVX_STATUS_SIZE_MISMATCH);
    EXPECT_EQ(err, "NIC " + uuid(0) + " (" + cards[0].bdf +
                       ") : ERROR - DEVICE_INFO IPC response size 387 doesn't match expected size 388\n");
}

// The whole DEVICE_INFO record as the emulator serves it, and text fields
// that fill their width without a NUL.
TEST_F(CardApi, DeviceInfoRecord) {
    // A 33-byte sku and a 17-byte p4_program are accepted, while 34 bytes is refused. These are
    // the full field widths, with no room for a terminating NUL. A MAC with five octets is refused
    // too.
    emu::ctl("set 1 generation_id 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    emu::ctl({"set", "1", "sku", std::string(33, 'S')});
    emu::ctl({"set", "1", "p4_program", std::string(17, 'p')});
    std::string answer;
    EXPECT_FALSE(emu::ctl_try({"set", "1", "sku", std::string(34, 'S')}, &answer)) << "wider than the field";
    EXPECT_FALSE(emu::ctl_try({"set", "1", "mac", "00:11:22:33:44"}, &answer));

    jvx_card_handle_s h{"", cards[1].bdf};
    device_info_get_rsp_s rsp;
    std::string err;
    // Builds the message by hand instead of using k_device_info_get_msg. The fourth text is the
    // action named in failures such as "Failed to get NIC".
    const jvx_msg_s msg{JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE, "DEVICE_INFO", "get NIC"};
    ASSERT_EQ(jvx_card_msg(&h, msg, &rsp, &err), JVX_STATUS_OK) << err;
    const device_info_s& d = rsp.info;
    // The expected bytes are the hex digit pairs of the generation_id text, in the same order.
    const uint8_t gen[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                             0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
    EXPECT_EQ(memcmp(d.generation_id, gen, 16), 0);
    // jvx_text_field must stop at the field's width when no NUL ends the text.
    EXPECT_EQ(jvx_text_field(d.sku), std::string(33, 'S'));
    EXPECT_EQ(jvx_text_field(d.p4_program), std::string(17, 'p'));
    EXPECT_EQ(jvx_text_field(d.serial_num), cards[1].serial);
    EXPECT_EQ(jvx_text_field(d.fw_version), "1.0.0-1");
    EXPECT_EQ(d.asic_type, DEVICE_ASIC_OSTREL);
    EXPECT_EQ(d.next_fw_partition, DEVICE_FW_PARTITION_A);
    // The card id is what the host calls the card's UUID.
    char id[37];
    // Formats card_id as lower-case 8-4-4-4-12 hex. It must equal card_uuid(serial), which ties
    // the firmware's card id to the host's derivation.
    snprintf(id, sizeof(id), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", d.card_id[0],
             d.card_id[1], d.card_id[2], d.card_id[3], d.card_id[4], d.card_id[5], d.card_id[6], d.card_id[7],
             d.card_id[8], d.card_id[9], d.card_id[10], d.card_id[11], d.card_id[12], d.card_id[13],
             d.card_id[14], d.card_id[15]);
    EXPECT_EQ(id, uuid(1));
}

}  // namespace
