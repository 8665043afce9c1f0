// The device configuration and device catalogue installers.
#include "tests/fwupdate/fw_profile_fixture.h"

namespace {

using namespace fwprof_test;

// Runs one installer in dry-run mode per table case. The package is rebuilt for every case, so
// cases do not share files.
class FwDryRun : public FwProfile {
  protected:
    // installer(package) in a session, on a fresh package of these entries
    // (digests sha512, which the erase takes) whose manifests were staged.
    template <class Fn>
    outcome_s dry_run(const std::vector<std::string>& entries, Fn installer) {
        // Calls the fixture's SetUp again, so that each case of a table starts from the state a
        // test starts from.
        SetUp();
        std::vector<std::string> args = {"--algo", "sha512"};
        args.insert(args.end(), entries.begin(), entries.end());
        const std::string pkg = package(args);
        // The package must stage before the installer runs. The installer's return value becomes
        // the outcome's rc, and the session's traces are collected alongside it.
        return session([&] {
            EXPECT_EQ(stage(ses, pkg), sdk::SDK_RET_OK);
            return installer(pkg);
        });
    }
};

// Dry runs of the device configuration installer over packages: which entry
// a profile's value finds.
TEST_F(FwDryRun, DeviceConfigChoice) {
    // Cases pin how the profile's value is matched. Default, empty and the rdma name all fall to
    // device_config.dtb, and a stem matches regardless of directory and extension. The first
    // matching entry is final even when its digest is wrong.
    struct {
        const char* what;
        std::vector<std::string> pkg;
        std::string name;  // the profile's device_config value
        sdk::sdk_ret_t rc;
        std::string trace;
    } cases[] = {
        {"default, revision 2", {"list:device_config,name=fw/device_config.dtb"}, "default", sdk::SDK_RET_OK,
         "4 Device config install file fw/device_config.dtb"},
        {"empty name", {"list:device_config,name=fw/device_config.dtb"}, "", sdk::SDK_RET_OK,
         "4 Device config install file fw/device_config.dtb"},
        {"rdma name is the default",
         {"list:device_config,name=fw/device_config_rdma_1x800G.dtb", "list:device_config,name=fw/device_config.dtb"},
         "device_config_rdma_1x800G", sdk::SDK_RET_OK, "4 Device config install file fw/device_config.dtb"},
        {"revision 3 default", {"--set", "package_version=3", "list:device_config,name=fw/device_config.dtb"},
         "device_config", sdk::SDK_RET_OK, "4 Device config install file fw/device_config.dtb"},
        {"stems match", {"list:device_config,name=ostrel/device_config_x.img"}, "device_config_x.dtb",
         sdk::SDK_RET_OK, "4 Device config install file ostrel/device_config_x.img"},
        {"no such stem",
         {"list:device_config,name=fw/device_config.dtb", "list:device_config,name=fw/device_config_y.dtb"},
         "device_config_x", sdk::SDK_RET_INVALID_ARG, "1 Failed to find device_config_x profile in the package"},
        {"the first match decides",
         {"list:device_config,hash=wrong,name=a/device_config_x.dtb", "list:device_config,name=b/device_config_x.dtb"},
         "device_config_x", sdk::SDK_RET_ERR, "1 Device config dtb hash verification failed for a/device_config_x.dtb"},
        {"missing member", {"list:device_config,missing,name=fw/device_config.dtb"}, "default", sdk::SDK_RET_ERR,
         "1 Device config dtb hash verification failed for fw/device_config.dtb"},
        {"no entries", {"list:fw_cfg"}, "default", sdk::SDK_RET_INVALID_ARG,
         "1 Failed to find device_config.dtb profile in the package"},
    };
    for (const auto& c : cases) {
        install_s in;
        // The installer only fills the plan here. The partitions it lists are what the test
        // compares, not the flash.
        auto got = dry_run(c.pkg, [&](const std::string& pkg) {
            fw_plan_s plan;
            const sdk::sdk_ret_t rc = install_device_config(ses, "soc-dtb", c.name, pkg, plan);
            in.images = fw_plan_partitions(plan);
            return rc;
        });
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        EXPECT_TRUE(has(got.trace, c.trace)) << c.what << "\n" << join(got.trace);
        // On success the plan names exactly soc-dtb; on any failure it names nothing.
        EXPECT_EQ(in.images, c.rc == sdk::SDK_RET_OK ? std::vector<std::string>{"soc-dtb"} : std::vector<std::string>{})
            << c.what;
        // A dry run never traces the installed-successfully line. That line is checked in the real
        // run further down.
        EXPECT_FALSE(has(got.trace, "3 Installed device config fw/device_config.dtb successfully")) << c.what;
    }
}

// Dry runs of the catalogue installer: which entry a board id picks.
TEST_F(FwDryRun, CatalogueChoice) {
    const std::string dflt = "list:fw_cfg,name=ostrel/firmware_config_default.bin";
    const std::string board = "list:fw_cfg,name=ostrel/firmware_config_0x0000abcd.bin";
    // The level-4 trace expected whenever a non-empty board id finds no entry of its own and the
    // default is taken.
    const std::string fallback = "4 Firmware config with board id 0x0000ffff not found, install default firmware config";
    // Cases pin several rules. A board id picks the first name containing it, so B1 takes
    // fw_B10.bin. Among defaults the later one wins, except with an empty id, which takes
    // ostrel/firmware_config_default.bin. A wrong digest fails after the choice is made.
    struct {
        const char* what;
        std::vector<std::string> pkg;
        std::string board_id;
        sdk::sdk_ret_t rc;
        std::string chosen;  // "" when none
        std::vector<std::string> trace;
        std::vector<std::string> not_traced;
    } cases[] = {
        {"board entry", {dflt, board}, "0x0000abcd", sdk::SDK_RET_OK, "ostrel/firmware_config_0x0000abcd.bin", {},
         {"4 Firmware config with board id 0x0000abcd not found, install default firmware config"}},
        {"other board", {dflt, board}, "0x0000ffff", sdk::SDK_RET_OK, "ostrel/firmware_config_default.bin",
         {fallback}, {}},
        {"empty board id", {board, dflt, "list:fw_cfg,name=x/firmware_config_default_2.bin"}, "", sdk::SDK_RET_OK,
         "ostrel/firmware_config_default.bin",
         {"4 Board id is empty, fallback to default fw_cfg",
          "4 Firmware config with board id  not found, install default firmware config"},
         {}},
        {"no default, no board", {board}, "0x0000ffff", sdk::SDK_RET_ERR, "",
         {"1 Default firmware config and firmware config with board id 0x0000ffff not found"}, {}},
        {"later default wins", {dflt, "list:fw_cfg,name=x/firmware_config_default_2.bin"}, "0x0000ffff",
         sdk::SDK_RET_OK, "x/firmware_config_default_2.bin", {fallback}, {}},
        {"board id as a substring", {"list:fw_cfg,name=a/fw_B10.bin", "list:fw_cfg,name=a/fw_B1.bin"}, "B1",
         sdk::SDK_RET_OK, "a/fw_B10.bin", {}, {}},
        {"digest differs", {dflt, "list:fw_cfg,hash=wrong,name=ostrel/firmware_config_0x0000abcd.bin"}, "0x0000abcd",
         sdk::SDK_RET_ERR, "ostrel/firmware_config_0x0000abcd.bin",
         {"1 Catalogue install verification failed path ostrel/firmware_config_0x0000abcd.bin"}, {}},
    };
    for (const auto& c : cases) {
        install_s in;
        auto got = dry_run(c.pkg, [&](const std::string& pkg) {
            fw_plan_s plan;
            const sdk::sdk_ret_t rc = install_fw_cfg(ses, "soc-fwcfg", c.board_id, pkg, plan);
            in.images = fw_plan_partitions(plan);
            return rc;
        });
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        // The chosen entry is traced at level 4 whether or not its check then passes, so "digest
        // differs" still names it.
        if (!c.chosen.empty()) { EXPECT_TRUE(has(got.trace, "4 fw cfg install file " + c.chosen)) << c.what << "\n" << join(got.trace); }
        for (const auto& l : c.trace) { EXPECT_TRUE(has(got.trace, l)) << c.what << ": " << l << "\n" << join(got.trace); }
        for (const auto& l : c.not_traced) { EXPECT_FALSE(has(got.trace, l)) << c.what << ": " << l; }
        // With an empty board id the empty-id notice is traced exactly twice, and never otherwise.
        EXPECT_EQ(std::count(got.trace.begin(), got.trace.end(), "4 Board id is empty, fallback to default fw_cfg"),
                  c.board_id.empty() ? 2 : 0)
            << c.what;
        // The level-3 catalogue line belongs to real runs only; a dry run must not emit it.
        EXPECT_FALSE(has(got.trace, "3 Installing device catalog for board " + c.board_id)) << c.what;
        // One planned partition on success and none on failure, even when an entry was chosen
        // before its digest failed.
        EXPECT_EQ(in.images.size(), c.rc == sdk::SDK_RET_OK ? 1u : 0u) << c.what;
    }
}

// Real runs: the device configuration from the card's folder (as the
// configuration update writes it), the catalogue from an unpacked package.
TEST_F(FwKeep, RealRunsWriteOnlyVerifiedFiles) {
    use_card();
    const std::string pkg = package({"--algo", "sha512", "list:device_config,size=3000,name=fw/device_config.dtb",
                                     "list:fw_cfg,name=ostrel/firmware_config_default.bin",
                                     "list:fw_cfg,size=2000,name=ostrel/firmware_config_0x0000abcd.bin"});
    // The package's members are extracted under folder, which is where the stored dtb path below
    // points.
    ASSERT_EQ(extract(pkg).rc, sdk::SDK_RET_OK);
    const std::string stored = folder + "fw/device_config.dtb";
    // The first 128 characters of sha512sum's output are the hex digest of the 3000-byte file,
    // which the emulator reports after "verified 3000".
    const std::string digest = testsupport::run({"sha512sum", stored}).out.substr(0, 128);

    emu::ctl("log clear");
    install_s in;
    // Weight 20 for the one image. After a successful run the progress has advanced by that whole
    // weight.
    in.weights["soc-dtb"] = 20;
    // With an empty package path, the device configuration is read from the card's stored folder
    // and checked against the stored manifest.
    auto got = on_card([&] { return real_run(in, [&](fw_plan_s& plan) { return install_device_config(ses, "soc-dtb", "default", "", plan); }); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << join(got.trace);
    EXPECT_TRUE(has(got.trace, "3 Installed device config fw/device_config.dtb successfully")) << join(got.trace);
    EXPECT_EQ(emu::ctl("get 0 flash_11"), "verified 3000 " + digest + "\n");
    EXPECT_EQ(in.progress.load(), 20);

    // The stored file no longer matches the stored chip manifest: nothing is erased.
    write(stored, "changed");
    emu::ctl("log clear");
    got = on_card([&] { return real_run(in, [&](fw_plan_s& plan) { return install_device_config(ses, "soc-dtb", "default", "", plan); }); });
    // The stored file's digest no longer matches, so the run fails before it touches the card.
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(got.trace, "1 Device config dtb hash verification failed for fw/device_config.dtb"))
        << join(got.trace);
    // Neither a hashed erase nor a plain erase reached the card.
    EXPECT_EQ(flash_requests("0x10016"), 0u);
    EXPECT_EQ(flash_requests("0x10002"), 0u);

    // The catalogue of the card's board, from the package unpacked in the work directory.
    emu::ctl("set 0 board_id 0x0000abcd");
    // The catalogue is read from the package unpacked in the work directory, so the package is
    // extracted there and staged before the installer runs.
    ASSERT_EQ(system(("mkdir -p " + work + " && tar -xf " + pkg + " -C " + work).c_str()), 0);
    got = on_card([&] {
        EXPECT_EQ(stage(ses, pkg), sdk::SDK_RET_OK);
        return real_run(in, [&](fw_plan_s& plan) {
            // The board id comes from the session's card info, which reflects the emulator's
            // board_id set above. So the 2000-byte board entry is chosen over the default.
            return install_fw_cfg(ses, "soc-fwcfg", ses.card_info.board_id, pkg, plan);
        });
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << join(got.trace);
    EXPECT_TRUE(has(got.trace, "3 Installing device catalog for board 0x0000abcd")) << join(got.trace);
    EXPECT_TRUE(has(got.trace, "3 Installed device catalogue successfully"));
    // Only the verified prefix and the size are checked; the digest is left unchecked.
    EXPECT_EQ(emu::ctl("get 0 flash_13").substr(0, 14), "verified 2000 ");
}

// A stored device configuration is checked only with the three digest
// programs: any other algorithm named in the stored manifest fails as a
// failed digest command.
TEST_F(FwKeep, StoredDeviceConfigAlgorithms) {
    const std::string pkg = package({"list:device_config,algo=crc32,name=fw/device_config.dtb"});
    ASSERT_EQ(extract(pkg).rc, sdk::SDK_RET_OK);
    install_s in;
    auto got = session([&] {
        fw_plan_s plan;
        // An empty profile name picks the default device_config.dtb. The empty package path reads
        // it from the stored folder, whose manifest names crc32.
        const sdk::sdk_ret_t rc = install_device_config(ses, "soc-dtb", "", "", plan);
        in.images = fw_plan_partitions(plan);
        return rc;
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(got.trace, "1 Failed to get hash for fw/device_config.dtb, err 255")) << join(got.trace);
    // The failure comes before planning, so the plan stays empty.
    EXPECT_TRUE(in.images.empty());
}

}  // namespace
