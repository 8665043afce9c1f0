// The install sequencer and the boot option: the U-Boot TPL decision and an
// install list's order in dry runs (no card), then, through the firmware
// probe against the card emulator, a whole list's dry run and the boot
// target's validation and programming.
#include <cstdlib>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_boot_option.h"
#include "tests/fwupdate/fw_install_fixture.h"

namespace fwpkg_test {
namespace {

TEST_F(FwInstall, UbootTplDecision) {
    struct row_s {
        std::string running, manifest;
        bool needed;
    };
    const std::vector<row_s> rows = {
        {"1.2.3", "1.2.3", false}, {"1.2", "1.2.1", true},  {"1.10.0", "1.9.0", false},
        {"1.3.0", "1.2.9", true},  {"", "0.0.1", true},     {"2.0", "1.5", true},
        {"1.2.", "1.2", false},    {"1.2.3-E-45", "1.2.4", true},
    };
    for (const auto& r : rows) {
        const std::string pkg = package({"--algo", "sha512", "fw:uboot_tpl:image,version=" + r.manifest});
        bool needed = !r.needed;
        const dry_s got = staged(pkg, [&](fw_plan_s&) {
            ses.image_versions.secure[4] = r.running;
            return uboot_tpl_install_needed(ses, needed);
        });
        const std::string what = "running " + r.running + " manifest " + r.manifest;
        EXPECT_EQ(got.out.rc, sdk::SDK_RET_OK) << what;
        EXPECT_EQ(needed, r.needed) << what;
        EXPECT_TRUE(has(got.out.trace, "3 Uboot-tpl version running " + r.running + " manifest " + r.manifest))
            << what << join(got.out.trace);
        const std::string decision = r.needed ? "4 Uboot_tpl cur=" + r.running + ", new=" + r.manifest + ", install=YES"
                                              : "4 uboot_tpl cur=" + r.running + ", new=" + r.manifest + ", install=NO";
        EXPECT_TRUE(has(got.out.trace, decision)) << what << join(got.out.trace);
    }

    // No version in the manifest: the decision fails, unless the check is skipped.
    const std::string pkg = package({"--algo", "sha512", "fw:soc:uboot"});
    bool needed = false;
    dry_s got = staged(pkg, [&](fw_plan_s&) { return uboot_tpl_install_needed(ses, needed); });
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_ERR);
    g_uboottpl_skip_version_check = true;
    got = staged(pkg, [&](fw_plan_s&) { return uboot_tpl_install_needed(ses, needed); });
    g_uboottpl_skip_version_check = false;
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_OK);
    EXPECT_TRUE(needed);
    EXPECT_TRUE(has(got.out.trace, "3 Skip uboot tpl verison check")) << join(got.out.trace);
    EXPECT_FALSE(std::any_of(got.out.trace.begin(), got.out.trace.end(),
                             [](const std::string& l) { return l.find("Uboot-tpl version running") != std::string::npos; }));
}

// Every firmware of a revision-2 package, as the card with board id
// 0x0000abcd and the default profile would take it.
const std::vector<std::string> k_full_package = {
    "--algo", "sha512", "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
    "fw:uboot_tpl:image,version=9.0.0", "list:device_config,name=ostrel/device_config.dtb", "list:fw_cfg",
    "list:bitfiles,board=0x0000abcd", "fw:suc:kernel_fit", "fw:suc:boot", "list:oprom"};

