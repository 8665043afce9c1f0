// tarvok update card profile: activates a named card profile (device
// configuration and port breakout modes) on each card, from a firmware bundle
// or from the firmware the card runs, while a progress table shows each
// card's stage.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_profile.h"
#include "cli/cobalt.h"

class UpdateCardProfileCommand {
public:
    Cobalt::Talkback talkback;
    bool quiet;
    std::string image;
    std::string profile;
    std::string card;
    std::string bdf;
    std::string log_file;
    std::vector<jvx_card_handle_s> handles;

    static constexpr Cobalt::CommandInfo info{.use = "profile", .description = "update card profile"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One card's update, shared by the command's display thread and the card's
// worker (shared-owned: neither outlives what it reads). The API publishes
// the stage in the response; elapsed and done change under lock, which the
// display takes too. Everything else the display reads only after the
// worker's thread has ended.
struct card_profile_update_ctxt_s {
    jvx_card_handle_s handle;
    jvx_card_profile_upd_req_s request;
    jvx_card_profile_upd_rsp_s response;
    FILE* log_file = nullptr;
    int32_t status = 0;   // 0, -3 (warm reboot needed), -4 (reboot needed), -1 or the lock's result
    std::string error;    // card-prefixed
    std::string message;  // in place of "Successful"
    std::string log;      // the update's log text
    std::mutex lock;
    std::string elapsed;  // under lock: "mm:ss.mmm" once the update has run
    bool done = false;    // under lock: the worker has finished
    std::atomic<bool> exited{false};  // the worker's thread has returned from it
};

// Runs the update of one card under its lock file and leaves the outcome in
// the context.
void handle_card_profile_update_cb(card_profile_update_ctxt_s& ctxt);
