// Probe verbs of the flash data path: erase, write, verify, the partition
// installer, the CPLD and transceiver updates, the clean-up helpers.
//
// The update verbs run a display thread beside the engine, as the firmware
// commands do, and print each progress and stage it saw change:
//
//   seen <progress> <stage>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "tests/fwupdate/fw_probe.h"

namespace {

// 64-bit, base 0, for sizes and counts; invalid text gives 0.
uint64_t num(const std::string& s) { return strtoull(s.c_str(), nullptr, 0); }

// Same rule as the card verbs, with the 64-bit value cut to 32 bits.
uint32_t partition_arg(const std::string& s) {
    return isdigit(static_cast<unsigned char>(s[0])) ? static_cast<uint32_t>(num(s))
                                                     : flash_partition_from_name(s.c_str());
}

// "-" stands for the empty text.
std::string text_arg(const std::string& s) { return s == "-" ? "" : s; }

// The caller's time-out flag; "flag-after SECONDS" has another thread set it.
std::atomic<bool> g_flag{false};

// The command's display thread: samples progress and stage until stopped.
class display_s {
  public:
    // The thread starts in the initialiser list; thread_ is declared last, so p_, seen_ and stop_
    // are built before run() begins.
    explicit display_s(fw_probe_s& p) : p_(p), thread_([this] { run(); }) {}
    // Stop, join, then one last sample so the final progress and stage are kept; the lines go into
    // p before the verb prints its status.
    ~display_s() {
        stop_ = true;
        thread_.join();
        sample();
        for (const auto& l : seen_) p_.print(l);
    }

