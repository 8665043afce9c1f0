// The common call: every outcome of one exchange, on both transports, with
// and without IGNORE_IPC_ERR.
#include <sstream>

#include <gtest/gtest.h>

#include "api/jvx_card.h"
#include "api/jvx_common.h"
#include "api/jvx_state.h"
#include "cardmsg/jvx_device_msg.h"
#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/proc_self.h"

namespace {

// One expected result. expected() wraps text in the "NIC <uuid> (<bdf>) : " prefix and adds a
// trailing newline.
struct outcome_s {
    uint32_t status;
    const char* text;  // before the card prefix; "" for success
};

// The same emulator setup is judged twice: once with IPC errors checked and once with
// IGNORE_IPC_ERR.
struct case_s {
    const char* name;
    std::vector<std::string> setup;  // emulator control lines
    outcome_s checked;               // IPC errors checked
    outcome_s ignored;               // IGNORE_IPC_ERR
};

const char* const k_send_fail = "ERROR - Failed to send DEVICE_INFO, err : Input/output error";
const char* const k_short = "ERROR - DEVICE_INFO IPC response size 387 doesn't match expected size 388";

// With errors checked, only card errno 5 fails where the ignored run succeeds. Statuses 0 and 11
// both succeed, status 1 maps to 255 and status 62 maps to 5. A long reply passes, and a short one
// fails even when errors are ignored.
const case_s k_cases[] = {
    {"plain", {}, {0, ""}, {0, ""}},
    {"card errno", {emu::fault(0, k_device_info_get_msg, "errno 5")}, {6, "ERROR - Failed to get NIC, err : 5"}, {0, ""}},
    {"status 0", {emu::fault(0, k_device_info_get_msg, "status 0")}, {0, ""}, {0, ""}},
    {"status 11 is success", {emu::fault(0, k_device_info_get_msg, "status 11")}, {0, ""}, {0, ""}},
    {"status 1",
     {emu::fault(0, k_device_info_get_msg, "status 1")},
     {255, "ERROR - Failed to get NIC, status : Generic error"},
     {255, "ERROR - Failed to get NIC, status : Generic error"}},
    {"status 62",
     {emu::fault(0, k_device_info_get_msg, "status 62")},
     {5, "ERROR - Failed to get NIC, status : Korvex VELNOR card IPC connection error"},
     {5, "ERROR - Failed to get NIC, status : Korvex VELNOR card IPC connection error"}},
    {"short reply", {emu::fault(0, k_device_info_get_msg, "short 1")}, {15, k_short}, {15, k_short}},
    {"long reply", {emu::fault(0, k_device_info_get_msg, "long 12")}, {0, ""}, {0, ""}},
    // A failed exchange is never a success: with errors ignored it is a
    // reply of -1 bytes.
    {"dead transport",
     {emu::fault(0, k_device_info_get_msg, "fail")},
     {6, k_send_fail},
     {15, "ERROR - DEVICE_INFO IPC response size -1 doesn't match expected size 388"}},
    {"no channel",
     {"bind 0 grell off", "bind 0 core off"},
     {5, "ERROR - Failed to open IPC connection"},
     {5, "ERROR - Failed to open IPC connection"}},
};

// "fwctl" runs the same cases after unbinding card 0's grell function, so the call must reach the
// card through the other transport.
const char* const k_transports[] = {"grell", "fwctl"};

// Runs one case on card 0 and describes what came back: status, error text,
// and whether the MAC arrived.
std::string run_case(const case_s& c, const std::string& transport) {
    // Resets for every case, so one case's faults and bindings never reach the next.
    emu::reset();
    if (transport == "fwctl") emu::ctl("bind 0 grell off");
    for (const std::string& line : c.setup) emu::ctl(line);
    // The card is read after setup, so the handle matches the emulator's current state.
    const emu::card_info card = emu::cards().at(0);
    jvx_card_handle_s h{apitest::card_uuid(card.serial), card.bdf};
    uint8_t mac[6] = {};
    std::string err;
    jvx_status_e st = korvex_get_card_fru_mac(h, mac, err);
    // The MAC the emulator serves card 0 after a reset. The record says "mac" only if all six
    // bytes arrived intact.
    const uint8_t want[6] = {0x02, 0x4b, 0x56, 0xa0, 0x01, 0x00};
    return std::to_string(st) + "|" + err + "|" + (memcmp(mac, want, 6) == 0 ? "mac" : "-");
}

// Builds the string run_case would return for this outcome. Status 0 implies the MAC arrived. For
// example, {15, k_short} gives "15|NIC <uuid> (<bdf>) : ERROR - …388\n|-", and an empty text adds
// neither prefix nor newline.
std::string expected(const outcome_s& o) {
    const emu::card_info card = emu::cards().at(0);
    std::string text =
        *o.text ? "NIC " + apitest::card_uuid(card.serial) + " (" + card.bdf + ") : " + o.text + "\n" : "";
    return std::to_string(o.status) + "|" + text + "|" + (o.status == 0 ? "mac" : "-");
}

class CommonCall : public ::testing::Test {
  protected:
    void SetUp() override { emu::reset(); }
};

TEST_F(CommonCall, OutcomesWithIpcErrorsChecked) {
    // Counts open descriptors before and after all 20 runs (2 transports × 10 cases), so that any
    // path leaving a channel open changes the count.
    const size_t fds = testsupport::open_fds();
    for (const char* transport : k_transports) {
        for (const case_s& c : k_cases) {
            SCOPED_TRACE(std::string(transport) + ": " + c.name);
            EXPECT_EQ(run_case(c, transport), expected(c.checked));
        }
    }
    EXPECT_EQ(testsupport::open_fds(), fds) << "every path closes its IPC channel";
}

TEST_F(CommonCall, OutcomesWithIpcErrorsIgnored) {
    // jvx_init sets process state once, so the ignored-errors run needs a forked child. Its third
    // init field is true here, and its records are compared against the ignored outcomes.
    auto r = apitest::in_child([] {
        jvx_init_params_s p{"/tmp/velnor/", "/etc/korvex/velnor/", true};
        // Error texts end in a newline: one record per case, NUL-separated.
        std::string out = std::to_string(jvx_init(&p));
        out.push_back('\0');
        for (const char* transport : k_transports) {
            for (const case_s& c : k_cases) {
                out += run_case(c, transport);
                out.push_back('\0');
            }
        }
        return out;
    });
    // A crash or sanitizer report in the child shows up here, before any record is parsed.
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream records(r.out);
    std::string record;
    std::getline(records, record, '\0');
    // The first record is jvx_init's status. The cases follow in the same nested order as the
    // child's loops.
    ASSERT_EQ(record, "0") << "jvx_init";
    for (const char* transport : k_transports) {
        for (const case_s& c : k_cases) {
            SCOPED_TRACE(std::string(transport) + ": " + c.name);
            // ASSERT so that output cut short stops the test instead of comparing every remaining
            // case against nothing.
            ASSERT_TRUE(std::getline(records, record, '\0'));
            EXPECT_EQ(record, expected(c.ignored));
        }
    }
}

TEST_F(CommonCall, ExchangeIsOneRequestOnTheNamedCard) {
    const auto cards = emu::cards();
    jvx_card_handle_s h{"", cards[1].bdf};
    device_info_get_rsp_s rsp;
    // Success must leave the caller's error text untouched.
    std::string err = "left alone on success";
    const jvx_msg_s msg{JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE, "DEVICE_INFO", "get NIC"};
    ASSERT_EQ(jvx_card_msg(&h, msg, &rsp, &err), JVX_STATUS_OK);
    EXPECT_EQ(err, "left alone on success");
    EXPECT_EQ(h.uuid, apitest::card_uuid(cards[1].serial)) << "validation fills the handle";
    // Only card 1 may see traffic, and only one DEVICE_INFO request with an empty payload.
    EXPECT_EQ(emu::ctl("log 0"), "");
    EXPECT_EQ(emu::ctl("log 1"), "card=1 grell ep=19 op=0x10001 scope=0 tag=0 len=0 data=\n");
    EXPECT_EQ(jvx_text_field(rsp.info.serial_num), cards[1].serial);
}

TEST_F(CommonCall, InvalidHandleNeverOpensAChannel) {
    const jvx_msg_s msg{JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE, "DEVICE_INFO", "get NIC"};
    device_info_get_rsp_s rsp;
    // Malformed handles give 11, including a BDF that is a path and a UUID one digit short. A
    // well-formed UUID that matches no card gives 255. Every message echoes the handle exactly as
    // it was given.
    const std::pair<jvx_card_handle_s, uint32_t> cases[] = {
        {{"", ""}, 11},
        {{"", "0000:08:00-0"}, 11},
        {{"42424b56-5832-3434-3530-303030303030", "../../x"}, 11},
        {{"42424b56-5832-3434-3530-30303030303", ""}, 11},
        {{"4242ffff-ffff-ffff-ffff-ffffffffffff", ""}, 255},
    };
    for (const auto& [handle, status] : cases) {
        SCOPED_TRACE(handle.uuid + "/" + handle.bdf);
        jvx_card_handle_s h = handle;
        std::string err;
        EXPECT_EQ(jvx_card_msg(&h, msg, &rsp, &err), status);
        EXPECT_EQ(err, "NIC " + handle.uuid + " (" + handle.bdf + ") : ERROR - Invalid card handle\n");
        // Not even the default card.
        EXPECT_EQ(jvx_card_msg_send(h, msg, nullptr, 0, &rsp, sizeof(rsp), &err), JVX_STATUS_INVALID_INPUT);
    }
    // Summed over every card, the log must show that no failed validation reached the emulator.
    EXPECT_EQ(emu::ctl("log"), "");
}

}  // namespace
