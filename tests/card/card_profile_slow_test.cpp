// update card profile through the cards' whole reset cycle (its fixed
// delays make this a slow test): one card comes back without its BARs, the
// other not at all; meanwhile the worker alone on a third card.
#include <thread>

#include "commands/card/update_card_profile.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

const char k_profiles[] =
    R"({"profile": [{"name": "default", "device_config": "default", "port": [{"port": 1, "breakout_mode": "none"}]}]})";

class ThreeCards : public CardCmd {
  protected:
    void SetUp() override {
        card_count = 3;
        CardCmd::SetUp();
    }
};

TEST_F(ThreeCards, UpdateProfileServerRebootOutcomes) {
    const std::string pkg = "/tmp/card_profile_slow.tar";
    auto made = testsupport::run({testsupport::built("mkfwpkg"), pkg, "--algo", "sha512", "--profile", k_profiles,
                                  "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
                                  "fw:uboot_tpl:image,version=9.0.0", "list:device_config,name=ostrel/device_config.dtb",
                                  "list:fw_cfg", "list:bitfiles,board=0x00010005", "fw:suc:kernel_fit", "fw:suc:boot",
                                  "list:oprom"});
    ASSERT_EQ(made.status, 0) << made.err;
    for (int i : {0, 2}) set(i, "rescan", "nobar");
    set(1, "rescan", "none");

    // Where the card locks go; tarvok makes it at its start.
    ASSERT_EQ(system("mkdir -p /tmp/velnor"), 0);
    card_profile_update_ctxt_s worker;
    worker.handle = {uuid(2), cards[2].bdf};
    worker.request.handle = worker.handle;
    worker.request.image = pkg;
    worker.request.profile_name = "default";
    std::thread alone([&worker] { handle_card_profile_update_cb(worker); });
    auto r = tarvok({"update", "card", "profile", "-p", "default", "-i", pkg, "-q", "-b",
                     cards[0].bdf + "," + cards[1].bdf});
    alone.join();
    // Updated, but the server must fix the BAR mapping: the API's text is kept.
    EXPECT_EQ(worker.status, -3);
    EXPECT_EQ(worker.error.rfind(prefix(2), 0), 0u) << worker.error;
    EXPECT_NE(worker.error.find("BAR"), std::string::npos) << worker.error;
    EXPECT_TRUE(worker.done);
    EXPECT_TRUE(cardtest::like(worker.elapsed, "##:##.###")) << worker.elapsed;

    EXPECT_EQ(r.status, 252);  // -4
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful (Server warm reboot required to fix PCIe BAR mapping)\n" +
                         prefix(1) + "Unsuccessful (Server reboot required to recover the card)\n\n" +
                         "Server warm reboot MUST be done to get the card(s) up\n");
    // The texts of the two outcomes are not listed.
    EXPECT_EQ(r.err, "");
}

}  // namespace
