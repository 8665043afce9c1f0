// tarvok update card profile: activates a named card profile (device
// configuration and port breakout modes) on each card, from a firmware bundle
// or from the firmware the card runs, while a progress table shows each
// card's stage.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_profile.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class UpdateCardProfileCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool quiet;
    std::string image;
    std::string profile;
    std::string log_file;

    static constexpr Cobalt::CommandInfo info{.use = "profile", .description = "update card profile"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One card's update, shared by the command's display and the card's worker
// (shared-owned through the runner: neither outlives what it reads). The API
// publishes the stage in the response; elapsed and done change under lock,
// which the display takes too; the display sets the request's time-out
// mark. Everything else the display reads only after the worker has ended.
struct card_profile_update_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;   // 0, -3 (warm reboot needed), -4 (reboot needed), -1 or the lock's result
    std::string error;    // card-prefixed
    jvx_card_profile_upd_req_s request;
    jvx_card_profile_upd_rsp_s response;
    std::string message;  // in place of "Successful"
    std::string log;      // the update's log text
    std::mutex lock;
    std::string elapsed;  // under lock: "mm:ss.mmm" once the update has run
    bool done = false;    // under lock: the worker has finished
    // Set by the runner on a termination signal, with the engine's stop mark
    // (request.timed_out): an update not yet begun is not begun, one under
    // way has the card abort it.
    std::atomic<bool> interrupted{false};
};

// Runs the update of one card under its lock file and leaves the outcome in
// the context.
void handle_card_profile_update_cb(card_profile_update_ctxt_s& ctxt);