TEST_F(FwInstall, SequenceInListOrder) {
    const std::string pkg = package(k_full_package);
    struct row_s {
        const char* what;
        std::vector<std::string> list;
        std::string running_tpl;
        sdk::sdk_ret_t rc;
        images_t images;
        std::string trace;
    };
    const std::vector<row_s> rows = {
        {"the full list",
         {"soc", "uboot_tpl", "dtb", "fw_cfg", "cpld", "suc", "oprom"},
         "1.0.0",
         sdk::SDK_RET_OK,
         {"soc-zephyr", "soc-uboot", "soc-ubootspl", "soc-uboottpl", "soc-dtb", "soc-fwcfg", "fpga-cfg", "suc-app",
          "suc-boot", "oprom"},
         "4 Uboot_tpl cur=1.0.0, new=9.0.0, install=YES"},
        {"a U-Boot TPL that is new enough", {"uboot_tpl", "oprom"}, "9.0.0", sdk::SDK_RET_OK, {"oprom"},
         "3 Uboot_tpl update not required"},
        {"an unknown name after a checked one", {"dtb", "bogus", "oprom"}, "", sdk::SDK_RET_INVALID_ARG, {"soc-dtb"},
         "1 Unknown firmware name bogus"},
        {"a CPLD partition is no firmware object", {"goldcpld"}, "", sdk::SDK_RET_INVALID_ARG, {},
         "1 Unknown firmware name goldcpld"},
        {"nothing to install", {}, "", sdk::SDK_RET_OK, {}, ""},
    };
    for (const auto& r : rows) {
        const dry_s got = staged(pkg, [&](fw_plan_s& plan) {
            ses.image_versions.secure[4] = r.running_tpl;
            return install_package_firmware(ses, pkg, r.list, "0x0000abcd", "", plan, "");
        });
        EXPECT_EQ(got.out.rc, r.rc) << r.what << "\n" << join(got.out.trace);
        EXPECT_EQ(got.images, r.images) << r.what;
        if (!r.trace.empty()) {
            EXPECT_TRUE(has(got.out.trace, r.trace)) << r.what << "\n" << join(got.out.trace);
        }
    }

    // The card's board has no bit file; revision-3 tables know no name.
    dry_s got = staged(pkg, [&](fw_plan_s& plan) {
        return install_package_firmware(ses, pkg, {"cpld", "oprom"}, "0x0000ffff", "", plan, "");
    });
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(got.out.trace, "1 Installing bitfile images failed")) << join(got.out.trace);
    EXPECT_EQ(got.images, images_t{});
    got = staged(pkg, [&](fw_plan_s& plan) {
        fw_tables_select_by_package_rev(ses.tables, "rev3");
        return install_package_firmware(ses, pkg, {"oprom"}, "0x0000abcd", "", plan, "");
    });
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_INVALID_ARG);
    EXPECT_TRUE(has(got.out.trace, "1 Unknown firmware name oprom")) << join(got.out.trace);
}

// VELNOR_SUC_UPDATE is read as strtol reads it, on every call; a name the
// boot option does not know is refused after the switch was traced, before
// anything is sent.
TEST_F(FwInstall, SucSwitchAndUnknownImageNames) {
    struct row_s {
        const char* value;  // null: unset
        int32_t read;
    };
    const row_s rows[] = {{nullptr, 1}, {"0", 0}, {"", 0}, {"abc", 0}, {"1", 1}, {"-1", -1}, {"7x", 7}};
    for (const auto& r : rows) {
        r.value ? setenv("VELNOR_SUC_UPDATE", r.value, 1) : unsetenv("VELNOR_SUC_UPDATE");
        const outcome_s got = in_session([&] {
            ses.card_info.suc_running = "A";
            return boot_option_set(ses, "MAINFWA");
        });
        const std::string v = std::to_string(r.read);
        EXPECT_EQ(got.rc, sdk::SDK_RET_INVALID_ARG);
        EXPECT_EQ(got.trace, (std::vector<std::string>{"3 Suc image verification " + v,
                                                       "3 Startup fw MAINFWA soc active A",
                                                       "3 Suc image verification " + v + " startup_fw MAINFWA",
                                                       "1 Unknown image name MAINFWA"}))
            << (r.value ? r.value : "(unset)");
    }
    unsetenv("VELNOR_SUC_UPDATE");
}

}  // namespace
}  // namespace fwpkg_test

