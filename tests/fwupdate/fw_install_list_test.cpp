// The install list, the image weights and the package files a card keeps
// after an installation.
#include <dirent.h>

#include <cstdlib>

#include "tests/fwupdate/fw_profile_fixture.h"

namespace {

using namespace fwprof_test;

// Returns the sorted names in dir, skipping every name that starts with a dot (so ".", ".." and
// hidden files). A directory that cannot be opened gives an empty list rather than a failure, so a
// missing folder compares equal to an empty one.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') out.emplace_back(e->d_name);
        }
        closedir(d);
    }
    // readdir gives no particular order, so sorting lets the tests compare whole vectors.
    std::sort(out.begin(), out.end());
    return out;
}

// A package's member, as tar gives it.
std::string member_of(const std::string& pkg, const std::string& member) {
    // The member is streamed to stdout with -O, so tests can compare the card's kept files byte
    // for byte with the package's own copy. The exit status of tar is not checked here.
    return testsupport::run({"tar", "-xOf", pkg, member}).out;
}

// Each case stages a package built from its extra mkfwpkg arguments, sets or clears the two
// environment switches, and runs check_install_list. That call may rewrite the list in place. The
// test then checks the return code, one trace line, the resulting list and the global skip flag.
TEST_F(FwProfile, InstallList) {
    // Per the cases, "all" expands to full when VELNOR_SUC_UPDATE is unset or reads as a nonzero
    // number ("1", " -2x"). When it reads as zero ("0", "yes"), "all" expands to no_suc, which
    // lacks uboot_tpl, cpld and suc.
    const std::vector<std::string> full = {"soc", "uboot_tpl", "dtb", "fw_cfg", "cpld", "suc", "oprom"};
    const std::vector<std::string> no_suc = {"soc", "dtb", "fw_cfg", "oprom"};
    struct {
        const char* what;
        std::vector<std::string> pkg;
        const char* suc;       // VELNOR_SUC_UPDATE, null: unset
        const char* uboottpl;  // VELNOR_UBOOT_TPL_UPDATE, null: unset
        std::vector<std::string> list;
        sdk::sdk_ret_t rc;
        std::string trace;
        std::vector<std::string> after;
        // Expected value of g_uboottpl_skip_version_check after the call. Only the case with
        // uboot_tpl "0" and the list "all" expects it raised; "goldfw" with the same setting
        // leaves it false and the list unexpanded.
        bool skip_flag;
    } cases[] = {
        {"all", {}, nullptr, nullptr, {"all"}, sdk::SDK_RET_OK, "", full, false},
        {"all, suc 1", {}, "1", nullptr, {"all"}, sdk::SDK_RET_OK, "", full, false},
        {"all, suc 0", {}, "0", nullptr, {"all"}, sdk::SDK_RET_OK, "", no_suc, false},
        {"all, suc yes", {}, "yes", nullptr, {"all"}, sdk::SDK_RET_OK, "", no_suc, false},
        {"all, suc ' -2x'", {}, " -2x", nullptr, {"all"}, sdk::SDK_RET_OK, "", full, false},
        {"all, uboot_tpl 0", {}, "yes", "0", {"all"}, sdk::SDK_RET_OK, "", no_suc, true},
        {"goldfw, uboot_tpl 0", {}, nullptr, "0", {"goldfw"}, sdk::SDK_RET_OK, "", {"goldfw"}, false},
        {"all after goldfw", {}, nullptr, nullptr, {"goldfw", "all"}, sdk::SDK_RET_OK, "", full, false},
        {"unknown name", {}, nullptr, nullptr, {"soc"}, sdk::SDK_RET_INVALID_ARG, "1 Unknown firmware name soc",
         {"soc"}, false},
        {"version 3", {"--set", "package_version=3"}, nullptr, nullptr, {"all"}, sdk::SDK_RET_ERR,
         "1 Secure upgrade is not supported for ostrel yet", {"all"}, false},
        {"version 4", {"--set", "package_version=4"}, nullptr, nullptr, {"all"}, sdk::SDK_RET_INVALID_ARG,
         "1 Unknown package version 4", {"all"}, false},
        {"version 2.0", {"--set", "package_version=\"2.0\""}, nullptr, nullptr, {"all"}, sdk::SDK_RET_INVALID_ARG,
         "1 Unknown package version 2.0", {"all"}, false},
        {"no version", {"--unset", "package_version"}, nullptr, nullptr, {"all"}, sdk::SDK_RET_ERR,
         "1 Failed to get package version, err 255", {"all"}, false},
    };
    for (const auto& c : cases) {
        // SetUp runs again for every case so each starts from the fixture's fresh state; gtest ran
        // it only once, before the test body.
        SetUp();
        const std::string pkg = package(c.pkg);
        // The environment is process-wide, so every case must set or clear the variable itself. A
        // null field means absent, which differs from an empty value.
        c.suc ? setenv("VELNOR_SUC_UPDATE", c.suc, 1) : unsetenv("VELNOR_SUC_UPDATE");
        c.uboottpl ? setenv("VELNOR_UBOOT_TPL_UPDATE", c.uboottpl, 1) : unsetenv("VELNOR_UBOOT_TPL_UPDATE");
        // The flag is global, so it is cleared per case; otherwise a flag raised by an earlier
        // case could satisfy a later case's expectation.
        g_uboottpl_skip_version_check = false;
        // A mutable copy is needed because check_install_list rewrites the list it is given, and c
        // is const.
        std::vector<std::string> list = c.list;
        auto got = session([&] {
            // Staging must succeed even for the version cases. Their errors come from
            // check_install_list, not from stage.
            EXPECT_EQ(stage(ses, pkg), sdk::SDK_RET_OK);
            return check_install_list(ses, list);
        });
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        // An empty expected trace means no trace line is checked for that case.
        if (!c.trace.empty()) { EXPECT_TRUE(has(got.trace, c.trace)) << c.what << "\n" << join(got.trace); }
        // In every error case the list is expected back exactly as given, e.g. {"soc"} stays
        // {"soc"}.
        EXPECT_EQ(list, c.after) << c.what;
        EXPECT_EQ(g_uboottpl_skip_version_check.load(), c.skip_flag) << c.what;
    }
    // The variables and the flag are cleared after the loop so later tests in the same process do
    // not inherit the last case's settings.
    unsetenv("VELNOR_SUC_UPDATE");
    unsetenv("VELNOR_UBOOT_TPL_UPDATE");
    g_uboottpl_skip_version_check = false;
}

