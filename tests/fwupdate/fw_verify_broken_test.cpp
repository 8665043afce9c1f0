// Broken packages: each fails the verification with its own status and
// trace, and nothing after the first failure is checked.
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

// Each case builds a package from the fixture's arguments and checks it. It must get the given
// status, and the listed trace lines must appear in order.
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
        // TEST_F already ran SetUp once. Running it again gives each case a fresh fixture instead
        // of the previous case's package.
        SetUp();
        auto got = check(package(c.args));
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        // The search for the first expected line starts at the beginning of the trace.
        auto at = got.trace.begin();
        for (const auto& line : c.trace) {
            // Each search starts where the previous line was found, so every expected line must
            // come after the one before it, not just appear somewhere.
            at = std::find(at, got.trace.end(), line);
            EXPECT_NE(at, got.trace.end()) << c.what << ": no \"" << line << "\" in\n" << join(got.trace);
        }
        // No broken package may reach the success line, whatever status it returned.
        EXPECT_FALSE(has(got.trace, "3 Package file OK")) << c.what;
    }
}

}  // namespace
