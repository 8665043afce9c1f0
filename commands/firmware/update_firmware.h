// tarvok update firmware: installs a firmware package (or a single image) on
// every selected card, one worker per card, while a live table shows each
// card's stage and percentage; the hidden child cpld programs the cards'
// CPLD the same way. With FWUPDATE_LEGACY in the environment the workers run
// the maker's host firmware tool (kelvast) in place of the firmware engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_fw_update.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/fw_update_progress.h"
#include "cli/cobalt.h"

class UpdateFirmwareCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;
    bool boot0;  // no flag on this chip's builds; stays false
    bool quiet;
    bool force;
    bool reset;
    bool gold_fw;
    std::shared_ptr<FILE> log_fp;  // the --log-file stream while a run has it open
    std::string image;
    bool sarnoc;
    bool bootloader1;  // no flag on this chip's builds; stays false
    std::string log_file;

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "Update firmware"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One card's firmware or CPLD update, shared by the command's table and the
// card's worker (shared-owned through the runner). The engine publishes the
// stage and percentage in rsp, the table sets the request's time-out mark;
// the rest the report reads once the worker has ended.
struct card_fw_update_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;  // 0, -1, the lock's result, or the host tool's exit status
    std::string error;   // card-prefixed
    jvx_card_firmware_upd_req_s req;
    jvx_card_firmware_upd_rsp_s rsp;
    std::shared_ptr<FILE> log_fp;  // --log-file, shared by the workers
    std::string result;            // in place of "Successful" (a CPLD already at the latest version)
    std::string output;            // the host tool's output, or the engine's transcript
    std::atomic<bool> interrupted{false};  // a termination signal came while the card was updated
};

// What the progress table and the report see of a card's update.
extern const fw_update_view_s<card_fw_update_ctxt_s> k_fw_update_view;

// The workers: the card's update through the firmware engine, or through the
// host tool when FWUPDATE_LEGACY is present; the outcome in the context.
void update_firmware_cb(card_fw_update_ctxt_s& ctxt);
void update_cpld_cb(card_fw_update_ctxt_s& ctxt);

// A termination signal while the card's flash is written: the engine
// finishes the partition under way and begins no other (the card aborts the
// update it had started, its next boot image stays the one it had, the image
// under way on a host tool finishes), and no further pass starts.
void fw_update_interrupt(card_fw_update_ctxt_s& ctxt);
extern const char k_fw_update_interrupted_text[];

// The host tool's run for one card: its output, piece by piece, into the
// context's output and the log. The tool's exit code, its raw wait status
// when a signal ended it, or RUN_NOT_STARTED / RUN_STOPPED (base/sys_util.h).
int32_t fw_host_tool_run(card_fw_update_ctxt_s& ctxt, const std::vector<std::string>& argv);
