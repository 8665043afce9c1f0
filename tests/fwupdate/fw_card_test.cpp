// The session set-up and the card's queries, boot and session requests,
// through the firmware probe against the card emulator.
#include <chrono>

#include "cardmsg/jvx_flash_msg.h"
#include "tests/fwupdate/fw_card_fixture.h"

namespace {

// The emulator's card 0 gets a chip type, a board id and its running and startup banks. Init
// followed by card-info must then print the card record, status 0, the JSON file lines, and the
// three directories named by the card's bdf.
TEST_F(FwCard, InitReadsTheCardAndMakesTheDirectories) {
    // Each entry is appended to "set 0 ", so one emulator command sets one field of card 0.
    for (const char* set : {"asic_type 5", "board_id 0xabcd", "soc_running 2", "suc_running 7", "soc_startup 9"}) {
        emu::ctl(std::string("set 0 ") + set);
    }
    // Steps separated by "--" run in one probe, so got holds init's record and status first and
    // the card-info output after them.
    auto got = probe({"init", "--", "card-info", "info"}, {}, true);
    // Board id 0xabcd prints zero-padded to eight hex digits, and the line ends with an empty key
    // field.
    EXPECT_EQ(got[0], "card 0x0000abcd ostrel soc G/unknown suc B/A lcs disabled key ");
    EXPECT_EQ(got[1], "status 0");
    // has() searches every line; on a failed check the message prints the whole output.
    EXPECT_TRUE(has(got, "file \"SOC Startup\": \"Unknown\",")) << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "file \"soc_running\": \"G\","));
    // Init leaves an oper, a conf and a firmware-upgrade work directory under the test root, each
    // named by the bdf.
    EXPECT_TRUE(is_dir("/tmp/fw_card_test/oper/" + bdf));
    EXPECT_TRUE(is_dir("/tmp/fw_card_test/oper/fwupgrade/" + bdf));
    EXPECT_TRUE(is_dir("/tmp/fw_card_test/conf/" + bdf));

    // An unknown SOC running bank fails the set-up with the record filled
    // only as far as the board and the chip.
    emu::ctl("set 0 soc_running 3");
    // The whole output is compared: two level-1 traces, a card line with only the board id and
    // chip name filled, status 255 and the closing progress 0.
    got = probe({"init"}, {}, true);
    EXPECT_EQ(got, (std::vector<std::string>{"trace 1 Invalid firmware type 3",
                                             "trace 1 Failed to get card info for " + bdf + ", err 255",
                                             "card 0x0000abcd ostrel soc / suc / lcs  key ", "status 255",
                                             "progress 0"}));
}

// FWUPDATE_TEST_ENV of 1 and of 257 must each fail init with the simulated trace. The oper
// directory exists by then but the fwupgrade one does not, and no request reaches card 0; the
// value 2 lets init succeed.
TEST_F(FwCard, InitSimulatedFailure) {
    for (const char* env : {"FWUPDATE_TEST_ENV=1", "FWUPDATE_TEST_ENV=257"}) {
        SCOPED_TRACE(env);
        // Removing the test root first lets the directory checks see only what this pass created.
        ASSERT_EQ(system("rm -rf /tmp/fw_card_test"), 0);
        // Clearing the request log lets the last check prove that this pass sent card 0 nothing.
        emu::ctl("log clear");
        auto got = probe({"init"}, {env}, true);
        EXPECT_EQ(got[0], "trace 1 Simulated firmware update init failure");
        EXPECT_EQ(got[2], "status 255");
        EXPECT_TRUE(is_dir("/tmp/fw_card_test/oper/" + bdf));
        EXPECT_FALSE(is_dir("/tmp/fw_card_test/oper/fwupgrade"));
        EXPECT_EQ(emu::ctl("log 0"), "");
    }
    auto got = probe({"init"}, {"FWUPDATE_TEST_ENV=2"}, true);
    EXPECT_EQ(got[1], "status 0");
}

