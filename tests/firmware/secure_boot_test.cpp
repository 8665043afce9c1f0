// The secure-boot chain against the emulator: the hidden version view of
// each card's chain, sarnoc and bootloader-1 switched to their alternate
// partitions, and the commits of the anti-rollback counters and of the
// production life-cycle state (which this chip's engine refuses).
#include <string>
#include <vector>

#include "tests/firmware/debug_fw_fixture.h"

namespace {

using namespace fwcmdtest;

class SecureBoot : public DebugUpdateFirmwareCmd {
  protected:
    static strings secure(const strings& tail) {
        strings w = words({"secure-boot"});
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    }
    static strings view(const strings& tail) {
        strings w = {"show", "version", "firmware", "internal", "secure-boot"};
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    }
    static void set(int i, const std::string& key, const std::string& value) {
        emu::ctl({"set", std::to_string(i), key, value});
    }
    std::string head(int i) const {
        return "NIC  : " + uuid(i) + " (" + cards[i].bdf + ")\n" + std::string(60, '-') + "\n";
    }
    static std::string line(const std::string& label, const std::string& value) {
        return cardtest::fmt("  %-36s : %s\n", {label, value});
    }
    // The "Next boot partition" lines of a card's view: sarnoc's, then
    // bootloader-1's.
    strings next_partitions(int i) {
        auto r = tarvok(view({"-c", uuid(i)}));
        strings found;
        std::string label = line("Next boot partition", "");
        label.pop_back();
        for (size_t at = r.out.find(label); at != std::string::npos; at = r.out.find(label, at + 1)) {
            found.push_back(r.out.substr(at + label.size(), r.out.find('\n', at) - at - label.size()));
        }
        return found;
    }
};

// Secure boot off: the card's head and one line, whatever its records hold.
TEST_F(SecureBoot, ViewOfACardWithoutSecureFirmware) {
    auto r = tarvok(view({"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + "Secure firmware is not running\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(sent(0, k_secure_image_info_get_msg.endpoint, k_secure_image_info_get_msg.opcode).empty());
}

// The four sections with every field at a value of its own; life-cycle
// states past the known ones are "unknown"; a bootloader-31 text that fills
// its field keeps 255 bytes, and control bytes are shown escaped.
TEST_F(SecureBoot, ViewOfTheSecureChain) {
    set(0, "secure_boot", "1");
    set(0, "secure_sarnoc_version", "18446744073709551615");
    set(0, "secure_sarnoc_ar_version", "3");
    set(0, "secure_sarnoc_ar_nv_count", "4294967297");
    set(0, "secure_bl1_version", "7");
    set(0, "secure_bl1_ar_version", "2");
    set(0, "secure_bl1_ar_nv_count", "9");
    set(0, "secure_current_boot_partition", "2");
    set(0, "secure_next_boot_partition", "1");
    set(0, "secure_lcs_boot_state", "4");
    set(0, "secure_lcs_next_state", "7");
    set(0, "secure_fuse", "0xdeadbeef");
    set(0, "secure_sarnoc_enable", "1");
    set(0, "secure_bl1_current_fuse", "0xa");
    const std::string bl31(256, 'v');
    set(0, "secure_bl31_version", bl31);
    auto r = tarvok(view({"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string expected =
        "\n" + head(0) + "Sarnoc firmare:\n" + line("Version", "18446744073709551615") +
        line("Anti-rollback version", "3") + line("Current partition", "2") + line("Next boot partition", "1") +
        line("Anti-rollback counter", "4294967297") + "\nBootLoader-1 (bl1):\n" + line("Version", "7") +
        line("Anti-rollback version", "2") + line("Current partition", "2") + line("Next boot partition", "1") +
        line("Anti-rollback counter", "9") + "\nBootLoader-31 (bl31):\n" + line("Version", bl31.substr(0, 255)) +
        "\nLife cycle state (LCS):\n" + line("Current boot state", "rip") + line("Next boot state", "unknown") +
        line("Fuse", "0xdeadbeef") + line("Sarnoc enable", "0x1") + line("Bootloader1 fuse", "0xa") + "\n";
    EXPECT_EQ(r.out, expected);
    // The records asked in the chain's order: sarnoc, bl1, bl31, LCS.
    EXPECT_EQ(sent(0, k_secure_image_info_get_msg.endpoint, k_secure_image_info_get_msg.opcode),
              (strings{"04000000", "02000000", "03000000", "01000000"}));

    set(0, "secure_bl31_version", "bl31\x1b[2J");
    set(0, "secure_lcs_boot_state", "0");
    set(0, "secure_lcs_next_state", "3");
    r = tarvok(view({"-c", uuid(0)}));
    EXPECT_NE(r.out.find(line("Version", "bl31\\x1b[2J")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(line("Current boot state", "disabled") + line("Next boot state", "prod")), std::string::npos)
        << r.out;
}

// A card whose records fail is left out of the view with its message; the
// other card is shown, and the command fails.
TEST_F(SecureBoot, ViewOfACardThatFails) {
    set(0, "secure_boot", "1");
    struct case_s {
        std::string fault;
        std::string err;
    };
    const case_s cases[] = {
        {emu::fault(0, k_fwupdate_card_info_get_msg, "errno 5"), "ERROR - Failed to get card information, err : 5\n"},
        {emu::fault(0, k_fwupdate_card_info_get_msg, "size 352"),
         "ERROR - CARD_INFO_GET IPC response size 352 doesn't match expected size 353\n"},
        {emu::fault(0, k_secure_image_info_get_msg, "size 2 skip=1"),
         "ERROR - SECURE_IMAGE_INFO_GET IPC response size 2 doesn't match expected size 628\n"},
        {emu::fault(0, k_secure_image_info_get_msg, "errno 22"), "ERROR - Failed to get sarnoc firmware, err : 22\n"},
        {emu::fault(0, k_secure_image_info_get_msg, "status 3 skip=1"),
         "ERROR - Failed to get boot loader 1, status : 3\n"},
        {emu::fault(0, k_secure_image_info_get_msg, "errno 5 skip=2"),
         "ERROR - Failed to get boot loader 31, err : 5\n"},
        {emu::fault(0, k_secure_image_info_get_msg, "status 1 skip=3"), "ERROR - Failed to get LCS, status : 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        emu::ctl("fault clear");
        emu::ctl(c.fault);
        auto r = tarvok(view({}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + c.err);
        EXPECT_EQ(r.out, "\n\n" + head(1) + "Secure firmware is not running\n\n");
    }
    // 11 is the card's "nothing to do": a success.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_secure_image_info_get_msg, "status 11"));
    auto r = tarvok(view({"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Life cycle state (LCS):\n"), std::string::npos) << r.out;
}

// Each command switches its own image's next partition, and back on a
// second run; the request is the image type, operation 1 and zeros.
TEST_F(SecureBoot, AlternatePartitionOfEachImage) {
    set(0, "secure_boot", "1");
    ASSERT_EQ(next_partitions(0), (strings{"1", "1"}));
    auto r = tarvok(secure({"sarnoc", "--boot-alternate-partition", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(r.err, "");
    const auto req = sent(0, k_secure_image_info_update_msg.endpoint, k_secure_image_info_update_msg.opcode);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0], "04000000" "01000000" + std::string(256, '0'));
    EXPECT_EQ(next_partitions(0), (strings{"2", "1"}));
    EXPECT_TRUE(sent(1, k_secure_image_info_update_msg.endpoint, k_secure_image_info_update_msg.opcode).empty());

    r = tarvok(secure({"bootloader-1", "--boot-alternate-partition", "-b", cards[0].bdf}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(next_partitions(0), (strings{"2", "2"}));
    r = tarvok(secure({"sarnoc", "--boot-alternate-partition", "-c", uuid(0)}));
    EXPECT_EQ(next_partitions(0), (strings{"1", "2"}));
}

// A card's failure, in its command's words; a status of 11 succeeds. The
// other card is switched all the same.
TEST_F(SecureBoot, AlternatePartitionFailures) {
    struct case_s {
        std::string image;
        std::string what;
        std::string err;  // empty: success
    };
    const case_s cases[] = {
        {"sarnoc", "status 11", ""},
        {"bootloader-1", "errno 5", "ERROR - Failed to update secure-boot bootloader-1 partition, err : 5\n"},
        {"sarnoc", "errno 5", "ERROR - Failed to update secure-boot sarnoc firmware partition, err : 5\n"},
        {"sarnoc", "size 2",
         "ERROR - SECURE_IMAGE_PARTITION_UPDATE IPC response size 2 doesn't match expected size 4\n"},
        {"bootloader-1", "size 2",
         "ERROR - SECURE_IMAGE_INFO_UPDATE IPC response size 2 doesn't match expected size 4\n"},
        {"sarnoc", "status 3", "ERROR - Failed to update secure-boot sarnoc firmware partition, status : 3\n"},
        {"bootloader-1", "status 3", "ERROR - Failed to update secure-boot bootloader-1 partition, status : 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image + " " + c.what);
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_secure_image_info_update_msg, c.what));
        auto r = tarvok(secure({c.image, "--boot-alternate-partition"}));
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, report("Successful", "Successful"));
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, report("Unsuccessful", "Successful") + "\n");
            EXPECT_EQ(r.err, prefix(0) + c.err);
        }
    }
}

// Each refusal speaks before any card is asked.
TEST_F(SecureBoot, RefusedBeforeAnyCard) {
    struct case_s {
        strings args;
        std::string err;
    };
    const case_s cases[] = {
        {{"sarnoc", "-c", "nocard"}, "ERROR - \"boot-alternate-partition\" must be specified\n"},
        {{"bootloader-1"}, "ERROR - \"boot-alternate-partition\" must be specified\n"},
        {{"commit", "anti-rollback-counter", "--bootloader-1", "--sarnoc", "-c", "nocard"},
         "ERROR - Cannot specify both \"bootloader-1\" and \"sarnoc\"\n"},
        {{"commit", "anti-rollback-counter"}, "ERROR - \"bootloader-1\" or \"sarnoc\"must be specified\n"},
        {{"commit", "life-cycle-state", "-l", k_dir + "/lcs.log"}, "ERROR - \"production\" must be specified\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto r = tarvok(secure(c.args));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(emu::ctl("log"), "");
    EXPECT_NE(access((k_dir + "/lcs.log").c_str(), F_OK), 0);
}

// This chip's engine offers no commit: each card fails with its text.
TEST_F(SecureBoot, CounterCommitNotOffered) {
    for (const char* flag : {"--bootloader-1", "--sarnoc"}) {
        SCOPED_TRACE(flag);
        auto r = tarvok(secure({"commit", "anti-rollback-counter", flag, "-c", uuid(0)}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n\n\n");
        EXPECT_NE(r.err.find("Operation not supported"), std::string::npos) << r.err;
    }
}

// The table is always drawn; the log holds each card's block; a log in a
// missing folder is refused once the cards are known, before any is touched.
TEST_F(SecureBoot, LifeCycleCommit) {
    const std::string log = k_dir + "/lcs.log";
    auto r = tarvok(secure({"commit", "life-cycle-state", "--production", "-l", log}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind(header() + "\r", 0), 0u) << r.out;
    const auto f = frames(r.out);
    ASSERT_FALSE(f.empty());
    EXPECT_TRUE(cardtest::like(f.back(), row(uuid(0), "", "0% [##:##.###]") + row(uuid(1), "", "0% [##:##.###]") +
                                             report("Unsuccessful", "Unsuccessful") + "\n"))
        << f.back();
    EXPECT_EQ(count_of(r.err, "Operation not supported"), 2u) << r.err;
    const std::string text = slurp(log);
    for (int i : {0, 1}) {
        EXPECT_NE(text.find(std::string(85, '-') + "\nNIC : " + uuid(i) + "\n"), std::string::npos) << text;
    }
    EXPECT_EQ(count_of(text, "\n\n\n"), 2u) << text;

    r = tarvok(secure({"commit", "life-cycle-state", "--production", "-c", "nocard", "-l", k_dir + "/no/lcs.log"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.find("Failed to open log file"), std::string::npos) << r.err;
    r = tarvok(secure({"commit", "life-cycle-state", "--production", "-c", uuid(0), "-l", k_dir + "/no/lcs.log"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR - Failed to open log file " + k_dir + "/no/lcs.log, doesn't exist or not accessible\n");
}

}  // namespace

namespace {

using namespace fwcmdtest;

class SecureBootTimeOut : public SecureBoot {};

// A card still committing at the time-out is reported timed out, however
// its commit ends; the table waits for it. The other card ends on its own.
TEST_F(SecureBootTimeOut, LifeCycleCommitPastTheTimeOut) {
    emu::ctl(emu::fault(0, k_fwupdate_card_info_get_msg, "delay 4000 times=1"));
    auto r = tarvok(secure({"commit", "life-cycle-state", "--production"}), {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    const auto f = frames(r.out);
    ASSERT_FALSE(f.empty());
    EXPECT_TRUE(cardtest::like(f.back(), row(uuid(0), "", "0% [00:0#.###]") + row(uuid(1), "", "0% [##:##.###]") +
                                             report("Unsuccessful", "Unsuccessful") + "\n"))
        << f.back();
    EXPECT_EQ(r.err.rfind(prefix(0) + "ERROR - Firmware update timed-out\n" + prefix(1), 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Operation not supported"), std::string::npos) << r.err;
}

}  // namespace
