// The verification of a package's images and its compatibility with the
// card's chip, board and the revoked builds.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "tests/fwupdate/fw_package_fixture.h"

namespace {

using namespace fwpkg_test;

// --- verification ---

TEST_F(FwPackage, GoodPackageVerifies) {
    for (const char* algo : {"sha256", "md5", "sha512"}) {
        SetUp();
        auto got = check(package({"--algo", algo}));
        EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << algo << "\n" << join(got.trace);
        EXPECT_TRUE(has(got.trace, "3 Package file OK")) << algo;
        EXPECT_TRUE(has(got.trace, "3 Software version 1.2.3-E-45")) << algo;
        EXPECT_TRUE(has(got.trace, "3 Verifying package file ostrel/soc_uboot_spl.img")) << algo;
        EXPECT_TRUE(has(got.trace, "3 Verifying oprom file ostrel/oprom_0.bin")) << algo;
        EXPECT_TRUE(exists(k_work + "MANIFEST") && exists(k_work + "ASIC_MANIFEST"));
    }
}

TEST_F(FwPackage, BrokenPackages) {
    struct {
        const char* what;
        std::vector<std::string> args;
        sdk::sdk_ret_t rc;
        std::vector<std::string> trace;  // lines that must be there, in this order
    } cases[] = {
        {"option ROM as a firmware object", {"fw:soc:kernel_fit", "fw:oprom:image"}, sdk::SDK_RET_INVALID_ARG,
         {"1 Unknown firmware object oprom"}},
        {"boot under soc", {"fw:soc:kernel_fit", "fw:soc:boot"}, sdk::SDK_RET_INVALID_ARG,
         {"1 Unexpected file type boot for soc"}},
        {"soc without its type", {"--type", "soc=-", "fw:soc:kernel_fit"}, sdk::SDK_RET_INVALID_ARG,
         {"1 Invalid image type soc"}},
        {"soc of another type", {"--type", "soc=suc", "fw:soc:kernel_fit"}, sdk::SDK_RET_INVALID_ARG,
         {"1 Invalid image type soc"}},
        {"image not archived", {"fw:soc:kernel_fit,missing"}, sdk::SDK_RET_ERR,
         {"1 Failed to get hash for algo sha256", "1 Verification failed for ostrel/soc_kernel_fit.img"}},
        {"image not archived, digest of empty input", {"fw:soc:kernel_fit,missing,hash=empty"}, sdk::SDK_RET_ERR,
         {"1 Failed to get hash for algo sha256", "1 Verification failed for ostrel/soc_kernel_fit.img"}},
        {"one byte flipped", {"fw:soc:kernel_fit", "fw:soc:uboot,flip"}, sdk::SDK_RET_ERR,
         {"3 FAILED\n", "1 Verification failed for ostrel/soc_uboot.img"}},
        {"upper-case image digest", {"fw:suc:boot,hash=upper"}, sdk::SDK_RET_ERR,
         {"1 Verification failed for ostrel/suc_boot.img"}},
        {"unknown image algorithm", {"fw:suc:boot,algo=sha1"}, sdk::SDK_RET_INVALID_ARG,
         {"1 Unsupported algorithm sha1 for fwobj suc fileobj boot fileobj index 0"}},
        {"only a software version", {"none"}, sdk::SDK_RET_ERR, {"1 Package verification failed, no content"}},
        {"objects in sorted order", {"fw:suc:boot,hash=wrong", "fw:gold:kernel_fit,hash=wrong"}, sdk::SDK_RET_ERR,
         {"1 Verification failed for ostrel/gold_kernel_fit.img"}},
        {"list entry flipped", {"list:bitfiles", "list:fw_cfg,flip", "list:oprom,hash=wrong"}, sdk::SDK_RET_ERR,
         {"1 Package fw_cfg verification failed for ostrel/firmware_config_default.bin", "3 FAILED\n",
          "1 Package fw_cfg verification failed, err 255"}},
        {"list entry of an unknown algorithm", {"list:oprom,algo=SHA256"}, sdk::SDK_RET_ERR,
         {"1 Failed to get hash for algo SHA256", "1 Package oprom verification failed for ostrel/oprom_0.bin",
          "1 Package oprom verification failed, err 255"}},
        {"member name with a leading -", {"list:oprom,name=-oprom.bin"}, sdk::SDK_RET_ERR,
         {"1 Failed to get hash for algo sha256", "1 Package oprom verification failed for -oprom.bin"}},
        {"absolute member name", {"list:oprom,name=/etc/passwd"}, sdk::SDK_RET_ERR,
         {"1 Package oprom verification failed for /etc/passwd"}},
        {"member name climbing out", {"fw:suc:boot,name=ostrel/../../x.bin"}, sdk::SDK_RET_ERR,
         {"1 Verification failed for ostrel/../../x.bin"}},
    };
    for (const auto& c : cases) {
        SetUp();
        auto got = check(package(c.args));
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        auto at = got.trace.begin();
        for (const auto& line : c.trace) {
            at = std::find(at, got.trace.end(), line);
            EXPECT_NE(at, got.trace.end()) << c.what << ": no \"" << line << "\" in\n" << join(got.trace);
        }
        EXPECT_FALSE(has(got.trace, "3 Package file OK")) << c.what;
    }
}

TEST_F(FwPackage, PartialObjectsAndListsVerify) {
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* note;  // a line the verification traces on the way
    } cases[] = {
        {"soc without uboot_spl", {"fw:soc:kernel_fit", "fw:soc:uboot"}, "1 Expected file type soc not found"},
        {"one option ROM", {"list:oprom"}, "3 Verifying oprom file ostrel/oprom_0.bin"},
        {"gold firmware", {"fw:gold:kernel_fit", "fw:gold:goldubootspl"}, "3 Verifying package file ostrel/gold_kernel_fit.img"},
        {"two images of one file object", {"fw:suc:kernel_fit", "fw:suc:kernel_fit", "fw:suc:boot"},
         "3 Verifying package file ostrel/suc_kernel_fit.img"},
    };
    for (const auto& c : cases) {
        SetUp();
        auto got = check(package(c.args));
        EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << c.what << "\n" << join(got.trace);
        EXPECT_TRUE(has(got.trace, c.note)) << c.what << "\n" << join(got.trace);
    }
}