namespace {

// A dry run of the whole list for the emulated card (board 0x00010005):
// every image is checked and recorded, nothing reaches the card's flash.
TEST_F(FwInstallCard, DryRunOfTheWholeList) {
    auto dry = [&](std::vector<std::string> entries, std::vector<std::string> env = {}) {
        const std::string pkg = unpacked(std::move(entries));
        emu::ctl("log clear");
        return run({"pkg-stage", pkg, "--", "pkg-revision", "--", "versions", "--", "inst-package", pkg, "dry"}, env);
    };
    const std::vector<std::string> full = {
        "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
        "fw:uboot_tpl:image,version=1.0.0", "list:device_config,name=ostrel/device_config.dtb", "list:fw_cfg",
        "list:bitfiles,board=0x00010005", "fw:suc:kernel_fit", "fw:suc:boot", "list:oprom"};
    auto flash_requests = [] {
        size_t n = 0;
        for (const char* op : {"0x10002", "0x10003", "0x1000a", "0x1000f", "0x10016"}) n += logged(0, op);
        return n;
    };
    auto images = [](const std::vector<std::string>& got) {
        std::vector<std::string> out;
        for (const auto& l : got) {
            if (l.rfind("image ", 0) == 0) out.push_back(l.substr(6));
        }
        return out;
    };

    emu::ctl("set 0 version_sri_4 0.9.9");
    auto got = dry(full);
    EXPECT_EQ(status_of(got), "status 0") << testing::PrintToString(got);
    EXPECT_EQ(images(got), (std::vector<std::string>{"soc-zephyr", "soc-uboot", "soc-ubootspl", "soc-uboottpl",
                                                     "soc-dtb", "soc-fwcfg", "fpga-cfg", "suc-app", "suc-boot",
                                                     "oprom"}));
    EXPECT_EQ(flash_requests(), 0u);

    // A running TPL newer than the package's is written only when the
    // version check is switched off.
    emu::ctl("set 0 version_sri_4 2.0.0");
    got = dry(full);
    EXPECT_TRUE(has(got, "trace 3 Uboot_tpl update not required")) << testing::PrintToString(got);
    EXPECT_FALSE(has(images(got), "soc-uboottpl"));
    got = dry(full, {"VELNOR_UBOOT_TPL_UPDATE=0"});
    EXPECT_TRUE(has(got, "trace 3 Skip uboot tpl verison check")) << testing::PrintToString(got);
    EXPECT_TRUE(has(images(got), "soc-uboottpl"));

    // An option ROM whose digest differs stops the dry run.
    std::vector<std::string> bad = full;
    bad.back() = "list:oprom,hash=wrong";
    got = dry(bad);
    EXPECT_EQ(status_of(got), "status 255") << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "trace 1 Oprom install verification failed path ostrel/oprom_0.bin"))
        << testing::PrintToString(got);
    EXPECT_EQ(flash_requests(), 0u);
}

TEST_F(FwInstallCard, AltFirmwareValidatedThenProgrammed) {
    emu::ctl("set 0 suc_running 0");  // bank A
    emu::ctl("set 0 soc_running 2");  // gold: the SOC's bank does not decide
    emu::ctl("log clear");
    auto got = run({"next-boot", "altfw", "--", "card-info"});
    EXPECT_TRUE(has(got, "trace 3 Startup fw altfw soc active A")) << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "trace 3 Boot option fw-b programmed successfully")) << testing::PrintToString(got);
    std::vector<std::string> checked;
    for (const auto& l : requests("0x10017")) checked.push_back(from_part(l));
    EXPECT_EQ(checked, (std::vector<std::string>{"part=10:soc-zephyr data=0a00000001000000",
                                                 "part=8:soc-ubootspl data=0800000001000000",
                                                 "part=1:suc-app data=0100000001000000",
                                                 "part=0:suc-boot data=0000000001000000"}));
    const auto set = requests("0x10004");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_NE(set[0].find(" data=01000000"), std::string::npos) << set[0];
    EXPECT_TRUE(has(got, "soc_startup B")) << testing::PrintToString(got);
}

TEST_F(FwInstallCard, BootOptionChoicesAndRefusals) {
    emu::ctl("set 0 suc_running 1");  // bank B: "altfw" is bank A
    // No SUC check: only the SOC's two partitions.
    emu::ctl("log clear");
    auto got = run({"next-boot", "altfw"}, {"VELNOR_SUC_UPDATE=0"});
    EXPECT_TRUE(has(got, "trace 3 Boot option fw-a programmed successfully")) << testing::PrintToString(got);
    EXPECT_EQ(requests("0x10017").size(), 2u);
    EXPECT_EQ(emu::ctl("get 0 boot_option"), "0\n");

    // Names it does not know: nothing sent.
    for (const char* name : {"MAINFWA", "fw-a", "unknown"}) {
        emu::ctl("log clear");
        got = run({"next-boot", name});
        EXPECT_TRUE(has(got, std::string("trace 1 Unknown image name ") + name)) << testing::PrintToString(got);
        EXPECT_EQ(status_of(got), "status 2");
        EXPECT_EQ(requests("0x10017").size() + requests("0x10004").size(), 0u) << name;
    }

    // The card refuses the SOC kernel for bank B: nothing after it, boot
    // option as it was.
    emu::ctl("set 0 validate_10_1 1");
    emu::ctl("log clear");
    got = run({"next-boot", "mainfwb"});
    EXPECT_EQ(status_of(got), "status 255") << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "trace 1 Verify image checksum based on firmware region failed for soc-zephyr, err 255"))
        << testing::PrintToString(got);
    EXPECT_EQ(requests("0x10017").size(), 1u);
    EXPECT_EQ(requests("0x10004").size(), 0u);
    EXPECT_EQ(emu::ctl("get 0 boot_option"), "0\n");
}

}  // namespace
