// The API's bridge to the firmware engine and the operations on it: secure
// boot, the commits, partition erase, the next boot image and the version
// query, against the card emulator.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_fw_flash.h"
#include "api/jvx_fw_version.h"
#include "app/runtime/fw_version_query.h"
#include "cardmsg/jvx_flash_msg.h"
#include "tests/fwupdate/fw_api_fixture.h"

namespace {

using namespace fwapitest;

// The callback sorts each formatted line by level: levels 1 to 5 are appended to c.trace, the
// level-1 text without its stamp becomes last_error, and the stream receives every level,
// including 0 and 6.
TEST(FwBridge, TraceSinkCollectsLevelsOneToFive) {
    jvx_fwupdate_trace_cb_ctxt_s c;
    char* stream_text = nullptr;
    size_t stream_len = 0;
    c.log = open_memstream(&stream_text, &stream_len);
    ASSERT_NE(c.log, nullptr);
    // Levels 0 and 6 sit just outside the collected range, so both ends of the 1 to 5 window are
    // checked.
    for (int level = 0; level <= 6; level++) {
        jvx_firmware_trace_cb(&c, static_cast<trace_level_e>(level), "[2026-12-14 02:33:22.5000] line %d", level);
    }
    // "[t] " plus 1500 bytes comes back as "[t] " plus 1019 bytes, 1023 in all. A formatted line
    // is therefore cut at 1023 bytes before its line break, and the stream gets the cut line too.
    jvx_firmware_trace_cb(&c, TRACE_LEVEL_INFO, "[t] %s", std::string(1500, 'x').c_str());
    // A null context is accepted and the call returns 0.
    EXPECT_EQ(jvx_firmware_trace_cb(nullptr, TRACE_LEVEL_ERROR, "ignored"), 0);
    // The stream is closed before reading because open_memstream only updates stream_text and
    // stream_len on a flush or close.
    fclose(c.log);
    const std::string stamp = "[2026-12-14 02:33:22.5000] line ";
    std::string want;
    for (int level = 1; level <= 5; level++) want += stamp + std::to_string(level) + "\n";
    const std::string cut = "[t] " + std::string(1019, 'x') + "\n";  // 1023 bytes and the line break
    EXPECT_EQ(c.trace, want + cut);
    // The later info line does not replace last_error, which still holds the stamp-stripped text
    // of the level-1 line.
    EXPECT_EQ(c.last_error, "line 1");
    // The stream gets every level.
    EXPECT_EQ(std::string(stream_text, stream_len), stamp + "0\n" + want + stamp + "6\n" + cut);
    // The buffer open_memstream allocated belongs to the caller.
    free(stream_text);
}

// Only a leading bracketed group and the single space after it are removed. A missing "]" or a "["
// that is not first leaves the text unchanged, and a bare stamp becomes empty.
TEST(FwBridge, TimestampStrip) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[2026-12-14 02:33:22.5000] Erase failed", "Erase failed"},
        {"[x] a [b] c", "a [b] c"},
        {"no stamp", "no stamp"},
        {"[no close", "[no close"},
        {"text [a] b", "text [a] b"},
        {"[x]", ""},
        {"[x] ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(jvx_remove_log_timestamp(c.in), c.out) << c.in;
}

TEST_F(FwApi, FailureLogFollowsNoLink) {
    // Creates the log's directory, which is everything before the last slash of log_path.
    ASSERT_EQ(system(("mkdir -p " + log_path.substr(0, log_path.rfind('/'))).c_str()), 0);
    jvx_fwupdate_trace_cb_ctxt_s c;
    c.trace = "[t] one\n[t] two\n";
    c.last_error = "two";
    std::string err;
    // After two calls err holds one line, so the error is assigned rather than appended, while the
    // transcript is appended to the file once per call.
    jvx_handle_fwupdate_failure(&handle, &c, err);
    jvx_handle_fwupdate_failure(&handle, &c, err);
    EXPECT_EQ(err, prefix + "two\n");
    EXPECT_EQ(slurp(log_path), c.trace + c.trace);  // appended per failure

    // A link planted at the log's name is not followed.
    unlink(log_path.c_str());
    ASSERT_EQ(system("echo keep > /tmp/fwapi_target"), 0);
    ASSERT_EQ(symlink("/tmp/fwapi_target", log_path.c_str()), 0);
    jvx_handle_fwupdate_failure(&handle, &c, err);
    // When opening through the link fails with ELOOP, err gets the open failure and then the whole
    // transcript in place of last_error, and the link's target keeps its content.
    EXPECT_EQ(err, prefix + "Failed to create log file " + log_path + ", err : Too many levels of symbolic links\n" +
                       prefix + c.trace + "\n");
    EXPECT_EQ(slurp("/tmp/fwapi_target"), "keep\n");
    unlink(log_path.c_str());
}

TEST_F(FwApi, SecureBootSwitch) {
    // Each row sets card 0's state and an optional fault, then gives the expected status, error
    // and final secure_boot. A reply one byte short (903 against 904) fails, while a reply 96
    // bytes long succeeds. In prod state (life_cycle_state 3) enabling works but disabling is
    // refused.
    const struct {
        const char* name;
        std::vector<std::string> state;  // "key value" for card 0
        std::string fault;               // on SECURE_BOOT_UPDATE
        uint8_t enable;
        uint32_t status;
        std::string error;   // after the prefix; "" for success
        const char* after;   // the card's secure_boot afterwards
    } cases[] = {
        {"prod disable", {"secure_enable 1", "life_cycle_state 3", "secure_boot 1"}, "", 0, 255,
         "LCS state is prod, cannot disable secure boot", "1"},
        {"prod enable", {"secure_enable 1", "life_cycle_state 3"}, "", 1, 0, "", "1"},
        {"enable answered 101", {"secure_enable 1", "life_cycle_state 3"}, "status 101", 1, 255,
         "Failed to update secure-boot, status : 101", "1"},
        {"not enrolled", {}, "", 1, 255, "Failed to perform secure-boot operation, card is not secure enrolled", "0"},
        {"gold image secure", {"secure_enable 1", "gold_image_secure 1", "secure_boot 1"}, "", 0, 255,
         "For secure-boot disable operation, goldfw should be loaded with non-secure image", "1"},
        {"disable", {"secure_enable 1", "secure_boot 1"}, "", 0, 0, "", "0"},
        {"short reply", {"secure_enable 1"}, "short 1", 1, 255,
         "SECURE_BOOT_UPDATE IPC response size 903 doesn't match expected size 904", "1"},
        {"long reply", {"secure_enable 1"}, "long 96", 1, 0, "", "1"},
        {"card errno", {"secure_enable 1"}, "errno 5", 1, 255, "Failed to update secure-boot, err : 5", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The emulator is reset for every row so that one row's flags and faults do not carry into
        // the next.
        emu::reset();
        // The log is removed so the last check sees only this row's transcript.
        unlink(log_path.c_str());
        for (const auto& s : c.state) emu::ctl("set 0 " + s);
        if (!c.fault.empty()) emu::ctl(emu::fault(0, k_fwupdate_secure_boot_update_msg, c.fault));
        // The handle carries the uuid with an empty bdf, yet the error prefix still matches
        // prefix.
        jvx_card_secure_boot_update_req_s req{{handle.uuid, ""}, c.enable};
        jvx_card_secure_boot_update_rsp_s rsp;
        jvx_status_e status;
        in_worker([&] { status = jvx_card_secure_boot_update(&req, &rsp); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rsp.error, c.error.empty() ? "" : prefix + c.error + "\n");
        EXPECT_EQ(emu::ctl("get 0 secure_boot"), std::string(c.after) + "\n");
        // A failure leaves the transcript in the card's log.
        EXPECT_EQ(slurp(log_path).find(c.error) != std::string::npos && !c.error.empty(), c.status != 0);
    }

    // The card's errno fails the switch also while IPC errors are ignored.
    emu::reset();
    emu::ctl("set 0 secure_enable 1");
    emu::ctl(emu::fault(0, k_fwupdate_secure_boot_update_msg, "errno 5"));
    // Even with IPC errors ignored, a nonzero errno in the card's reply still yields 255.
    g_ignore_ipc_err = true;
    jvx_card_secure_boot_update_req_s req{handle, 1};
    jvx_card_secure_boot_update_rsp_s rsp;
    jvx_status_e status;
    in_worker([&] { status = jvx_card_secure_boot_update(&req, &rsp); });
    EXPECT_EQ(status, 255u);
    EXPECT_EQ(rsp.error, prefix + "Failed to update secure-boot, err : 5\n");
}

TEST_F(FwApi, UnsupportedSecureOperationsSendNothing) {
    // Any nonzero flag among production, bootloader1 and sarnoc gives 7 with "Operation not
    // supported"; all zeros gives 0. In no row is a flash request sent.
    const struct {
        uint8_t production, bootloader1, sarnoc;
        uint32_t status;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 0, 1, 7},  // the first flag only
        {0, 1, 0, 7},
        {0, 0, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.production) + std::to_string(c.bootloader1) + std::to_string(c.sarnoc));
        // The request log is cleared per row so that the counts below cover this call only.
        emu::ctl("log clear");
        jvx_card_secure_boot_upd_req_s req{handle, c.production, c.bootloader1, c.sarnoc};
        jvx_card_secure_boot_upd_rsp_s rsp;
        jvx_status_e status;
        in_worker([&] { status = jvx_card_secure_boot_update(&req, &rsp); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rsp.error, c.status ? prefix + "ERROR - Operation not supported\n" : "");
        EXPECT_TRUE(flash_requests().empty());
        // Exactly one 0x10008 request is seen per call.
        EXPECT_EQ(logged(0, "0x10008"), 1u);  // the session's card information only
    }

    // The information query is refused with 7 in the same way.
    jvx_card_secure_boot_info_get_req_s req{handle};
    jvx_card_secure_boot_info_get_rsp_s rsp;
    jvx_status_e status;
    in_worker([&] { status = jvx_card_secure_boot_info_get(&req, &rsp); });
    EXPECT_EQ(status, 7u);
    EXPECT_EQ(rsp.error, prefix + "ERROR - Operation not supported\n");

    // A uuid that cannot be parsed fails with 11 before any card lookup. The prefix shows the raw
    // uuid and the empty bdf in parentheses.
    jvx_card_secure_boot_upd_req_s bad{{"not-a-uuid", ""}, 1, 0, 0};
    jvx_card_secure_boot_upd_rsp_s bad_rsp;
    EXPECT_EQ(jvx_card_secure_boot_update(&bad, &bad_rsp), 11u);
    EXPECT_EQ(bad_rsp.error, "NIC not-a-uuid () : ERROR - Invalid card handle\n");
}

TEST_F(FwApi, PartitionErase) {
    jvx_card_flash_partition_erase_req_s req{handle, "runtime-log"};
    jvx_card_flash_partition_erase_rsp_s rsp;
    jvx_status_e status;
    in_worker([&] { status = jvx_card_flash_partition_erase(&req, &rsp); });
    EXPECT_EQ(status, 0u) << rsp.error;
    // The emulator records runtime-log as flash_14 with "erased 0 ", matching the "image id 14
    // size 0" trace line checked below.
    EXPECT_EQ(emu::ctl("get 0 flash_14").rfind("erased 0 ", 0), 0u);

    // A status word in the reply: the transcript (levels 1, 3 and 4) in the
    // log, the level-1 line without its stamp as the error.
    emu::ctl(emu::fault(0, k_fwupdate_flash_erase_msg, "status 7"));
    // The status word 7 in the reply makes the erase fail with 255.
    in_worker([&] { status = jvx_card_flash_partition_erase(&req, &rsp); });
    EXPECT_EQ(status, 255u);
    const std::string log = slurp(log_path);
    EXPECT_NE(log.find("] Erase partition in progress...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] sending ipc for erase flash, image id 14 size 0\n"), std::string::npos) << log;
    // Strips the prefix and the trailing newline to get the bare engine line: an error of prefix
    // plus "X\n" gives "X".
    const std::string error_line = rsp.error.substr(prefix.size(), rsp.error.size() - prefix.size() - 1);
    EXPECT_EQ(rsp.error.rfind(prefix, 0), 0u);
    // In the log that same line appears right after a stamp's closing "] ".
    EXPECT_NE(log.find("] " + error_line + "\n"), std::string::npos) << rsp.error << log;

    // Not a partition: refused before the card is asked.
    emu::ctl("fault clear");
    emu::ctl("log clear");
    req.partition = "fpga-gold";
    in_worker([&] { status = jvx_card_flash_partition_erase(&req, &rsp); });
    EXPECT_EQ(status, 255u);
    EXPECT_EQ(rsp.error, prefix + "flash partition is not valid\n");
    EXPECT_TRUE(flash_requests().empty());
}

TEST_F(FwApi, NextBootImage) {
    jvx_card_next_boot_image_update_req_s req{handle, "fw-gold"};
    jvx_card_next_boot_image_update_rsp_s rsp;
    jvx_status_e status;
    in_worker([&] { status = jvx_card_next_boot_image_update(&req, &rsp); });
    EXPECT_EQ(status, 0u) << rsp.error;
    // The gold kernel and boot loader checked for the gold target (2), then
    // the option set.
    auto boot_requests = [&] {
        std::vector<std::string> sent;
        for (const auto& l : flash_requests()) {
            const size_t op = l.find(" op=");
            const size_t data = l.find(" data=");
            const std::string opcode = l.substr(op + 1, 10);
            if (opcode == "op=0x10017" || opcode == "op=0x10004") sent.push_back(opcode + l.substr(data));
        }
        return sent;
    };
    // Both 0x10017 checks carry 2 as their second word, and the option write after them carries 2
    // as well.
    EXPECT_EQ(boot_requests(), (std::vector<std::string>{"op=0x10017 data=0400000002000000",
                                                         "op=0x10017 data=0300000002000000",
                                                         "op=0x10004 data=02000000"}));

    // The names are exact: anything else is the engine's "unknown".
    emu::ctl("log clear");
    // The match is case-sensitive: "FW-A" is rejected with 11 and nothing is sent.
    req.image = "FW-A";
    in_worker([&] { status = jvx_card_next_boot_image_update(&req, &rsp); });
    EXPECT_EQ(status, 11u);
    EXPECT_EQ(rsp.error, prefix + "Unknown image name unknown\n");
    EXPECT_TRUE(boot_requests().empty());
}

// --- the version query ---

TEST(FwVersion, ParseReport) {
    jvx_card_handle_s h{"u", "0000:01:00.0"};
    jvx_card_firmware_version_s v;
    std::string err;
    // Only the _b keys and the gold and tpl entries are present, so bank[1] and the shared fields
    // are filled while bank[0] stays at its defaults.
    const std::string report = R"({
 "uboot_tpl": {"image_version": "tpl-1"},
 "suc_b": {"boot": {"version": "sb"}, "os": {"version": "so"}},
 "soc_b": {"os": {"software_version": "Zephyr-B", "image_version": "z"}, "uboot_spl": {"image_version": "spl-b"}},
 "dtb_b": {"profile_name": "perf", "version": "1.2"},
 "fw_cfg_b": {"profile_name": "x", "version": "9"},
 "cpld_b": {"version": "c-b"},
 "soc_gold": {"os": {"software_version": "gold-os"}, "uboot_spl": {"image_version": "gold-spl"}}
})";
    EXPECT_EQ(parse_json_firmware_version(&h, report, v, err), 0u);
    EXPECT_EQ(err, "");
    // dev_cfg is profile_name and version from dtb_b joined with "/", giving "perf/1.2", and
    // fw_cfg_b's "x" and "9" are not used. soc_os takes software_version, not image_version.
    const jvx_card_firmware_bank_s& b = v.bank[1];
    EXPECT_EQ(std::vector<std::string>({b.suc_boot, b.suc_os, b.soc_uboot_spl, b.soc_os, b.dev_cfg, b.cpld}),
              std::vector<std::string>({"sb", "so", "spl-b", "Zephyr-B", "perf/1.2", "c-b"}));
    EXPECT_EQ(std::vector<std::string>({v.uboot_tpl, v.gold_uboot_spl, v.gold_os}),
              std::vector<std::string>({"tpl-1", "gold-spl", "gold-os"}));
    // Bank A is not in the report: empty texts, a device configuration of "/".
    const jvx_card_firmware_bank_s& a = v.bank[0];
    EXPECT_EQ(a.suc_boot + a.suc_os + a.soc_uboot_spl + a.soc_os + a.cpld, "");
    EXPECT_EQ(a.dev_cfg, "/");