TEST_F(FwPackage, RevisionThreeTablesKnowNoObject) {
    const std::string pkg = package({"--set", "package_version=3"});
    auto got = in_session([&] {
        std::string rev;
        sdk::sdk_ret_t rc = verify_package_manifests(pkg, fw_work_asic_manifest());
        if (rc == sdk::SDK_RET_OK) rc = package_revision_get(true, rev);
        fw_tables_select_by_package_rev(rev);
        return rc != sdk::SDK_RET_OK ? rc : verify_package(pkg);
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_INVALID_ARG);
    EXPECT_TRUE(has(got.trace, "1 Unknown firmware object partition_table")) << join(got.trace);
}

// Package texts are data: no program ever sees them through a shell, and a
// chip name is a name to the JSON processor, never part of its filter.
TEST_F(FwPackage, ShellTextInNamesStaysText) {
    const std::string canary_dir = "/tmp/fw_package_canary";
    ASSERT_EQ(system(("rm -rf " + canary_dir + " && mkdir -p " + canary_dir).c_str()), 0);
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof(old_cwd)));
    ASSERT_EQ(chdir(canary_dir.c_str()), 0);

    const std::string member = "img$(touch canary).bin";
    auto good = check(package({"fw:soc:kernel_fit,name=" + member, "list:oprom,name=ostrel/`touch canary`;x|y&.bin"}));
    EXPECT_EQ(good.rc, sdk::SDK_RET_OK) << join(good.trace);
    SetUp();
    auto flipped = check(package({"fw:soc:kernel_fit,flip,name=" + member}));
    EXPECT_EQ(flipped.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(flipped.trace, "1 Verification failed for " + member)) << join(flipped.trace);
    // A package for a chip of that name is whole, and no package for this card.
    SetUp();
    const std::string pkg = package({"--chip", "x'$(touch canary)'"});
    auto chip = in_session([&] {
        sdk::sdk_ret_t rc = verify_package_manifests(pkg, fw_work_asic_manifest());
        EXPECT_EQ(rc, sdk::SDK_RET_OK);
        return check_package_compatibility("0x0000abcd");
    });
    EXPECT_EQ(chip.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(chip.trace, "1 Firmware image is not compatible with this device")) << join(chip.trace);

    EXPECT_FALSE(exists(canary_dir + "/canary"));
    EXPECT_FALSE(exists("/canary"));
    ASSERT_EQ(chdir(old_cwd), 0);
}