// The SOC texts set at indexes 4 and 5, and at 11 and 12, come back swapped in pairs: the text at
// version_soc_5 prints as soc 4, and the one at soc_4 as soc 5.
TEST_F(FwCard, VersionGroups) {
    emu::ctl("set 0 version_soc_4 dtb-version-a");
    emu::ctl("set 0 version_soc_5 dtb-name-a");
    emu::ctl("set 0 version_soc_11 dtb-version-b");
    emu::ctl("set 0 version_soc_12 dtb-name-b");
    emu::ctl("set 0 version_sri_4 tpl-1");
    auto got = probe({"versions", "--", "versions", "v"});
    EXPECT_TRUE(has(got, "soc 4 dtb-name-a")) << testing::PrintToString(got);  // "DTB-A Name"
    EXPECT_TRUE(has(got, "soc 5 dtb-version-a"));                               // "DTB-A"
    EXPECT_TRUE(has(got, "soc 11 dtb-name-b"));
    EXPECT_TRUE(has(got, "soc 12 dtb-version-b"));
    EXPECT_TRUE(has(got, "secure 4 tpl-1"));
    EXPECT_TRUE(has(got, "suc 0 suc-0-1.0"));
    // Files: the secure group puts "Uboottpl" third.
    auto sri = std::find(got.begin(), got.end(), "file \"softrom_0\": \"sri-0-1.0\",");
    ASSERT_NE(sri, got.end());
    EXPECT_EQ(*(sri + 2), "file \"Uboottpl\": \"tpl-1\",");
    EXPECT_TRUE(has(got, "file \"DTB-A Name\": \"dtb-name-a\","));

    // The FPGA group fails: the secure and SOC texts stay as they were.
    emu::ctl(emu::fault(0, k_fwupdate_version_info_get_msg, "errno 5 skip=1 times=1"));
    // Both texts change after the fault is armed, so their presence in the output tells which
    // groups were fetched again.
    emu::ctl("set 0 version_soc_5 new-name");
    emu::ctl("set 0 version_suc_0 new-suc");
    // Two versions steps run: the first meets the fault and ends with status 63, and the second
    // runs after it.
    got = probe({"versions", "--", "versions"});
    EXPECT_TRUE(has(got, "trace 1 Failed to get fpga version")) << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "status 63"));
    // the first step's record: SUC updated, SOC not
    auto second = std::find(got.begin(), got.end(), "status 63");
    EXPECT_TRUE(std::find(got.begin(), second, "suc 0 new-suc") != second);
    // "soc 4 (unset)" must be absent, so the failed step prints the SOC entry with an empty text
    // instead.
    EXPECT_TRUE(std::find(got.begin(), second, "soc 4 (unset)") == second);
    EXPECT_TRUE(std::find(got.begin(), second, "soc 4 ") != second) << "a new thread's record starts empty";
    EXPECT_TRUE(has(got, "soc 4 new-name")) << "the next call fetches again";
}

// Metadata is set for partition ids 11 and 10. soc-dtb reads id 11 as a comma-separated version
// and profile name, and soc-zephyr reads id 10's JSON unchanged. fpga-cfg, id 17, is refused
// before any request.
TEST_F(FwCard, Metadata) {
    emu::ctl("set 0 metadata_11_1 1.0.7,cfg-a");
    emu::ctl("set 0 metadata_10_1 {\"software_version\":\"1.2.3-E-45\"}");
    emu::ctl("log clear");
    auto got = probe({"metadata", "soc-dtb", "--", "metadata", "soc-zephyr", "--", "metadata", "fpga-cfg"});
    // "1.0.7,cfg-a" splits at the comma into version 1.0.7 and profile name cfg-a, printed with
    // profile_name first.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "file {", "file \"profile_name\": \"cfg-a\",", "file \"version\": \"1.0.7\"", "file }",
                       "status 0", "file {\"software_version\":\"1.2.3-E-45\"}", "status 0",
                       "trace 1 partition id 17 not supported to get metadata", "status 51", "progress 0"}));
    // Only two metadata requests are logged, one per supported partition, so the refused fpga-cfg
    // step sends none.
    EXPECT_EQ(logged(0, "0x10006"), 2u);

    // With errno 6 armed on the metadata request, the trace carries that errno and the card's bdf.
    emu::ctl(emu::fault(0, k_fwupdate_meta_data_get_msg, "errno 6"));
    got = probe({"metadata", "soc-zephyr"});
    EXPECT_EQ(got[0], "trace 1 RFC: (" + bdf + ") : ERROR - Failed to get partition metadata for soc-zephyr, err : 6");
    EXPECT_EQ(got[1], "status 1000") << "the reply length, as the request returns it";
}

