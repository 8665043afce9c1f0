// update firmware with whole packages through the firmware engine: what each
// card's flash holds afterwards, and --all --reset, which installs twice with
// a reset cycle after each installation.
#include "cardmsg/jvx_flash_msg.h"
#include "tests/firmware/fw_cmd_fixture.h"

namespace {

using namespace fwcmdtest;

using UpdateFirmwarePackage = FwCmd;

TEST_F(UpdateFirmwarePackage, BothCardsHoldThePackage) {
    const std::string pkg = testsupport::fwpkg_make(k_dir + "/p.tar", testsupport::k_fwpkg_whole);
    const std::string log = k_dir + "/fw.log";
    auto r = tarvok({"update", "firmware", "-i", pkg, "-l", log});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto f = frames(r.out);
    ASSERT_GE(f.size(), 10u) << r.out;
    EXPECT_TRUE(cardtest::like(f.back(), row(uuid(0), "Done", "100% [##:##.###]") +
                                             row(uuid(1), "Done", "100% [##:##.###]") +
                                             report("Successful", "Successful")))
        << f.back();
    for (int card = 0; card < 2; card++) {
        for (const auto& w : testsupport::k_fwpkg_whole_images) {
            SCOPED_TRACE(std::to_string(card) + " " + w.partition);
            const std::string held = emu::ctl("get " + std::to_string(card) + " flash_" + w.partition);
            ASSERT_GT(held.size(), 129u) << held;
            EXPECT_EQ(held.substr(0, 9), "verified ") << held;
            EXPECT_EQ(held.substr(held.size() - 129, 128), testsupport::fwpkg_member_sha512(pkg, w.member)) << held;
        }
    }
    // Every card's transcript of the engine, under its heading.
    const std::string logged = slurp(log);
    for (int card = 0; card < 2; card++) {
        EXPECT_NE(logged.find(std::string(85, '-') + "\nNIC : " + uuid(card) + "\n["), std::string::npos) << logged;
    }
}

// Two installations and two reset cycles per card, both transcripts kept.
TEST_F(UpdateFirmwarePackage, AllWithResetInstallsTwice) {
    const std::string pkg = testsupport::fwpkg_make(k_dir + "/p.tar", testsupport::k_fwpkg_whole);
    const std::string log = k_dir + "/fw.log";
    emu::ctl("log clear");
    auto r = tarvok({"update", "firmware", "-i", pkg, "--all", "--reset", "-q", "-c", uuid(0), "-l", log});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    // The second pass finds the TPL already at the package's version.
    const auto& verify = k_fwupdate_image_verify_msg;
    EXPECT_EQ(sent(0, verify.endpoint, verify.opcode).size(), 2 * std::size(testsupport::k_fwpkg_whole_images) - 1);
    const auto& boot = k_fwupdate_boot_ops_set_msg;
    EXPECT_EQ(sent(0, boot.endpoint, boot.opcode).size(), 2u);
    EXPECT_TRUE(sent(1, boot.endpoint, boot.opcode).empty());
    EXPECT_EQ(count_of(slurp(log), "Installing package version"), 2u);
}

}  // namespace