  private:
    // Only a change from the previous sample is kept: samples 0, 50, 50, 100 give three lines, and
    // a change that lasts under the sampling interval can be missed.
    void sample() {
        std::string line = "seen " + std::to_string(p_.progress.load()) + " " + p_.stage.get();
        if (seen_.empty() || seen_.back() != line) seen_.push_back(line);
    }
    void run() {
        while (!stop_) {
            sample();
            // Sampling every 2 ms keeps most quick changes visible without a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    fw_probe_s& p_;
    std::vector<std::string> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Zero or less sets the flag at once; otherwise a detached thread sets it after the delay. Nothing
// here clears it, so it stays set for every later step.
sdk::sdk_ret_t verb_flag_after(fw_probe_s& p, const fw_probe_args_t& args) {
    const double secs = strtod(args[0].c_str(), nullptr);
    if (secs <= 0) {
        g_flag = true;
        return sdk::SDK_RET_OK;
    }
    std::thread([secs] {
        std::this_thread::sleep_for(std::chrono::duration<double>(secs));
        g_flag = true;
    }).detach();
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t verb_progress(fw_probe_s& p, const fw_probe_args_t& args) {
    // Cut to 8 bits, so "300" stores 44.
    p.progress = static_cast<uint8_t>(num(args[0]));
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t verb_erase(fw_probe_s& p, const fw_probe_args_t& args) {
    // g_flag is the time-out flag the erase watches; "flag-after" in an earlier step arms it.
    return rfc_flash_erase(p.ses.rfc, partition_arg(args[0]), num(args[1]), p.bdf.c_str(), g_flag);
}

// erase-hash PARTITION SIZE TYPE DIGEST VERSION
sdk::sdk_ret_t verb_erase_hash(fw_probe_s& p, const fw_probe_args_t& args) {
    // TYPE goes through as given, while DIGEST and VERSION map "-" to empty text.
    return rfc_flash_erase_based_on_hash(p.ses.rfc, partition_arg(args[0]), num(args[1]), args[2], text_arg(args[3]),
                                         text_arg(args[4]), p.bdf.c_str(), g_flag);
}

sdk::sdk_ret_t verb_sector_erase(fw_probe_s& p, const fw_probe_args_t& args) {
    // The sector erase takes no time-out flag.
    return rfc_flash_sector_erase(p.ses.rfc, partition_arg(args[0]), num(args[1]), p.bdf.c_str());
}

sdk::sdk_ret_t verb_write(fw_probe_s& p, const fw_probe_args_t& args) {
    return rfc_flash_write(p.ses.rfc, partition_arg(args[0]), args[1], p.bdf.c_str(), g_flag);
}

sdk::sdk_ret_t verb_verify(fw_probe_s& p, const fw_probe_args_t& args) {
    // A digest of "-" passes empty text.
    return rfc_verify_image(p.ses.rfc, partition_arg(args[0]), args[1], text_arg(args[2]), p.bdf.c_str(), g_flag);
}

sdk::sdk_ret_t verb_checksum(fw_probe_s& p, const fw_probe_args_t& args) {
    return rfc_verify_checksum(p.ses.rfc, partition_arg(args[0]), args[1], text_arg(args[2]), p.bdf.c_str(), g_flag);
}

// install PARTITION PACKAGE IMAGE ALGO HASH SIZE VERSION WEIGHT [dry]
sdk::sdk_ret_t verb_install(fw_probe_s& p, const fw_probe_args_t& args) {
    // The fields follow the struct's order, not the command line's: PARTITION, PACKAGE, VERSION,
    // IMAGE, ALGO, HASH, then SIZE.
    fw_partition_image_s img{args[0], text_arg(args[1]), text_arg(args[6]), args[2], args[3], text_arg(args[4]),
                             static_cast<uint32_t>(num(args[5]))};
    // "dry" counts only as the exact ninth argument; WEIGHT is read only by the real install.
    const bool dry = args.size() > 8 && args[8] == "dry";
    fw_plan_s plan;
    sdk::sdk_ret_t status;
    {
        // The block ends the display before the image lines, so the "seen" lines come first.
        display_s display(p);
        status = dry ? fw_plan_image(p.ses, plan, img)
                     : flash_partition_install(p.ses, img, static_cast<uint32_t>(num(args[7])), g_flag, p.progress,
                                               p.stage);
    }
    // The plan is filled only on the dry path.
    for (const auto& i : fw_plan_partitions(plan)) p.print("image " + i);
    return status;
}

sdk::sdk_ret_t verb_cpld(fw_probe_s& p, const fw_probe_args_t& args) {
    firmware_update_req_s req;
    req.image_path = args[0];
    sdk::sdk_ret_t status;
    {
        display_s display(p);
        status = firmware_cpld_update(p.ses, &req, &p.progress, p.stage);
    }
    // Reports after the update whether the engine's channel is still open.
    p.print(rfc_channel_open() ? "channel open" : "channel closed");
    return status;
}

// Callback lines join p.lines in call order, mixed with trace lines; no display thread runs for
// this update.
int xcvr_progress_cb(void* ctxt, const std::string& stage, uint8_t progress) {
    static_cast<fw_probe_s*>(ctxt)->print("callback " + stage + " " + std::to_string(progress));
    return 0;
}

// xcvr FILE PORT
sdk::sdk_ret_t verb_xcvr(fw_probe_s& p, const fw_probe_args_t& args) {
    firmware_update_req_s req;
    req.image_path = args[0];
    req.port = static_cast<uint8_t>(num(args[1]));
    req.progress_cb = xcvr_progress_cb;
    req.progress_cb_ctxt = &p;
    return firmware_xcvr_update(p.ses, &req, &p.progress, p.stage);
}

sdk::sdk_ret_t verb_xcvr_version(fw_probe_s& p, const fw_probe_args_t& args) {
    // Both buffers start as "(unset)" so unwritten ones show; strnlen stops at 64 bytes when no
    // terminator is found.
    char active[64] = "(unset)", inactive[64] = "(unset)";
    sdk::sdk_ret_t status = rfc_xcvr_version_get(p.ses.rfc, static_cast<uint8_t>(num(args[0])), p.bdf.c_str(), active, inactive);
    p.print("active " + std::string(active, strnlen(active, sizeof(active))) + " inactive " +
            std::string(inactive, strnlen(inactive, sizeof(inactive))));
    return status;
}

sdk::sdk_ret_t verb_sha512(fw_probe_s& p, const fw_probe_args_t& args) {
    // "(untouched)" shows when the hash call leaves the digest alone; the result goes on the line,
    // and the status is always OK.
    std::string digest = "(untouched)";
    const bool ok = calculate_sha512_hash(args[0], digest);
    p.print(std::string(ok ? "true " : "false ") + digest);
    return sdk::SDK_RET_OK;
}

// clean [RECORD]: fw_oper_record_remove(RECORD) when given, then fw_workdir_clean.
sdk::sdk_ret_t verb_clean(fw_probe_s& p, const fw_probe_args_t& args) {
    // The record removal's result is ignored, and the work directory is cleaned either way.
    if (!args.empty()) fw_oper_record_remove(p.ses, args[0]);
    fw_workdir_clean(p.ses);
    return sdk::SDK_RET_OK;
}

}  // namespace

// Registered at static initialisation; "flag-after" must precede the steps whose time-out it
// should trigger.
FW_PROBE_VERB("flag-after", "SECONDS", 1, verb_flag_after);
FW_PROBE_VERB("progress", "N", 1, verb_progress);
FW_PROBE_VERB("erase", "PARTITION SIZE", 2, verb_erase);
FW_PROBE_VERB("erase-hash", "PARTITION SIZE TYPE DIGEST|- VERSION|-", 5, verb_erase_hash);
FW_PROBE_VERB("sector-erase", "PARTITION SIZE", 2, verb_sector_erase);
FW_PROBE_VERB("write", "PARTITION FILE", 2, verb_write);
FW_PROBE_VERB("verify", "PARTITION FILE DIGEST|-", 3, verb_verify);
FW_PROBE_VERB("checksum", "PARTITION FILE DIGEST|-", 3, verb_checksum);
// Eight arguments are required; "dry" may follow as a ninth.
FW_PROBE_VERB("install", "PARTITION PACKAGE|- IMAGE ALGO HASH|- SIZE VERSION|- WEIGHT [dry]", 8, verb_install);
FW_PROBE_VERB("cpld", "FILE", 1, verb_cpld);
FW_PROBE_VERB("xcvr", "FILE PORT", 2, verb_xcvr);
FW_PROBE_VERB("xcvr-version", "PORT", 1, verb_xcvr_version);
FW_PROBE_VERB("sha512", "FILE", 1, verb_sha512);
FW_PROBE_VERB("clean", "[RECORD]", 0, verb_clean);