// --- compatibility and revocation ---

TEST_F(FwPackage, VersionSplit) {
    struct {
        const char* version;
        const char* tree;
        const char* build;
    } cases[] = {
        {"1.2.3-E-45", "1.2.3-E", "45"}, {"1.2-E-45", "1.2-E", "45"},   {"1.2.3-45", "1.2.3", "45"},
        {"v10.20.30-Q-7x", "10.20.30-Q", "7"}, {"1.2", "", ""},          {"1x2y3-E-45", "1x2y3-E", "45"},
        {"1\"2.3-E-45", "1\"2.3-E", "45"},
    };
    for (const auto& c : cases) {
        std::string tree = "?", build = "?";
        fw_version_split(c.version, tree, build);
        EXPECT_EQ(tree, c.tree) << c.version;
        EXPECT_EQ(build, c.build) << c.version;
    }
}

TEST_F(FwPackage, BoardPolicies) {
    struct {
        const char* what;
        std::string compat;  // .package_compat
        std::string board;
        sdk::sdk_ret_t rc;
        std::vector<std::string> trace;  // the whole trace after "Board compat board id"
    } cases[] = {
        {"accept", R"({"board_policy": "accept"})", "0x0000abcd", sdk::SDK_RET_OK,
         {"4 Board policy accepted", "4 Firmware revoke db doesn't exist"}},
        {"accept then match", R"({"board_policy": "accept", "board_policy2": "match-boardid", "boardid": ["0x0000abcd"]})",
         "0x0000abcd", sdk::SDK_RET_OK,
         {"4 Board policy accepted", "4 Board id 0x0000abcd found in MANIFEST", "4 Firmware revoke db doesn't exist"}},
        {"accept twice", R"({"board_policy": "accept", "board_policy2": "accept"})", "0x1", sdk::SDK_RET_OK,
         {"4 Board policy accepted", "4 Board policy accepted", "4 Firmware revoke db doesn't exist"}},
        {"match, listed second", R"({"board_policy": "match-boardid", "boardid": ["0x2", "0x0000abcd"]})", "0x0000abcd",
         sdk::SDK_RET_OK, {"4 Board id 0x0000abcd found in MANIFEST", "4 Firmware revoke db doesn't exist"}},
        {"match, not listed", R"({"board_policy": "match-boardid", "boardid": ["0x2"]})", "0x0000abcd", sdk::SDK_RET_ERR,
         {"1 Board id not 0x0000abcd found in MANIFEST", "1 Package file incompatible with this board 0x0000abcd"}},
        {"match, empty list", R"({"board_policy": "match-boardid", "boardid": []})", "0x0000abcd", sdk::SDK_RET_ERR,
         {"1 Board id 0x0000abcd not found in MANIFEST", "1 Package file incompatible with this board 0x0000abcd"}},
        {"match, unknown board", R"({"board_policy": "match-boardid"})", "unknown", sdk::SDK_RET_OK,
         {"2 Board id unknown, compatibility assumed", "4 Firmware revoke db doesn't exist"}},
        {"no policy", R"({})", "0x0000abcd", sdk::SDK_RET_ERR,
         {"4 Unknown policy null", "1 Package file incompatible with this board 0x0000abcd"}},
    };
    for (const auto& c : cases) {
        SetUp();
        write(k_work + "MANIFEST", R"({"asic_compat_list": ["ostrel"], "software_version": "1.2.3-E-45", "package_compat": )" +
                                       c.compat + "}");
        auto got = in_session([&] { return check_package_compatibility(c.board); });
        EXPECT_EQ(got.rc, c.rc) << c.what;
        std::vector<std::string> want = {"4 Board compat board id " + c.board};
        want.insert(want.end(), c.trace.begin(), c.trace.end());
        EXPECT_EQ(join(got.trace), join(want)) << c.what;
    }
}

