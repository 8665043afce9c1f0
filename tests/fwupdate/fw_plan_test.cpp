// An update's plan checked as data, before anything is erased: each entry's
// file against what its manifest entry says, then against its partition as
// the card lists it; the first entry that fails gives the status.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "sdk/include/sdk/sha512.h"
#include "tests/fwupdate/fw_profile_fixture.h"

namespace fwprof_test {
namespace {

std::string sha512_of(const std::string& bytes) {
    sdk::sha512_s h;
    h.update(bytes.data(), bytes.size());
    return h.hex();
}

class FwPlan : public FwProfile {
  protected:
    // bytes as the unpacked image name, and the plan entry its manifest gives.
    fw_partition_image_s entry(const std::string& name, const std::string& bytes, const std::string& partition) {
        EXPECT_EQ(fw_mkdir_p(work), 0);
        std::ofstream(work + name, std::ios::binary) << bytes;
        return {partition, k_root + "/p.tar", "", name, "sha512", sha512_of(bytes), static_cast<uint32_t>(bytes.size())};
    }

    // Where the check looks for an entry's file.
    std::string path_of(const std::string& name) const { return work + "/" + name; }
};

// No card is asked: a partition the card's table does not name is not
// measured.
TEST_F(FwPlan, FileDefectsWithoutACard) {
    const fw_partition_image_s good = entry("good.bin", "image bytes", "no-such-partition");
    fw_partition_image_s missing = good;
    missing.image = "missing.bin";
    fw_partition_image_s directory = good;
    directory.image = "dir.bin";
    ASSERT_EQ(mkdir((work + "dir.bin").c_str(), 0755), 0);
    fw_partition_image_s longer = good;
    longer.size += 1;
    fw_partition_image_s other = good;
    other.hash = sha512_of("other bytes");
    const std::string mismatch = " does not match its manifest (size ";

    struct {
        const char* what;
        std::vector<fw_partition_image_s> plan;
        sdk::sdk_ret_t rc;
        std::vector<std::string> trace;
    } cases[] = {
        {"nothing planned", {}, sdk::SDK_RET_OK, {}},
        {"every file as described", {good, good}, sdk::SDK_RET_OK, {}},
        {"a file missing", {good, missing}, sdk::SDK_RET_FILE_OPEN_ERR,
         {"1 Image " + path_of("missing.bin") + " cannot be read"}},
        {"a directory for a file", {directory}, sdk::SDK_RET_FILE_OPEN_ERR,
         {"1 Image " + path_of("dir.bin") + " cannot be read"}},
        {"a size that differs", {longer}, sdk::SDK_RET_ERR,
         {"1 Image " + path_of("good.bin") + mismatch + "12, sha512 " + good.hash + ")"}},
        {"a digest that differs", {other}, sdk::SDK_RET_ERR,
         {"1 Image " + path_of("good.bin") + mismatch + "11, sha512 " + other.hash + ")"}},
        {"the first defect wins", {other, missing}, sdk::SDK_RET_ERR,
         {"1 Image " + path_of("good.bin") + mismatch + "11, sha512 " + other.hash + ")"}},
    };
    for (const auto& c : cases) {
        const outcome_s got = session([&] { return fw_plan_check(ses, fw_plan_s{c.plan}); });
        EXPECT_EQ(got.rc, c.rc) << c.what;
        EXPECT_EQ(got.trace, c.trace) << c.what;
    }
}

// The card lists soc-fwcfg with 2097152 bytes: an image of that size fits,
// one byte more is refused before anything is erased.
TEST_F(FwPlan, PartitionRoomAsTheCardListsIt) {
    use_card();
    struct {
        size_t bytes;
        sdk::sdk_ret_t rc;
        std::vector<std::string> trace;
    } cases[] = {
        {2097152, sdk::SDK_RET_OK, {}},
        {2097153, sdk::SDK_RET_ERR,
         {"1 Image fwcfg.bin of 2097153 bytes does not fit partition soc-fwcfg of 2097152 bytes"}},
    };
    for (const auto& c : cases) {
        const fw_partition_image_s img = entry("fwcfg.bin", std::string(c.bytes, 'c'), "soc-fwcfg");
        emu::ctl("log clear");
        const outcome_s got = on_card([&] { return fw_plan_check(ses, fw_plan_s{{img}}); });
        EXPECT_EQ(got.rc, c.rc) << c.bytes;
        EXPECT_EQ(got.trace, c.trace) << c.bytes;
        // A check erases and writes nothing.
        EXPECT_EQ(flash_requests("0x10016"), 0u) << c.bytes;
        EXPECT_EQ(flash_requests("0x10002"), 0u) << c.bytes;
    }
}

}  // namespace
}  // namespace fwprof_test
