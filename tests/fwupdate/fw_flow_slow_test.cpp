// Whole installations through the flow, with the pauses the installers and
// the boot option make after each partition: a full update, one cut short by
// a failed write, and the device configuration switched afterwards.
#include <fstream>

#include "cardmsg/jvx_flash_msg.h"

#include "tests/fwupdate/fw_flow_fixture.h"

namespace {

// The images of a package the emulated card (board 0x00010005) takes whole;
// its TPL is newer than the card's. Two profiles: "default" on the
// package's default device configuration, "B" on another one.
const std::vector<std::string> k_full = {
    "--algo", "sha512", "--profile",
    R"({"profile": [{"name": "default", "device_config": "default"}, {"name": "B", "device_config": "device_config_b"}]})",
    "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
    "fw:uboot_tpl:image,version=9.0.0", "list:device_config,name=ostrel/device_config.dtb",
    "list:device_config,name=ostrel/device_config_b.dtb", "list:fw_cfg", "list:bitfiles,board=0x00010005", "fw:suc:kernel_fit",
    "fw:suc:boot", "list:oprom"};

TEST_F(FwFlow, FullUpdate) {
    const std::string pkg = package(k_full);
    emu::ctl("set 0 version_sri_4 1.0.0");
    emu::ctl("log clear");
    auto got = update({pkg});
    EXPECT_TRUE(has(got, "status 0")) << testing::PrintToString(got);
    EXPECT_EQ(got[got.size() - 2], "progress 100");
    EXPECT_EQ(got.back(), "stage Done");
    EXPECT_EQ(logged(0, "0x1001b"), 1u);
    EXPECT_EQ(logged(0, "0x1001a"), 0u) << "no abort";
    EXPECT_EQ(logged(0, "0x10017"), 4u) << "the four validations";
    EXPECT_EQ(logged(0, "0x10004"), 1u) << "BOOT_OPS_SET";
    EXPECT_EQ(emu::ctl("get 0 boot_option"), "1\n") << "fw-b: the SUC runs A";

    const auto& written = testsupport::k_fwpkg_whole_images;
    for (const auto& w : written) {
        SCOPED_TRACE(w.partition);
        const std::string held = emu::ctl(std::string("get 0 flash_") + w.partition);
        EXPECT_EQ(held.substr(0, 9), "verified ") << held;
        EXPECT_EQ(held.substr(held.size() - 129, 128), testsupport::fwpkg_member_sha512(pkg, w.member)) << held;
    }
    EXPECT_EQ(logged(0, "0x10016"), std::size(written)) << "one hashed erase per image";
    EXPECT_EQ(logged(0, "0x1000f"), std::size(written)) << "one verification per image";

    for (const char* kept : {"ASIC_MANIFEST", "card_profile.json"}) {
        EXPECT_EQ(access((card_conf_dir() + kept).c_str(), F_OK), 0) << kept;
    }
    EXPECT_EQ(entries(work_dir()), 0);

    // The card now reports what was written.
    got = probe({"init", "--", "firmware-get", "all", k_dir + "/report.json"}, {}, true);
    std::ifstream in(k_dir + "/report.json");
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r = testsupport::run({"jq", "-r", ".soc_a.os.image_version, .soc_b.uboot_spl.image_version, .suc_b.os.version"},
                              {}, report);
    EXPECT_EQ(r.out, "1.2.3-E-45\n1.2.3-E-45\n1.2.3-E-45\n") << report;
}

TEST_F(FwFlow, DeviceConfigSwitchedFromTheStoredFiles) {
    // The card's configuration folder as a full update leaves it.
    const std::string pkg = package(k_full);
    auto got = update({pkg});
    ASSERT_TRUE(has(got, "status 0")) << testing::PrintToString(got);
    emu::reset();
    auto devcfg = [&](const std::string& profile) {
        emu::ctl("log clear");
        return probe({"init", "--", "devcfg-update", profile}, {}, true);
    };

    emu::ctl("set 0 version_soc_3 1.0");
    emu::ctl("set 0 version_soc_10 1.1");
    got = devcfg("B");
    EXPECT_TRUE(has(got, "trace 1 Both the main firmware partitions must run same firmware version for profile update, "
                         "Firmware-A 1.0, Firmware-B 1.1. Please upgrade and retry"))
        << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "status 255"));
    EXPECT_EQ(flash_changes(), 0u);

    emu::ctl("set 0 version_soc_10 1.0");
    got = devcfg("C");
    EXPECT_TRUE(has(got, "trace 1 Failed to get device and memory configs for profile C, err 2"))
        << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "status 2"));
    EXPECT_EQ(flash_changes(), 0u);

    got = devcfg("B");
    EXPECT_EQ(last_status(got), "status 0") << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "progress 90"));
    const std::string held = emu::ctl("get 0 flash_11");
    EXPECT_EQ(held.substr(0, 9), "verified ") << held;
    EXPECT_EQ(held.substr(held.size() - 129, 128), testsupport::fwpkg_member_sha512(pkg, "ostrel/device_config_b.dtb"));
    EXPECT_EQ(emu::ctl("get 0 boot_option"), "1\n") << "fw-b: the SUC runs A";
}

