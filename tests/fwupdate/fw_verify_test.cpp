// The verification of a package's images against its chip manifest.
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

// The full default package must verify with each of the three digest algorithms and leave both
// manifests in the work directory.
TEST_F(FwPackage, GoodPackageVerifies) {
    for (const char* algo : {"sha256", "md5", "sha512"}) {
        // The test body already ran SetUp once, so this gives each algorithm a fresh fixture.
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

// Packages missing some files, or holding only one list, still verify. In the first case the check
// still passes while it traces an error-level line for the file type that is absent.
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
    // Each case rebuilds the fixture, then needs an OK status together with its traced note.
    for (const auto& c : cases) {
        SetUp();
        auto got = check(package(c.args));
        EXPECT_EQ(got.rc, sdk::SDK_RET_OK) << c.what << "\n" << join(got.trace);
        EXPECT_TRUE(has(got.trace, c.note)) << c.what << "\n" << join(got.trace);
    }
}

// Package version 3 selects the rev3 tables, which are empty. The first firmware object met is
// therefore unknown, and the result is INVALID_ARG.
TEST_F(FwPackage, RevisionThreeTablesKnowNoObject) {
    const std::string pkg = package({"--set", "package_version=3"});
    auto got = in_session([&] {
        std::string rev;
        // The order matters. The manifests are checked first, then the revision is read from them,
        // then the tables are selected, and only then is the package verified. A failure at an
        // earlier step is returned as it is.
        sdk::sdk_ret_t rc = verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses));
        if (rc == sdk::SDK_RET_OK) rc = package_revision_get(ses, true, rev);
        // This runs even after a failure, with rev left empty. Text the tables do not recognise
        // leaves them as they were, so a fresh session stays empty.
        fw_tables_select_by_package_rev(ses.tables, rev);
        return rc != sdk::SDK_RET_OK ? rc : verify_package(ses, pkg);
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_INVALID_ARG);
    EXPECT_TRUE(has(got.trace, "1 Unknown firmware object partition_table")) << join(got.trace);
}

// Package texts are data: no program ever sees them through a shell, and a
// chip name is a name to the JSON processor, never part of its filter.
TEST_F(FwPackage, ShellTextInNamesStaysText) {
    // The canary directory also becomes the working directory, so a relative "touch canary" run by
    // a shell would leave its file here.
    const std::string canary_dir = "/tmp/fw_package_canary";
    ASSERT_EQ(system(("rm -rf " + canary_dir + " && mkdir -p " + canary_dir).c_str()), 0);
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof(old_cwd)));
    ASSERT_EQ(chdir(canary_dir.c_str()), 0);

    // A member name containing command substitution must be used verbatim as a file name.
    const std::string member = "img$(touch canary).bin";
    auto good = check(package({"fw:soc:kernel_fit,name=" + member, "list:oprom,name=ostrel/`touch canary`;x|y&.bin"}));
    EXPECT_EQ(good.rc, sdk::SDK_RET_OK) << join(good.trace);
    SetUp();
    // A flipped copy under the same name shows that the failure trace reports the name as it is.
    auto flipped = check(package({"fw:soc:kernel_fit,flip,name=" + member}));
    EXPECT_EQ(flipped.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(flipped.trace, "1 Verification failed for " + member)) << join(flipped.trace);
    // A package for a chip of that name is whole, and no package for this card.
    SetUp();
    // A chip name containing quotes and substitution must reach the JSON processor only as a name.
    const std::string pkg = package({"--chip", "x'$(touch canary)'"});
    auto chip = in_session([&] {
        sdk::sdk_ret_t rc = verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses));
        EXPECT_EQ(rc, sdk::SDK_RET_OK);
        // The manifests are whole, yet no chip of that name matches this card, so the
        // compatibility check fails.
        return check_package_compatibility(ses, "0x0000abcd");
    });
    EXPECT_EQ(chip.rc, sdk::SDK_RET_ERR);
    EXPECT_TRUE(has(chip.trace, "1 Firmware image is not compatible with this device")) << join(chip.trace);

    // After every step, neither the working directory nor the root may hold a canary.
    EXPECT_FALSE(exists(canary_dir + "/canary"));
    EXPECT_FALSE(exists("/canary"));
    // Restores the old working directory so later tests start where they expect.
    ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace
