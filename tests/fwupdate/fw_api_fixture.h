// What the firmware API tests share: engine calls in a worker thread of their
// own, card 0's handle and prefix, its firmware-update log, and the devlink
// stand-in's record of its calls.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_fw_bridge.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_devlink.h"
#include "nic_ipc/card_channel.h"
#include "tests/api/api_test_util.h"
#include "tests/fwupdate/fw_card_fixture.h"
#include "tests/support/emu_ctl.h"

namespace fwapitest {

// Runs fn on a new thread and joins it, so a fatal gtest assertion inside fn returns only from fn;
// the caller always resumes once fn has ended.
template <class Fn>
inline void in_worker(Fn fn) {
    std::thread(fn).join();
}

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FwApi : public testing::Test {
  protected:
    // Each test starts from a reset emulator, and card 0's debug log is deleted so a test reads
    // only what it produced. A fatal failure on no cards stops the test before its body runs.
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        handle = {apitest::card_uuid(cards[0].serial), cards[0].bdf};
        prefix = "NIC " + handle.uuid + " (" + handle.bdf + ") : ";
        log_path = jvx_debug_log_file(handle.bdf);
        unlink(log_path.c_str());
        g_ignore_ipc_err = false;
    }
    // Clears the flag here too, so a test that sets it cannot carry it into the next one.
    void TearDown() override { g_ignore_ipc_err = false; }
    // The flash service's requests of card 0 other than the session's
    // CARD_INFO_GET.
    std::vector<std::string> flash_requests() {
        std::vector<std::string> out;
        for (const auto& l : lines_of(emu::ctl("log 0"))) {
            // The surrounding spaces match whole fields, so an endpoint such as ep=120 is not
            // taken.
            if (l.find(" ep=12 ") != std::string::npos && l.find(" op=0x10008 ") == std::string::npos) out.push_back(l);
        }
        return out;
    }

    std::vector<emu::card_info> cards;
    jvx_card_handle_s handle;
    std::string prefix, log_path;
};

class FwDevlinkCard : public FwApi {
  protected:
    void SetUp() override {
        FwApi::SetUp();
        devlink_log = std::string(getenv("CARDEMU_RUN")) + "/devlink.log";
        unlink(devlink_log.c_str());
        ASSERT_EQ(system("rm -rf /tmp/fwapi_dl && mkdir -p /tmp/fwapi_dl/work"), 0);
    }
    // devlink_firmware_update in a session for card 0; "core" empty: a card
    // without its core-driver function.
    sdk::sdk_ret_t update(const std::string& image, std::vector<std::string> components, bool core = true) {
        sdk::sdk_ret_t ret = sdk::SDK_RET_ERR;
        // If fwupdate_init fails, the ASSERT returns from the lambda only, and update() returns
        // SDK_RET_ERR.
        in_worker([&] {
            jvx_fwupdate_trace_cb_ctxt_s t;
            fwupdate_init_params_s params;
            jvx_fill_fwupdate_init_params(&handle, &t, params);
            if (!core) params.kvd_core_bdf.clear();
            fw_session_s ses;
            ASSERT_EQ(fwupdate_init(params, ses), sdk::SDK_RET_OK);
            firmware_update_req_s req;
            req.image_path = image;
            req.component_list = std::move(components);
            ret = devlink_firmware_update(ses, &req, &progress, stage);
            trace = t.trace;
        });
        return ret;
    }
    std::vector<std::string> flashes() {
        std::vector<std::string> out;
        for (const auto& l : lines_of(slurp(devlink_log))) {
            if (l.rfind("devlink dev flash ", 0) == 0) out.push_back(l);
        }
        return out;
    }

    std::string devlink_log, trace;
    // Members, so a test can check the final progress and stage after update() returns.
    fw_progress_t progress{0};
    fw_stage_s stage;
};

}  // namespace fwapitest
