// API start-up, status texts and translation, and the text checks.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "api/jvx_common.h"
#include "api/jvx_state.h"
#include "tests/api/api_test_util.h"

namespace {

// False when stat fails, for example when the path does not exist, and for any path that is not a
// directory.
bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Codes with no text of their own, such as 22 to 24, 27 and 100, read "Unknown error"; 255 has its
// own text.
TEST(JvxStatus, Texts) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "OK"},
        {1, "Korvex VELNOR card(s) not detected"},
        {5, "Korvex VELNOR card IPC connection error"},
        {6, "Korvex VELNOR card IPC operation error"},
        {11, "Invalid input"},
        {15, "Message size mismatch"},
        {21, "PCIe rescan error"},
        {22, "Unknown error"},
        {23, "Unknown error"},
        {24, "Unknown error"},
        {25, "Out-of-bound error"},
        {26, "Intialization error"},
        {27, "Unknown error"},
        {100, "Unknown error"},
        {255, "Generic error"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_STREQ(jvx_status_to_str(static_cast<jvx_status_e>(code)), text) << code;
    }
}

// Card SDK return codes map to API statuses; values outside the table, such as 64, 1000 and
// 0xffffffff, all map to 255, as does 1.
TEST(JvxStatus, CardStatusTranslation) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},   {1, 255}, {2, 11},  {3, 10},  {4, 8},   {6, 13},   {8, 25},          {11, 24},
        {39, 9},  {44, 7},  {54, 26}, {56, 15}, {62, 5},  {63, 6},   {64, 255},        {1000, 255},
        {0xffffffffu, 255},
    };
    for (const auto& [ret, status] : cases) {
        EXPECT_EQ(sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(ret)), status) << ret;
    }
}

// Before any start the directory getters return defaults; the second init also returns 0 but
// changes nothing, keeping the first directories and its ignore-IPC flag.
TEST(JvxInit, StartsOnceAndKeepsTheFirstState) {
    auto r = apitest::in_child([] {
        // Read before jvx_init, these give the default directories seen at the start of the
        // expected string.
        std::string s = jvx_oper_dir() + "|" + jvx_conf_dir() + "|";
        jvx_init_params_s p{"/tmp/jvx1/oper/a", "/tmp/jvx1/conf", true};
        s += std::to_string(jvx_init(&p)) + "|";
        jvx_init_params_s again{"/tmp/jvx2/oper", "/tmp/jvx2/conf", false};
        s += std::to_string(jvx_init(&again)) + "|";
        s += jvx_oper_dir() + "|" + jvx_conf_dir() + "|" + std::to_string(g_ignore_ipc_err) + "|";
        // Expected "110": the first start created both its directories, including the nested "a",
        // and the second start created nothing under /tmp/jvx2.
        s += std::to_string(is_dir("/tmp/jvx1/oper/a")) + std::to_string(is_dir("/tmp/jvx1/conf")) +
             std::to_string(is_dir("/tmp/jvx2"));
        return s;
    });
    EXPECT_EQ(r.status, 0);
    // Traced: defaults, then 0 and 0 for the two starts, the first start's directories, the ignore
    // flag as 1, then the three directory checks.
    EXPECT_EQ(r.out, "/tmp/velnor/|/etc/korvex/velnor/|0|0|/tmp/jvx1/oper/a|/tmp/jvx1/conf|1|110");
    EXPECT_EQ(r.err, "");
}

TEST(JvxInit, DirectoryFailureLeavesTheApiUnstarted) {
    // A path below a regular file cannot be created; the text goes to stderr
    // as it is, percent sign and all.
    std::ofstream("/tmp/jvx_file%d") << "x";
    auto r = apitest::in_child([] {
        // One step per statement: the operands of + are not sequenced.
        jvx_init_params_s p{"/tmp/jvx3/oper", "/tmp/jvx_file%d/conf", false};
        // The conf directory cannot be made below the regular file, so init returns 255.
        std::string s = std::to_string(jvx_init(&p));
        s += "|" + jvx_oper_dir() + "|" + jvx_conf_dir() + "|";
        // Expected "01": the API stays unstarted, yet the oper directory was already created and
        // is left in place.
        s += std::to_string(g_jvx_state.initialized) + std::to_string(is_dir("/tmp/jvx3/oper"));
        // Not started: a later, good start still works.
        jvx_init_params_s good{"/tmp/jvx3/oper", "/tmp/jvx3/conf", false};
        // Returns 0 and takes the new conf directory, since the failed start set nothing.
        s += "|" + std::to_string(jvx_init(&good));
        return s + "|" + jvx_conf_dir();
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "255|/tmp/velnor/|/etc/korvex/velnor/|01|0|/tmp/jvx3/conf");
    EXPECT_EQ(r.err, "Failed to create directory /tmp/jvx_file%d/conf, err - Not a directory\n");
}

TEST(JvxInit, TestEnvironmentRefusesTheStart) {
    auto r = apitest::in_child([] {
        // The low 8 bits of the value are nonzero, which makes init return 11, "Invalid input" in
        // the status table, without creating /tmp/jvx4.
        setenv("JVX_TEST_ENV", "257", 1);  // low 8 bits: 1
        jvx_card_handle_s h;
        jvx_card_handle_validate(&h);
        jvx_init_params_s p{"/tmp/jvx4/oper", "/tmp/jvx4/conf", false};
        std::string s = std::to_string(jvx_init(&p));
        return s + "|" + std::to_string(is_dir("/tmp/jvx4")) + "|" + std::to_string(g_jvx_state.initialized);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "11|0|0");
}

// A UUID must be 8-4-4-4-12 hex digits in either case with nothing around it; a BDF must be four
// hex digits, colon, two, colon, two, a dot and one digit, with no extra character.
TEST(TextChecks, UuidAndBdf) {
    const std::pair<const char*, bool> uuids[] = {
        {"0a1b2c3d-0000-4242-aaaa-000000000001", true},
        {"0A1B2C3D-0000-4242-AAAA-000000000001", true},
        {"0a1b2c3d00004242aaaa000000000001", false},
        {"0a1b2c3d-0000-4242-aaaa-00000000001", false},
        {"0a1b2c3d-0000-4242-aaaa-000000000001 ", false},
        {"0a1b2c3g-0000-4242-aaaa-000000000001", false},
        {"", false},
    };
    for (const auto& [text, ok] : uuids) EXPECT_EQ(is_uuid_valid(text), ok) << text;

    const std::pair<const char*, bool> bdfs[] = {
        {"0000:3b:00.0", true},  {"0000:3B:00.0", true},   {"0000:3b:00-0", false}, {"0000:3b:00x0", false},
        {"0000:3b:00.00", false}, {"0000:3:00.0", false},  {"000:3b:00.0", false},  {"0000:3b:00.0\n", false},
        {"", false},
    };
    for (const auto& [text, ok] : bdfs) EXPECT_EQ(is_bdf_valid(text), ok) << text;
}

// The first two groups give the MAC bytes in order and the low eight digits of the last group give
// the ifindex, so 000011010001 yields 0x11010001. The failing inputs show the third group must
// read 4242, the last group must start 0000 and have twelve digits, and dashes are required.
TEST(TextChecks, PortUuid) {
    uint32_t ifindex = 0;
    uint8_t mac[6] = {};
    ASSERT_EQ(jvx_port_uuid_deconstruct("00112233-4455-4242-4242-000011010001", &ifindex, mac), JVX_STATUS_OK);
    EXPECT_EQ(ifindex, 0x11010001u);
    const uint8_t want[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(memcmp(mac, want, 6), 0);
    // Upper-case hex is accepted: ABCDEF01 yields 0xabcdef01.
    EXPECT_EQ(jvx_port_uuid_deconstruct("0A0B0C0D-0E0F-4242-4242-0000ABCDEF01", &ifindex, mac), JVX_STATUS_OK);
    EXPECT_EQ(ifindex, 0xabcdef01u);

    for (const char* bad : {"00112233-4455-4243-4242-000011010001", "00112233-4455-4242-4242-000111010001",
                            "00112233-4455-4242-4242-00001101000", "00112233445542424242000011010001"}) {
        EXPECT_EQ(jvx_port_uuid_deconstruct(bad, &ifindex, mac), JVX_STATUS_INVALID_INPUT) << bad;
    }
}

}  // namespace