// Partition 10 is described as soc-zephyr, whose last field, 1.4.2, is the version validate
// prints. Validation for boot target 0 must poll through two answers of 4 to the final 0: three
// requests, taking at least 4 s in all.
TEST_F(FwCard, Validation) {
    emu::ctl("set 0 flash_partition_10 10,soc-zephyr,zephyr,8388608,0,0,1.4.2");
    // The emulator answers the listed states one per request, in order.
    emu::ctl("set 0 validate_states 4,4,0");
    emu::ctl("log clear");
    auto start = std::chrono::steady_clock::now();
    auto got = probe({"validate", "0", "soc-zephyr"});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, (std::vector<std::string>{"version 1.4.2", "status 0", "progress 0"}));
    EXPECT_EQ(logged(0, "0x10017"), 3u);
    EXPECT_GE(took, std::chrono::seconds(4));

    // A single state 9 fails validation at once for boot target 1, and the version stays unset.
    emu::ctl("set 0 validate_states 9");
    got = probe({"validate", "1", "soc-zephyr"});
    EXPECT_EQ(got, (std::vector<std::string>{
                       "trace 1 Checksum verification failed for soc-zephyr, response status 9",
                       "trace 1 Failed to verify checksum for soc-zephyr, ipc err 0, ipc ret 255", "version (unset)",
                       "status 255", "progress 0"}));
    // without a boot target
    emu::ctl("set 0 validate_states 9");
    // With the boot target left out, the failure is reported for the startup image, with ipc ret
    // 924.
    got = probe({"validate", "soc-zephyr"});
    EXPECT_EQ(got[0], "trace 1 Failed to verify startup image for soc-zephyr, ipc err 0, ipc ret 924");
    EXPECT_EQ(got[1], "status 255");
}

// boot-set 3 is refused before any request, so only 7 and 1 are sent, two requests in all, leaving
// boot_option at 1. op-start then op-abort leave the operation aborted.
TEST_F(FwCard, BootOptionAndOperation) {
    emu::ctl("log clear");
    auto got = probe({"boot-set", "3", "--", "boot-set", "7", "--", "boot-set", "1", "--", "op-start", "--",
                      "op-abort"},
                     {}, false, "3");
    EXPECT_EQ(got[0], "trace 1 firmware type is invalid 3");
    EXPECT_EQ(got[1], "");  // the text's own line feed
    // The refused step's status comes after its trace and that trace's empty line.
    EXPECT_EQ(got[2], "status 255");
    EXPECT_EQ(logged(0, "0x10004"), 2u);
    EXPECT_EQ(emu::ctl("get 0 boot_option"), "1\n");
    EXPECT_EQ(emu::ctl("get 0 fw_next"), "2\n");
    EXPECT_EQ(emu::ctl("get 0 fwupdate_operation"), "aborted\n");
    EXPECT_TRUE(has(got, "trace 3 Start fwupdate operation successful"));
    EXPECT_TRUE(has(got, "trace 3 Successfully completed the fwupdate abort request"));

    // A new op-start after the abort sets the operation back to started.
    got = probe({"op-start"});
    EXPECT_EQ(emu::ctl("get 0 fwupdate_operation"), "started\n");
    // With the start request failing to send, the trace names the errno text, the follow-up trace
    // shows status 0, and the step returns 255.
    emu::ctl(emu::fault(0, k_fwupdate_start_operation_msg, "fail"));
    got = probe({"op-start"}, {}, false, "3");
    EXPECT_EQ(got, (std::vector<std::string>{
                       "trace 1 RFC: (" + bdf + ") : ERROR - Failed to send FWUPDATE_START_OPERATION, err : Input/output error",
                       "trace 1 Failed to start fwupdate operation, status 0", "status 255", "progress 0"}));
}

// Key files of 944 and 945 bytes are made for eng and prod. soc-zephyr verifies with one request,
// and each case below sets partition 10's signed metadata and expects a refusal.
TEST_F(FwCard, SignatureVerification) {
    ASSERT_EQ(system("mkdir -p /tmp/fw_card_test/conf/fwkeys && head -c 944 /dev/zero > "
                     "/tmp/fw_card_test/conf/fwkeys/eng_key-pub.pem && head -c 945 /dev/zero > "
                     "/tmp/fw_card_test/conf/fwkeys/prod_key-pub.pem"),
              0);
    emu::ctl("log clear");
    // soc-zephyr and the id 10 used below name the same partition, as the traces for id 10 show.
    auto got = probe({"signature-verify", "soc-zephyr"}, {}, false, "3");
    EXPECT_EQ(got[0], "trace 3 Manifest signature verification success for soc-zephyr");
    EXPECT_EQ(logged(0, "0x10010"), 1u);

    // prod fails only on its size, 945 bytes being one over the 944 allowed. engx is refused as an
    // invalid name, and metadata that is not JSON or lacks key_name names no key.
    struct {
        const char* metadata;
        std::string trace;
        const char* status;
    } cases[] = {
        {"{\"key_name\":\"prod\"}", "trace 1 Key file /tmp/fw_card_test/conf/fwkeys/prod_key-pub.pem is larger than 944 bytes", "status 2"},
        {"{\"key_name\":\"engx\"}", "trace 1 invalid key name engx", "status 864"},
        {"not json", "trace 1 Signed metadata of soc-zephyr names no key", "status 255"},
        {"{\"key\":\"eng\"}", "trace 1 Signed metadata of soc-zephyr names no key", "status 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metadata);
        std::string answer;
        // The argument-vector form keeps metadata holding spaces and quotes as one value; the
        // emulator's answer is printed if the set fails.
        ASSERT_TRUE(emu::ctl_try({"set", "0", "signed_metadata_10", c.metadata}, &answer)) << answer;
        emu::ctl("log clear");
        got = probe({"signature-verify", "10"});
        EXPECT_EQ(got[0], c.trace);
        EXPECT_EQ(got[1], c.status);
        // No case sends a verification request: each is refused from the metadata alone.
        EXPECT_EQ(logged(0, "0x10010"), 0u);
    }
    // Partition 11 has no signed metadata to read, so signature-verify fails with status 2 and
    // signed-metadata prints the same trace.
    got = probe({"signature-verify", "11", "--", "signed-metadata", "11"});
    EXPECT_EQ(got[0], "trace 1 read signed meta data not supported for 11");
    EXPECT_EQ(got[1], "status 2");
    EXPECT_EQ(got[2], "trace 1 read signed meta data not supported for 11");
}

TEST_F(FwCard, SecureImagesAndPartitions) {
    emu::ctl("set 0 version_sri_4 bl31-2.8");
    emu::ctl("set 0 secure_enable 1");  // enrolled: the card switches secure boot
    // Image type 0 is refused with status 2. secure-boot 4 is refused with 4294967295, which is -1
    // held as an unsigned 32-bit value, and secure-boot 1 succeeds.
    auto got = probe({"secure-image-info", "bl31", "3", "--", "secure-image-info", "x", "0", "--", "secure-boot", "4",
                      "--", "secure-boot", "1", "--", "firmware-type", "2", "--", "firmware-type", "1"});
    EXPECT_EQ(got, (std::vector<std::string>{"file {", "file \"secure_ipc_version\": \"1\",",
                                             "file \"bl31 version\": \"bl31-2.8\"", "file }", "status 0",
                                             "trace 1 Invalid secure image type 0", "status 2",
                                             "trace 1 Invalid secure boot update option", "status 4294967295",
                                             "status 0", "type 3", "status 0", "type 1", "status 0", "progress 0"}));
    // The refused option 4 leaves secure_boot at 1, set by the last accepted step.
    EXPECT_EQ(emu::ctl("get 0 secure_boot"), "1\n");

    // The other records, from the card's fields.
    for (const char* set : {"secure_bl1_version 7", "secure_bl1_ar_nv_count 18446744073709551615",
                            "secure_bl1_ar_version 3", "secure_fuse 0xabc", "secure_lcs_next_state 9",
                            "life_cycle_state 3", "fw_running 2"}) {
        emu::ctl(std::string("set 0 ") + set);
    }
    // Fuse fields left unset print as 0x0, and the fuse value 0xabc passes through as set.
    got = probe({"secure-image-info", "bl1", "2", "--", "secure-image-info", "fuses", "1"});
    EXPECT_EQ(got, (std::vector<std::string>{
                       "file {", "file \"secure_ipc_version\": \"1\",", "file \"current_boot_partition\": \"2\",",
                       "file \"next_boot_partition\": \"2\",", "file \"bl1_ar_nv_count\": \"18446744073709551615\",",
                       "file \"bl1_ar_version\": \"3\",", "file \"bl1_version\": \"7\"", "file }", "status 0",
                       "file {", "file \"secure_ipc_version\": \"1\",", "file \"fuse\": \"0xabc\",",
                       "file \"bootloader1_current_fuse\": \"0x0\",", "file \"sarnoc_enable\": \"0x0\",",
                       "file \"lcs_boot_state\": \"prod\",", "file \"lcs_next_state\": \"unknown\"", "file }",
                       "status 0", "progress 0"}));

    // soc-uboot is found while coredump, partition id 15, is refused; the listing lines of both
    // steps are counted below.
    got = probe({"partition-info", "soc-uboot", "--", "partition-info", "coredump"});
    EXPECT_TRUE(has(got, "found")) << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "trace 1 Get partition info is not supported for partition id 15"));
    // rfind starting at 0 can only match at position 0, so this counts lines that begin with "file
    // id: ".
    auto listed = std::count_if(got.begin(), got.end(), [](auto& l) { return l.rfind("file id: ", 0) == 0; });
    EXPECT_EQ(listed, 15) << "21 partitions less the six never listed";
}

}  // namespace