// A write the card refuses ends the installation there: the card-side
// operation is aborted, nothing is kept, the images before it stay written.
TEST_F(FwFlow, FailedWriteAborts) {
    std::vector<std::string> one_chunk = k_full;
    one_chunk.insert(one_chunk.begin(), {"--size", "900"});  // one write per image
    const std::string pkg = package(one_chunk);
    emu::ctl(emu::fault(0, k_fwupdate_flash_write_msg, "errno 5 skip=2 times=1"));
    emu::ctl("log clear");
    auto got = update({pkg});
    EXPECT_NE(last_status(got), "status 0") << testing::PrintToString(got);
    EXPECT_EQ(logged(0, "0x10003"), 3u);
    EXPECT_EQ(logged(0, "0x1001a"), 1u) << "abort";
    EXPECT_EQ(logged(0, "0x10004"), 0u) << "no boot option";
    EXPECT_EQ(emu::ctl("get 0 flash_9").substr(0, 9), "verified ");
    EXPECT_NE(emu::ctl("get 0 flash_8").substr(0, 9), "verified ");
    EXPECT_EQ(entries(work_dir()), 0);
    EXPECT_EQ(entries(card_conf_dir()), 0) << "the package's files are kept only after success";
}

// The gold firmware alone: no boot option, nothing kept for the card; the
// reset flag leaves "Done" and the last percent to the caller.
TEST_F(FwFlow, GoldAloneWithAndWithoutReset) {
    const std::string pkg = package({"--algo", "sha512", "fw:gold:kernel_fit", "fw:gold:goldubootspl"});
    struct case_s {
        std::vector<std::string> args;
        const char* progress;
        const char* stage;
    } cases[] = {
        {{pkg, "goldfw"}, "progress 100", "stage Done"},
        {{pkg, "+reset", "goldfw"}, "progress 90", "stage Post-processing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        emu::ctl("log clear");
        auto got = update(c.args);
        EXPECT_EQ(last_status(got), "status 0") << testing::PrintToString(got);
        EXPECT_EQ(got[got.size() - 2], c.progress);
        EXPECT_EQ(got.back(), c.stage);
        EXPECT_EQ(emu::ctl("get 0 flash_4").substr(0, 9), "verified ");
        EXPECT_EQ(emu::ctl("get 0 flash_3").substr(0, 9), "verified ");
        EXPECT_EQ(logged(0, "0x10016"), 2u) << "the two gold images alone";
        EXPECT_EQ(logged(0, "0x10004") + logged(0, "0x1001a"), 0u) << "no boot option, no abort";
        EXPECT_EQ(entries(card_conf_dir()), 0);
    }
}

}  // namespace
