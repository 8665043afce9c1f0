// Writing images into the card: one partition of a package (the installers
// of a package update all end here), the CPLD's recovery partition, and the
// transceiver behind a port.
//
// Each runs in the card's worker thread after fwupdate_init and keeps the
// caller's progress byte and stage text current ("Erase [soc-uboot]",
// "Install [...]", "Verify [...]") for the command's display thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// Progress weight of each partition of an update; absent counts 0.
using fw_weights_t = std::unordered_map<std::string, uint32_t>;

// What to write where, as an installer works it out from the manifest.
struct fw_partition_image_s {
    std::string partition;   // flash partition name
    std::string package;     // package path; empty: the image is <conf>/<bdf>/<image>
    std::string version;     // image version, may be empty
    std::string image;       // member name in the package, or file name
    std::string hash_algo;   // as the manifest names it
    std::string hash;        // expected digest, hexadecimal
    uint32_t size = 0;       // image bytes
};

// Whose installer an image of a plan comes from: it decides the line the
// install sequencer writes when the image fails, and whether the install
// list goes on after it.
enum class fw_install_from_e : uint8_t {
    image,          // a firmware image or option ROM: the failure ends the list, no line of its own
    device_config,  // "Installing device config failed, err <status>"
    catalogue,      // "Installing device catalog firmware failed, err <status>"
    bitfile,        // "Installing bitfile images failed"; a step that did nothing (11) lets the list go on
};

// One step of a plan, in the order the installation takes them.
struct fw_plan_step_s {
    enum kind_e : uint8_t {
        line,   // a trace line, written when the step is reached
        image,  // images[index] erased, written and verified
        pause,  // the card's one-second rest after a firmware image
    };
    kind_e kind = line;
    trace_level_e level = TRACE_LEVEL_NONE;  // line
    std::string text;                        // line: its text after the time stamp
    size_t index = 0;                        // image: its place in fw_plan_s::images
    fw_install_from_e from = fw_install_from_e::image;
};

// An update's plan: the partition images its installers chose, in the order
// they are written, and between them the trace lines and pauses of the
// installation. The installers only build it (walking the manifests once);
// it is checked as data (fw_plan_check) and carried out by fw_plan_run
// (fw_update_flow.h).
//
// A plan built ahead (the package update) is the installation's dry run:
// each image must be a member of the package that the erase would accept,
// and the walk's trace lines are written as it goes and again, with the
// lines only the installation writes, when the plan runs. One built just
// before it runs (the device configuration from the card's folder) checks
// nothing more and writes each line once: at once until the first image,
// after that when the plan runs.
struct fw_plan_s {
    std::vector<fw_partition_image_s> images;
    std::vector<fw_plan_step_s> steps;
    bool ahead = true;
    // Set by the install sequencer before each installer it calls.
    fw_install_from_e from = fw_install_from_e::image;
    // The session's own sink while a walk (fw_plan_walk_s) records its lines.
    fw_trace_sink_s sink;
};

// While it lives, the session's trace lines go to the plan as described
// above; the walk's functions keep writing with FWUPDATE_TRACE.
class fw_plan_walk_s {
  public:
    fw_plan_walk_s(fw_session_s& ses, fw_plan_s& plan);
    ~fw_plan_walk_s();
    fw_plan_walk_s(const fw_plan_walk_s&) = delete;
    fw_plan_walk_s& operator=(const fw_plan_walk_s&) = delete;

  private:
    fw_session_s& ses_;
    fw_plan_s& plan_;
};

// A line only the installation writes ("Installed ... successfully"): kept
// for the plan's run, or written at once before a just-in-time plan's first
// image.
void fw_plan_note(fw_plan_s& plan, trace_level_e level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The card's one-second rest, when the plan runs.
void fw_plan_pause(fw_plan_s& plan);

// img as the plan's next image. Ahead, the image must be a member of the
// package (its whole name) and its digest type and version acceptable to
// the erase: 4 when not packaged, 255 for what the erase would refuse,
// nothing added. Else 0.
sdk::sdk_ret_t fw_plan_image(const fw_session_s& ses, fw_plan_s& plan, const fw_partition_image_s& img);

// The partitions of the plan's images, in order.
std::vector<std::string> fw_plan_partitions(const fw_plan_s& plan);

// Writes the install sequencer's line for a step from `from` that failed
// with status; whether the install list goes on.
bool fw_install_step_failed(const fw_session_s& ses, fw_install_from_e from, sdk::sdk_ret_t status);

// Erase (with the image's digest and version), write, verify, the progress
// byte advancing by weight in shares of 60, 20 and 20 percent. Before
// anything is erased the image must be a regular file of the given size
// whose digest is the expected one: 51 when it cannot be read, 255 when it
// differs. Else the status of the first request that failed, unchanged (39
// when the time-out flag ended a wait).
sdk::sdk_ret_t flash_partition_install(const fw_session_s& ses, const fw_partition_image_s& img, uint32_t weight,
                                       const std::atomic<bool>& timeout, fw_progress_t& progress, fw_stage_s& stage);

// The plan's images checked as the installation will write them: each
// unpacked (or stored) file must be the one its manifest entry describes (as
// the installer checks it before its erase), and no larger than its
// partition as the card lists it. 0; 51 when a file cannot be read; 255 for
// a file that differs or an image too large; the status of a partition query
// that failed.
sdk::sdk_ret_t fw_plan_check(const fw_session_s& ses, const fw_plan_s& plan);

// Writes req->image_path, as it is, into the CPLD's recovery partition
// "fpga-gold-cfg": erase, write, verify, then the work files are cleaned
// and the channel closed. A file that cannot be read (255) or whose size is
// no multiple of 16 (2) is refused before anything is erased.
sdk::sdk_ret_t firmware_cpld_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                    fw_stage_s& stage);

// Writes req->image_path into the transceiver behind req->port.
sdk::sdk_ret_t firmware_xcvr_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                    fw_stage_s& stage);
// The per-port writer: 2 for a null progress, an empty name or path, or
// size 0, before the card is asked anything.
sdk::sdk_ret_t xcvr_image_write(const fw_session_s& ses, const std::string& partition, const std::string& path,
                                int32_t size, uint8_t port, const std::atomic<bool>& timeout, fw_progress_t* progress,
                                fw_stage_s* stage, fwupdate_progress_cb_t cb, void* cb_ctxt);
