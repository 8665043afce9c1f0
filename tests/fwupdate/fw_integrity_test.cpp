// The integrity check of a package's manifests and their staging in the
// work directory.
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

// Each case builds a package with mkfwpkg from its arguments, runs the manifest check in a fresh
// session, and compares the status, the level-1 trace and what the work directory holds
// afterwards. In this table ASIC_MANIFEST is staged exactly in the cases that return SDK_RET_OK,
// while MANIFEST is expected in every case, failures included.
TEST_F(FwPackage, IntegrityCheck) {
    struct {
        const char* what;
        std::vector<std::string> args;
        sdk::sdk_ret_t rc;
        // Empty for some failures, such as a capitalised algorithm name or an absent chip manifest
        // name: those fail with no level-1 line.
        std::string trace;  // the check's level-1 lines
        bool asic_staged;
    } cases[] = {
        {"good", {}, sdk::SDK_RET_OK, "", true},
        {"md5 chip manifest", {"--asic-algo", "md5"}, sdk::SDK_RET_OK, "", true},
        {"sha512 chip manifest", {"--asic-algo", "sha512"}, sdk::SDK_RET_OK, "", true},
        {"upper-case digest", {"--asic-hash", "upper"}, sdk::SDK_RET_ERR,
         "1 Package corrupted, ostrel/MANIFEST hash verification failed\n", false},
        {"wrong digest", {"--asic-hash", "wrong"}, sdk::SDK_RET_ERR,
         "1 Package corrupted, ostrel/MANIFEST hash verification failed\n", false},
        {"capital algorithm", {"--asic-algo", "SHA256"}, sdk::SDK_RET_ERR, "", false},
        {"chip manifest not archived", {"--asic-missing"}, sdk::SDK_RET_ERR,
         "1 Failed to get hash for algo sha256\n1 Package corrupted, ostrel/MANIFEST hash verification failed\n", false},
        {"not archived, digest of empty input", {"--asic-missing", "--asic-hash", "empty"}, sdk::SDK_RET_ERR,
         "1 Failed to get hash for algo sha256\n1 Package corrupted, ostrel/MANIFEST hash verification failed\n", false},
        {"no chip listed", {"--unset", "asic_compat_list"}, sdk::SDK_RET_ERR,
         "1 manifest value .asic_compat_list[0] | tostring not found\n", false},
        {"chip manifest name absent", {"--set", R"(asic_manifests={"ostrel": {}})"}, sdk::SDK_RET_ERR, "", false},
        {"chip manifest named with a leading -", {"--asic-member", "-ostrel.json"}, sdk::SDK_RET_ERR,
         "1 Failed to get hash for algo sha256\n1 Package corrupted, -ostrel.json hash verification failed\n", false},
    };
    for (const auto& c : cases) {
        // gtest runs SetUp only once per test, so it is called again for each case. Wiping k_root
        // keeps a file staged by one case from satisfying the existence checks of the next.
        SetUp();
        std::vector<std::string> args = c.args;
        args.push_back("list:oprom");  // the check reads no image
        const std::string pkg = package(args);
        // fw_work_asic_manifest is called inside the lambda, after in_session has opened the
        // session on the scratch directories, so its path is computed from that session.
        auto got = in_session([&] { return verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses)); });
        EXPECT_EQ(got.rc, c.rc) << c.what;
        EXPECT_EQ(join(got.trace), c.trace) << c.what;
        EXPECT_TRUE(exists(k_work + "MANIFEST")) << c.what;
        EXPECT_EQ(exists(k_work + "ASIC_MANIFEST"), c.asic_staged) << c.what;
    }

    // The package without a MANIFEST member is checked outside the loop because it fails at
    // extraction, so the loop's expectation that MANIFEST is staged would not hold.
    SetUp();
    auto got = in_session(
        [&] { return verify_package_manifests(ses, package({"--no-manifest"}), fw_work_asic_manifest(ses)); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(join(got.trace), "1 Unable to extract MANIFEST\n");
}

// A chip manifest left in the work directory by an earlier run must not
// vouch for the next package's chip manifest.
TEST_F(FwPackage, IntegrityCheckIgnoresAStaleChipManifest) {
    const std::string pkg = package({"--asic-hash", "wrong"});
    // A planted chip manifest that the package's own MANIFEST does not match. The check must still
    // fail on the package's digest and must remove the planted file rather than rely on it.
    write(k_work + "ASIC_MANIFEST",
          R"({"asic_compat_list": ["ostrel"], "asic_manifests": {"ostrel": {"name": "ostrel/card_profile.json",
              "verify": {"algorithm": "md5", "hash": "0"}}}})");
    auto got = in_session([&] { return verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses)); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(join(got.trace), "1 Package corrupted, ostrel/MANIFEST hash verification failed\n");
    EXPECT_FALSE(exists(k_work + "ASIC_MANIFEST"));
}

// The staged files are root's, in a directory others may reach: a link
// planted under their names is not followed.
TEST_F(FwPackage, IntegrityCheckFollowsNoLink) {
    const std::string pkg = package({});
    write(k_root + "/target", "untouched");
    // MANIFEST is a link to a file outside the work directory. The check must refuse to extract
    // through it and leave the target's text as it was.
    ASSERT_EQ(symlink((k_root + "/target").c_str(), (k_work + "MANIFEST").c_str()), 0);
    auto got = in_session([&] { return verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses)); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(join(got.trace), "1 Unable to extract MANIFEST\n");
    std::ifstream in(k_root + "/target");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "untouched");
}

}  // namespace