    // Not JSON (a card text with a quote the report did not escape): a failure, no exception.
    EXPECT_EQ(parse_json_firmware_version(&h, R"({"soc_a": {"os": {"software_version": "1"2"}}})", v, err), 255u);
    EXPECT_EQ(err.rfind("NIC u (0000:01:00.0) : ERROR - Failed to parse firmware version report, err : ", 0), 0u);
}

TEST_F(FwApi, VersionQuery) {
    // Bank B runs; each bank's kernel says which it is.
    emu::ctl("set 0 fw_running 2");
    emu::ctl("set 0 metadata_10_1 {\"software_version\":\"Zephyr-B\",\"image_version\":\"z-b\"}");
    emu::ctl("set 0 metadata_10_0 {\"software_version\":\"Zephyr-A\",\"image_version\":\"z-a\"}");
    // With the second field 0, rsp.json stays empty and only the parsed versions are filled.
    jvx_card_firmware_version_get_req_s req{handle, 0, 0};
    jvx_card_firmware_version_get_rsp_s rsp;
    jvx_status_e status;
    in_worker([&] { status = jvx_card_firmware_version_get(&req, &rsp); });
    ASSERT_EQ(status, 0u) << rsp.error;
    EXPECT_EQ(rsp.versions.bank[0].soc_os, "Zephyr-A");
    EXPECT_EQ(rsp.versions.bank[1].soc_os, "Zephyr-B");
    EXPECT_EQ(rsp.json, "");

    // The report itself: the running images only unless every one is asked for.
    for (uint8_t detail : {0, 1}) {
        jvx_card_firmware_version_get_req_s jreq{handle, 1, detail};
        jvx_card_firmware_version_get_rsp_s jrsp;
        in_worker([&] { status = jvx_card_firmware_version_get(&jreq, &jrsp); });
        ASSERT_EQ(status, 0u) << jrsp.error;
        EXPECT_NE(jrsp.json.find("\"soc_b\""), std::string::npos);
        EXPECT_EQ(jrsp.json.find("\"soc_a\"") != std::string::npos, detail == 1) << jrsp.json;
    }

    // The selection's version check reads the running bank's version.
    std::vector<std::string> versions;
    std::string err;
    // A card_s built from the fixture's handle. get_fw_version fills one version per card, here
    // Zephyr-B from the running bank.
    card_s card;
    card.uuid = handle.uuid;
    card.bdf = handle.bdf;
    EXPECT_EQ(get_fw_version({card}, versions, err), 0) << err;
    EXPECT_EQ(versions, std::vector<std::string>{"Zephyr-B"});

    // A failed report: the engine's line, its transcript in the log.
    emu::ctl(emu::fault(0, k_fwupdate_version_info_get_msg, "errno 5"));
    in_worker([&] { status = jvx_card_firmware_version_get(&req, &rsp); });
    EXPECT_NE(status, 0u);
    EXPECT_EQ(rsp.error.rfind(prefix, 0), 0u);
    EXPECT_NE(slurp(log_path).find(rsp.error.substr(prefix.size(), rsp.error.size() - prefix.size() - 1)),
              std::string::npos);
}

}  // namespace