// Per the cases, allocate_image_weight sets progress to 5 whatever it held. It then splits 85
// among the listed images, e.g. soc-uboot 15 + soc-zephyr 70 = 85. A single image takes all 85,
// whether it is known or not.
TEST(FwWeights, SharesAddUpToEightyFive) {
    struct {
        std::vector<std::string> images;
        std::vector<uint32_t> shares;
    } cases[] = {
        {{"oprom"}, {85}},
        {{"no-such-image"}, {85}},
        {{"soc-uboot", "soc-zephyr"}, {15, 70}},
        {{"suc-boot", "suc-app", "soc-zephyr"}, {8, 38, 39}},
        {{"soc-partition-table", "soc-ubootspl", "soc-uboot", "soc-zephyr", "soc-dtb", "suc-boot", "suc-app", "oprom"},
         {5, 5, 5, 25, 5, 5, 25, 10}},
        // Without a base weight an image counts 20, like soc-uboot.
        {{"xcvr-eeprom", "soc-zephyr"}, {15, 70}},
    };
    const fw_session_s ses;
    for (const auto& c : cases) {
        // Starting at 77 shows the call overwrites progress with 5 rather than adding to it.
        fw_progress_t progress{77};
        // The pre-existing entry shows the call writes only the listed images' weights and leaves
        // other keys as they were.
        fw_weights_t weights{{"unrelated", 3}};
        allocate_image_weight(ses, c.images, progress, weights);
        EXPECT_EQ(progress.load(), 5);
        for (size_t i = 0; i < c.images.size(); i++) { EXPECT_EQ(weights[c.images[i]], c.shares[i]) << c.images[i]; }
        EXPECT_EQ(weights["unrelated"], 3u);
    }
}

// The image count is a byte: 256 images count as none, 257 as one.
TEST(FwWeights, CountWrapsAtByte) {
    std::vector<std::string> images;
    for (int i = 0; i < 256; i++) images.push_back("img" + std::to_string(i));
    fw_progress_t progress{77};
    fw_weights_t weights;
    const fw_session_s ses;
    // With 256 images the count wraps to zero: progress is still set to 5, but no weight is
    // written.
    allocate_image_weight(ses, images, progress, weights);
    EXPECT_EQ(progress.load(), 5);
    EXPECT_TRUE(weights.empty());
    images.push_back("img256");
    // The weights map is reused from the first call, which left it empty. With 257 images the
    // count reads as one, so only img0 is written, with the whole 85.
    allocate_image_weight(ses, images, progress, weights);
    EXPECT_EQ(weights, (fw_weights_t{{"img0", 85}}));
}

