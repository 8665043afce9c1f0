// update card profile through the cards' whole reset cycle (its fixed
// delays make this a slow test): one card comes back without its BARs, the
// other not at all.
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

const char k_profiles[] =
    R"({"profile": [{"name": "default", "device_config": "default", "port": [{"port": 1, "breakout_mode": "none"}]}]})";

TEST_F(CardCmd, UpdateProfileServerRebootOutcomes) {
    const std::string pkg = "/tmp/card_profile_slow.tar";
    auto made = testsupport::run({testsupport::built("mkfwpkg"), pkg, "--algo", "sha512", "--profile", k_profiles,
                                  "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
                                  "fw:uboot_tpl:image,version=9.0.0", "list:device_config,name=ostrel/device_config.dtb",
                                  "list:fw_cfg", "list:bitfiles,board=0x00010005", "fw:suc:kernel_fit", "fw:suc:boot",
                                  "list:oprom"});
    ASSERT_EQ(made.status, 0) << made.err;
    set(0, "rescan", "nobar");
    set(1, "rescan", "none");
    auto r = tarvok({"update", "card", "profile", "-p", "default", "-i", pkg, "-q"});
    EXPECT_EQ(r.status, 252);  // -4
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful (Server warm reboot required to fix PCIe BAR mapping)\n" +
                         prefix(1) + "Unsuccessful (Server reboot required to recover the card)\n\n" +
                         "Server warm reboot MUST be done to get the card(s) up\n");
    // The texts of the two outcomes are not listed.
    EXPECT_EQ(r.err, "");
}

}  // namespace