TEST_F(FwPackage, ChipGateAndChipList) {
    write(k_work + "MANIFEST", R"({"asic_compat_list": ["quenra", "ostrel"], "package_compat": {"board_policy": "accept"}})");
    auto got = in_session([] { return check_package_compatibility("0x1"); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(join(got.trace), "4 Board compat board id 0x1\n1 Firmware image is not compatible with this device\n");
    // Another chip on the card: nothing applies.
    got = in_session([] {
        g_asic_name = "quenra";
        return check_package_compatibility("0x1");
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_TRUE(got.trace.empty());
}

TEST_F(FwPackage, Revocation) {
    const std::string ranges = R"({"0x0000abcd": {"1.2.3-E": [{"min": 40, "max": 50}], "9.9.9-Z": [{"max": 5},
        {"min": "#", "max": "#"}], "2.0.0-A": [{"min": "x", "max": 9}, {"min": "100", "max": "200"}]},
        "0x0000beef": {"1.2.3-E": [{"min": "#", "max": "#"}]}, "1\"2.3-E": {}})";
    struct {
        const char* what;
        std::string version, board, db, conf;
        sdk::sdk_ret_t rc;
        std::string trace;  // the revocation's own lines
    } cases[] = {
        {"in the range", "1.2.3-E-45", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 1.2.3-E, build 45 revoked for board 0x0000abcd , build is in the range 40 - 50\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"configuration directory without its /", "1.2.3-E-45", "0x0000abcd", ranges, "/conf", sdk::SDK_RET_ERR,
         "1 Release tree 1.2.3-E, build 45 revoked for board 0x0000abcd , build is in the range 40 - 50\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"lower bound", "1.2.3-E-40", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"upper bound", "1.2.3-E-50", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"every build", "9.9.9-Z-3", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 9.9.9-Z, build 3 revoked for board 0x0000abcd\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"string bounds, bad range skipped", "2.0.0-A-150", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 2.0.0-A, build 150 revoked for board 0x0000abcd , build is in the range 100 - 200\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"tree of another board", "9.9.9-Z-3", "0x0000beef", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"no build", "1.2", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"quote in the version", "1\"2.3-E-45", "0x0000abcd",
         R"({"0x0000abcd": {"1\"2.3-E": [{"min": 40, "max": 50}]}})", "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 1\"2.3-E, build 45 revoked for board 0x0000abcd , build is in the range 40 - 50\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"filter text in the board id", "1.2.3-E-45", "\"] | 1 as $x | [\"", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"unreadable database", "1.2.3-E-45", "0x0000abcd", "{not json", "/conf/", sdk::SDK_RET_ERR,
         "1 Failed to read firmware revoke db " + k_root + "/conf/ostrel/fwcompat-revoked.json\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        write(k_work + "MANIFEST", R"({"asic_compat_list": ["ostrel"], "package_compat": {"board_policy": "accept"},
            "software_version": )" + fw_json_quote(c.version) + "}");
        write(k_root + "/conf/ostrel/fwcompat-revoked.json", c.db);
        auto got = in_session([&] { return check_package_compatibility(c.board); }, k_root + c.conf);
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        std::string level1;
        for (const auto& l : got.trace) {
            if (l[0] == '1') level1 += l + "\n";
        }
        EXPECT_EQ(level1, c.trace) << c.what;
    }

    SetUp();
    write(k_work + "MANIFEST", R"({"asic_compat_list": ["ostrel"], "package_compat": {"board_policy": "accept"}})");
    write(k_root + "/conf/ostrel/fwcompat-revoked.json", ranges);
    auto got = in_session([] { return check_package_compatibility("0x0000abcd"); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_TRUE(has(got.trace, "4 Software version not found")) << join(got.trace);
}

}  // namespace