// plant_previous fills the folder with an older installation's files. Extracting a package with
// two device configurations and fw_cfg must then replace the manifest, the profile, the
// configurations and the boot image with the package's members.
TEST_F(FwKeep, ExtractionReplacesThePreviousPackagesFiles) {
    const std::string pkg = package({"--algo", "sha512", "list:device_config,name=ostrel/device_config.dtb",
                                     "list:device_config,name=fw/device_config_y.dtb", "list:fw_cfg"});
    plant_previous();
    auto got = extract(pkg);
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << join(got.trace);
    // The package's ostrel/MANIFEST is kept under the name ASIC_MANIFEST.
    EXPECT_EQ(slurp(folder + "ASIC_MANIFEST"), member_of(pkg, "ostrel/MANIFEST"));
    EXPECT_EQ(slurp(folder + "card_profile.json"), member_of(pkg, "ostrel/card_profile.json"));
    EXPECT_EQ(slurp(folder + "ostrel/device_config.dtb"), member_of(pkg, "ostrel/device_config.dtb"));
    EXPECT_EQ(slurp(folder + "fw/device_config_y.dtb"), member_of(pkg, "fw/device_config_y.dtb"));
    EXPECT_EQ(slurp(folder + "ostrel/zephyr_boot.bin"), member_of(pkg, "ostrel/zephyr_boot.bin"));
    // The old device configuration and boot image went; the other variant's
    // boot image and card.conf stay.
    EXPECT_EQ(names_in(folder + "ostrel"),
              (std::vector<std::string>{"device_config.dtb", "fip_old.bin", "zephyr_boot.bin"}));
    // card.conf does not come from the package, so it keeps the planted content.
    EXPECT_EQ(slurp(folder + "card.conf"), "{\"card-profile\": \"A\"}");
    // Only the bdf folder and ostrel may remain in k_conf, which shows that extraction removed its
    // scratch folder.
    EXPECT_EQ(names_in(k_conf), (std::vector<std::string>{bdf, "ostrel"}));  // no scratch folder left

    // The other variant, from a package without a card profile file: the
    // stored one goes too.
    const std::string bare = package({"list:device_config,name=ostrel/device_config.dtb", "--no-profile"}, "bare.tar");
    // After this extraction fip.bin takes fip_old.bin's place, and zephyr_boot.bin from the first
    // extraction stays.
    got = extract(bare, true);
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << join(got.trace);
    EXPECT_EQ(names_in(folder + "ostrel"), (std::vector<std::string>{"device_config.dtb", "fip.bin", "zephyr_boot.bin"}));
    EXPECT_FALSE(exists(folder + "card_profile.json"));
}

// Each case builds a package lacking one piece. extract must fail with SDK_RET_ERR and leave all
// the planted files, the stored manifest and profile, and k_conf's entries as they were.
TEST_F(FwKeep, FailedExtractionKeepsThePreviousPackagesFiles) {
    struct {
        const char* what;
        std::vector<std::string> pkg;
        std::string trace;
    } cases[] = {
        {"no device configuration", {"list:fw_cfg"}, "1 Failed to extract device config DTBs, err 255"},
        {"no boot images", {"list:device_config,name=ostrel/device_config.dtb", "--no-boot"},
         "1 Failed to extract zephyr/fip images, err 255"},
        {"no chip manifest", {"list:device_config,name=ostrel/device_config.dtb", "--asic-missing"},
         "1 Failed to extract manifest file from firmware package @, err 255"},
    };
    for (const auto& c : cases) {
        SetUp();
        const std::string pkg = package(c.pkg);
        plant_previous();
        auto got = extract(pkg);
        EXPECT_EQ(got.rc, sdk::SDK_RET_ERR) << c.what;
        std::string line = c.trace;
        // The manifest case's expected line holds the package path, which exists only once
        // package() has run, so the path is spliced in at '@'.
        if (size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, pkg);
        EXPECT_TRUE(has(got.trace, line)) << c.what << "\n" << join(got.trace);
        EXPECT_EQ(names_in(folder + "ostrel"),
                  (std::vector<std::string>{"device_config_old.dtb", "fip_old.bin", "zephyr_old.bin"}))
            << c.what;
        EXPECT_EQ(slurp(folder + "ASIC_MANIFEST"), "previous") << c.what;
        EXPECT_EQ(slurp(folder + "card_profile.json"), "previous") << c.what;
        EXPECT_EQ(names_in(k_conf), (std::vector<std::string>{bdf, "ostrel"})) << c.what;
    }
}

}  // namespace
