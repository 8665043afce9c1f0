// An update's plan checked as data, before anything is erased: each entry's
// file against what its manifest entry says, then against its partition as
// the card lists it; the first entry that fails gives the status.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_update_flow.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "sdk/include/sdk/sha512.h"
#include "tests/fwupdate/fw_profile_fixture.h"

namespace fwprof_test {
namespace {

fw_plan_s plan_of(std::vector<fw_partition_image_s> images) {
    fw_plan_s plan;
    plan.images = std::move(images);
    return plan;
}

const std::atomic<bool> k_no_timeout{false};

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
        const outcome_s got = session([&] { return fw_plan_check(ses, plan_of(c.plan)); });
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
        const outcome_s got = on_card([&] { return fw_plan_check(ses, plan_of({img})); });
        EXPECT_EQ(got.rc, c.rc) << c.bytes;
        EXPECT_EQ(got.trace, c.trace) << c.bytes;
        // A check erases and writes nothing.
        EXPECT_EQ(flash_requests("0x10016"), 0u) << c.bytes;
        EXPECT_EQ(flash_requests("0x10002"), 0u) << c.bytes;
    }
}

// A plan built ahead is the dry run: the walk's lines are written as it
// goes and kept for the run, the lines only the installation writes are
// kept only; the run writes them all in the walk's order. Lines the
// session's level leaves out are neither written nor kept.
TEST_F(FwPlan, AheadTheWalksLinesAreWrittenTwiceTheInstallationsOnce) {
    const outcome_s got = session([&] {
        fw_plan_s plan;
        ses.trace.level = TRACE_LEVEL_DEBUG;
        {
            fw_plan_walk_s walk(ses, plan);
            FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "walk %d", 1);
            fw_plan_note(plan, TRACE_LEVEL_INFO, "Installing %s, type %s", "soc", "image");
            FWUPDATE_TRACE(ses, TRACE_LEVEL_VERBOSE, "left out");
            fw_plan_note(plan, TRACE_LEVEL_VERBOSE, "left out too");
            FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "walk %s%%", "2");
        }
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "between");
        fw_progress_t progress{0};
        fw_stage_s stage;
        return fw_plan_run(ses, plan, {}, k_no_timeout, progress, stage);
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_EQ(got.trace, (std::vector<std::string>{"3 walk 1", "4 walk 2%", "3 between", "3 walk 1",
                                                   "3 Installing soc, type image", "4 walk 2%"}));
}

// A plan built just before it runs writes each line once: at once up to
// its first image, after that when it runs, in their places among the
// images and pauses. Nothing is checked against a package.
TEST_F(FwPlan, JustInTimeEachLineOnceInItsPlace) {
    std::vector<fw_plan_step_s> steps;
    const outcome_s got = session([&] {
        fw_plan_s plan;
        plan.ahead = false;
        sdk::sdk_ret_t rc;
        {
            fw_plan_walk_s walk(ses, plan);
            FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "before");
            fw_plan_note(plan, TRACE_LEVEL_INFO, "note before");
            rc = fw_plan_image(ses, plan, {"soc-dtb", "", "", "stored.dtb", "sha512", "00", 3});
            fw_plan_pause(plan);
            FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "after");
            fw_plan_note(plan, TRACE_LEVEL_INFO, "note after");
        }
        steps = plan.steps;
        return rc;
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_EQ(got.trace, (std::vector<std::string>{"3 before", "3 note before"}));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, fw_plan_step_s::image);
    EXPECT_EQ(steps[1].kind, fw_plan_step_s::pause);
    EXPECT_EQ(steps[2].text, "after");
    EXPECT_EQ(steps[3].text, "note after");
}

// Ahead, an image the package does not hold is refused with nothing added.
TEST_F(FwPlan, AheadAnImageOutsideThePackageIsRefused) {
    const std::string pkg = package({"--algo", "sha512", "list:oprom"});
    fw_plan_s plan;
    const outcome_s got = session([&] {
        return fw_plan_image(ses, plan, {"oprom", pkg, "", "ostrel/none.bin", "sha512", "00", 3});
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ENTRY_NOT_FOUND);
    EXPECT_EQ(got.trace, std::vector<std::string>{"1 Failed to find ostrel/none.bin in the package " + pkg});
    EXPECT_TRUE(plan.images.empty());
    EXPECT_TRUE(plan.steps.empty());
}

// What the install sequencer writes for a failed image of each installer,
// and whether the list goes on.
TEST_F(FwPlan, AFailedImageSpeaksForItsInstaller) {
    struct {
        fw_install_from_e from;
        sdk::sdk_ret_t rc;
        bool goes_on;
        std::vector<std::string> trace;
    } cases[] = {
        {fw_install_from_e::image, sdk::SDK_RET_ERR, false, {}},
        {fw_install_from_e::device_config, sdk::SDK_RET_ERR, false, {"1 Installing device config failed, err 255"}},
        {fw_install_from_e::device_config, sdk::SDK_RET_NOOP, false, {"1 Installing device config failed, err 11"}},
        {fw_install_from_e::catalogue, sdk::SDK_RET_FILE_OPEN_ERR, false,
         {"1 Installing device catalog firmware failed, err 51"}},
        {fw_install_from_e::bitfile, sdk::SDK_RET_ERR, false, {"1 Installing bitfile images failed"}},
        {fw_install_from_e::bitfile, sdk::SDK_RET_NOOP, true, {}},
    };
    for (const auto& c : cases) {
        bool goes_on = !c.goes_on;
        const outcome_s got = session([&] {
            goes_on = fw_install_step_failed(ses, c.from, c.rc);
            return sdk::SDK_RET_OK;
        });
        EXPECT_EQ(goes_on, c.goes_on) << static_cast<int>(c.from) << " " << c.rc;
        EXPECT_EQ(got.trace, c.trace) << static_cast<int>(c.from) << " " << c.rc;
    }
}

}  // namespace
}  // namespace fwprof_test
