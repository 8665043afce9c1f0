/*
 * Installs a firmware package on one card, and separately rewrites only the card's device
 * configuration. firmware_update reads the card's image versions and profile, then opens the
 * card-side update operation. It then runs install, which checks the package, unpacks it, records
 * the installers' plan as a dry run and then executes that plan, followed by post_process (boot
 * option, final progress, package files). A failure after the open aborts the card-side operation
 * before clean_up. Plans are recorded inside a walk scope and executed by fw_plan_run;
 * fw_plan_install records and runs straight away, which is how fwupdate_device_config_update
 * writes "soc-dtb". flow_s carries the request, the caller's progress and stage, and the parsed
 * component list between the steps.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_update_flow.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <vector>

#include "base/sys_util.h"
#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_boot_option.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_cfg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_list.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_seq.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_profile.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_version_report.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "sdk/include/sdk/deadline.h"
#include "sdk/include/sdk/store_write.h"

namespace {

// How long the card's answer to the abort is waited for once the caller's
// time-out has passed.
constexpr auto k_abort_grace = std::chrono::seconds(5);

bool listed(const std::vector<std::string>& list, const char* name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Whether the first chip manifest the package lists names a gold firmware.
bool package_has_gold(const std::string& package) {
    std::string member;
    // jq -r prints "null" when the first compat entry has no manifest or no name, so an empty
    // answer, "null" or a failing extraction all mean no gold.
    if (tar_member_jq(package, "MANIFEST", {"jq", "-r", ".asic_manifests[.asic_compat_list[0]].name"}, member) != 0 ||
        member.empty() || member == "null") {
        return false;
    }
    std::string ignored;
    // jq -e exits non-zero when the result is false or null, so status 0 means the firmware object
    // has a "gold" or "goldfip" key.
    return tar_member_jq(package, member, {"jq", "-e", ".firmware | has(\"gold\") or has(\"goldfip\")"}, ignored) == 0;
}

// Whether tar reads the whole archive and finds MANIFEST in it: one listing
// answers both (tar checks every header and skips the data).
sdk::sdk_ret_t package_readable(const fw_session_s& ses, const std::string& package) {
    std::vector<std::string> members;
    if (!tar_members_get(package, members)) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Invalid/corrupted package file");
        return sdk::SDK_RET_ERR;
    }
    if (listed(members, "MANIFEST")) return sdk::SDK_RET_OK;
    FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Invalid package file %s, package file does not contain MANIFEST",
                   text_safe(package).c_str());
    return sdk::SDK_RET_ERR;
}

// The version the card runs now, by its SOC bank.
const std::string& running_version(const fw_session_s& ses) {
    const rfc_image_version_info_u& v = ses.image_versions;
    if (ses.card_info.soc_running == "A") return v.soc[3];   // "Zephyr-A"
    if (ses.card_info.soc_running == "B") return v.soc[10];  // "Zephyr-B"
    // Any other running letter reports the gold image's version.
    return v.secure[3];                                     // "Gold Zephyr"
}

// How the steps after the card-side start end: the status, and whether the
// card-side operation is aborted before the clean-up.
struct flow_end_s {
    sdk::sdk_ret_t status;
    bool abort;
};

flow_end_s aborted(sdk::sdk_ret_t status) { return {status, true}; }

// progress and stage refer to the caller's own objects, so every update is visible to its display
// thread; requested is a copy of component_list that firmware_update defaults to "all".
struct flow_s {
    firmware_update_req_s* req;
    fw_progress_t& progress;
    fw_stage_s& stage;
    std::vector<std::string> requested;
    bool full;
    std::string device_config, memory_config;
};

// Checks, verification, the plan and its run; status 0 or 11 when
// post-processing follows.
flow_end_s install(fw_session_s& ses, flow_s& f) {
    const std::string& package = f.req->image_path;
    const std::string asic_manifest = fw_work_asic_manifest(ses);
    const std::string& running = running_version(ses);
    const std::string board_id = ses.card_info.board_id;
    ses.asic_name = ses.card_info.asic;

    sdk::sdk_ret_t rc = package_readable(ses, package);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package verification failed, err %u", rc);
        return aborted(rc);
    }
    rc = verify_package_manifests(ses, package, asic_manifest);
    if (rc != sdk::SDK_RET_OK) return aborted(rc);

    if (f.full) {
        // The gold (recovery) firmware goes on a card only when asked for by
        // name, never as part of "all".
        std::vector<std::string> names;
        rc = manifest_keys_get(ses, ".firmware", asic_manifest, names);
        if (rc != sdk::SDK_RET_OK) return aborted(rc);
        // The match is on a substring, so keys such as "goldfw" or "goldfip" both refuse a full
        // update.
        for (const std::string& name : names) {
            if (name.find("gold") != std::string::npos) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "\"-g\" option required to install goldfw");
                return aborted(sdk::SDK_RET_ERR);
            }
        }
    }

    rc = check_package_compatibility(ses, board_id);
    if (rc != sdk::SDK_RET_OK) return aborted(rc);

    std::string rev;
    rc = package_revision_get(ses, true, rev);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get package version, err %u", rc);
        return aborted(sdk::SDK_RET_ERR);
    }
    fw_tables_select_by_package_rev(ses.tables, rev);

    // The list is copied because check_install_list may change it, while post_process still checks
    // f.requested for "goldfw".
    std::vector<std::string> install_list = f.requested;
    rc = check_install_list(ses, install_list);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package component images verification failed, err %u", rc);
        // SDK_RET_NOOP is not an abort here, so firmware_update still runs post_process with it.
        // In a full update boot_option_set then replaces it; otherwise post_process aborts with
        // NOOP.
        return rc == sdk::SDK_RET_NOOP ? flow_end_s{rc, false} : aborted(rc);
    }
    rc = verify_package(ses, package);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package verification failed, err %u", rc);
        return rc == sdk::SDK_RET_NOOP ? flow_end_s{rc, false} : aborted(rc);
    }

    std::string sw_version;
    manifest_string_get(ses, ".software_version", asic_manifest, sw_version);
    if (sw_version.empty() || sw_version == "null") sw_version = "unknown";
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Installing package version %s from running %s", text_safe(sw_version).c_str(),
                   text_safe(running).c_str());

    // The installers read the unpacked package: they start only after tar
    // has finished and succeeded.
    if (fw_package_unpack(ses, package) != sdk::SDK_RET_OK) {
        // The command text is only built for the trace; the unpack itself is fw_package_unpack's.
        const std::string cmd = "tar -xf " + package + " -C " + ses.workdir;
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Extracting image %s failed, err %u", text_safe(cmd).c_str(),
                       sdk::SDK_RET_ERR);
        return aborted(sdk::SDK_RET_ERR);
    }

    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Starting dry run");
    fw_plan_s plan;
    {
        // The braces end walk right after the installers' call, before the plan is checked or run.
        fw_plan_walk_s walk(ses, plan);
        rc = install_package_firmware(ses, package, install_list, board_id, f.device_config, plan, f.memory_config);
    }
    // A NOOP from the walk is kept in rc and returned at the end if the run itself succeeds.
    if (rc != sdk::SDK_RET_OK && rc != sdk::SDK_RET_NOOP) return aborted(rc);
    const sdk::sdk_ret_t planned = fw_plan_check(ses, plan);
    if (planned != sdk::SDK_RET_OK) return aborted(planned);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Finished dry run");
    fw_weights_t weights;
    // Each planned partition gets a share of progress here, which fw_plan_run passes on image by
    // image.
    allocate_image_weight(ses, fw_plan_partitions(plan), f.progress, weights);

    const sdk::sdk_ret_t ran = fw_plan_run(ses, plan, weights, f.req->timeout, f.progress, f.stage);
    if (ran != sdk::SDK_RET_OK && ran != sdk::SDK_RET_NOOP) return aborted(ran);
    // A walk that ended with 11 ends the run with it too, past what it planned.
    return {ran != sdk::SDK_RET_OK ? ran : rc, false};
}

// After the install (status 0 or 11): boot option, "Done", the package's
// files for the card.
flow_end_s post_process(const fw_session_s& ses, flow_s& f, sdk::sdk_ret_t rc) {
    f.stage.set("Post-processing");
    if (f.full) {
        // Stopped by the user: the card keeps booting the image it had, the
        // bank just written is not chosen.
        if (sdk::store_writes_interrupted()) return aborted(fw_interrupted_before(ses, "the next boot image"));
        // rc is overwritten, so a NOOP coming in from install becomes this call's status in a full
        // update.
        rc = boot_option_set(ses, "altfw");
        if (rc != sdk::SDK_RET_OK) return aborted(rc);
    }
    if (!f.req->reset) {
        f.progress = 100;
        f.stage.set("Done");
    }
    if (rc == sdk::SDK_RET_OK) {
        // When "goldfw" is requested, the package files are not extracted and rc stays OK.
        if (!listed(f.requested, "goldfw")) rc = extract_package_files(ses, false, f.req);
        return {rc, false};
    }
    // Only a non-OK rc, such as NOOP in a non-full update, reaches here and has the card-side
    // operation aborted.
    return aborted(rc);
}

// Returns rc unchanged so every exit can clean up and report in one expression; it is called only
// after the card profile was read.
sdk::sdk_ret_t clean_up(const fw_session_s& ses, sdk::sdk_ret_t rc) {
    fw_oper_record_remove(ses, "upgrade_card_info");
    fw_workdir_clean(ses);
    rfc_cleanup();
    return rc;
}

}  // namespace

sdk::sdk_ret_t fw_plan_run(const fw_session_s& ses, const fw_plan_s& plan, const fw_weights_t& weights,
                           const std::atomic<bool>& timeout, fw_progress_t& progress, fw_stage_s& stage) {
    for (const fw_plan_step_s& step : plan.steps) {
        switch (step.kind) {
        case fw_plan_step_s::line:
            FWUPDATE_TRACE(ses, step.level, "%s", step.text.c_str());
            break;
        case fw_plan_step_s::pause:
            // Each pause step waits one unit through rfc_wait, which is also given the caller's
            // time-out flag.
            rfc_wait(1, &timeout);
            break;
        case fw_plan_step_s::image: {
            const fw_partition_image_s& img = plan.images[step.index];
            const auto w = weights.find(img.partition);
            const sdk::sdk_ret_t rc =
                flash_partition_install(ses, img, w == weights.end() ? 0 : w->second, timeout, progress, stage);
            // When fw_install_step_failed accepts the failure, the loop moves on to the next step.
            // For example, if one image fails but the list goes on past it, the run still ends
            // with SDK_RET_OK.
            if (rc != sdk::SDK_RET_OK && !fw_install_step_failed(ses, step.from, rc)) return rc;
            break;
        }
        }
    }
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t fw_plan_install(fw_session_s& ses, const std::function<sdk::sdk_ret_t(fw_plan_s&)>& walk,
                               const fw_weights_t& weights, const std::atomic<bool>& timeout, fw_progress_t& progress,
                               fw_stage_s& stage) {
    fw_plan_s plan;
    // ahead false marks a plan built just before it runs, unlike install's dry run.
    plan.ahead = false;
    sdk::sdk_ret_t rc;
    {
        fw_plan_walk_s recording(ses, plan);
        rc = walk(plan);
    }
    // What the walk planned before it failed is carried out all the same,
    // with its lines, before the failure is reported: the order a single
    // pass over the manifests, writing as it went, had.
    const sdk::sdk_ret_t ran = fw_plan_run(ses, plan, weights, timeout, progress, stage);
    // The run's failure takes precedence. Example: a walk returning NOOP followed by a clean run
    // gives NOOP; a failed run gives the run's status whatever the walk said.
    return ran != sdk::SDK_RET_OK ? ran : rc;
}

sdk::sdk_ret_t firmware_update(fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                               fw_stage_s& stage) {
    // Nothing has been opened yet, so these early returns skip clean_up.
    if (!req || !progress) return sdk::SDK_RET_INVALID_ARG;
    // From here on SIGINT goes to fw_sigint_ignore.
    signal(SIGINT, fw_sigint_ignore);

    // The versions are read first, since running_version in install reads ses.image_versions.
    sdk::sdk_ret_t rc = fw_image_versions_read(ses);
    if (rc != sdk::SDK_RET_OK) return rc;

    flow_s f{req, *progress, stage, req->component_list, false, {}, {}};
    rc = get_card_profile(ses, req, f.device_config, f.memory_config);
    if (rc != sdk::SDK_RET_OK) return rc;

    // An empty list becomes "all", so f.full is true.
    if (f.requested.empty()) f.requested.push_back("all");
    f.full = listed(f.requested, "all");

    // With {"all","goldfw"}, f.full is true and package_has_gold is never called; install then
    // refuses any gold name the manifest lists.
    if (!f.full && listed(f.requested, "goldfw") && !package_has_gold(req->image_path)) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Invalid image %s for goldfw update, no gold/goldfip found in MANIFEST",
                       text_safe(req->image_path).c_str());
        return clean_up(ses, sdk::SDK_RET_INVALID_ARG);
    }

    FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Starting fwupdate operation for PCIe BDF: %s", ses.bdf.c_str());
    rc = rfc_start_fwupdate_operation(ses.rfc, ses.bdf.c_str());
    // The open failed, so there is nothing to abort, only the clean-up.
    if (rc != sdk::SDK_RET_OK) return clean_up(ses, rc);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Successfully started fwupdate operation for PCIe BDF: %s", ses.bdf.c_str());

    flow_end_s end = install(ses, f);
    // post_process runs only when install ended without requesting an abort, that is with OK or
    // NOOP.
    if (!end.abort) end = post_process(ses, f, end.status);
    if (end.abort) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Aborting fwupdate operation for PCIe BDF: %s", ses.bdf.c_str());
        // Past the time-out the card is still told to leave its update, and
        // its answer gets a short wait of its own.
        std::optional<sdk::stop_scope> lifted;
        std::optional<sdk::deadline_scope> grace;
        if (req->timeout.load()) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Timed out, waiting up to %lld seconds for the card to abort the update",
                           static_cast<long long>(k_abort_grace.count()));
            lifted.emplace(nullptr);
            auto until = sdk::deadline_clock::now() + k_abort_grace;
            // The grace never extends an earlier deadline already set for this thread. For
            // example, a deadline 2 s away stays the limit instead of 5 s.
            if (sdk::t_deadline && *sdk::t_deadline < until) until = *sdk::t_deadline;
            grace.emplace(until);
        }
        // A failed abort is not traced and does not change end.status.
        if (rfc_abort_fwupdate_operation(ses.rfc, ses.bdf.c_str()) == sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Successfully aborted fwupdate operation for PCIe BDF: %s",
                           ses.bdf.c_str());
        }
    }
    return clean_up(ses, end.status);
}

sdk::sdk_ret_t fwupdate_device_config_update(fw_session_s& ses, fwupdate_device_config_upd_req_s* req,
                                             fw_progress_t* progress, fw_stage_s& stage) {
    if (!req || !progress) return sdk::SDK_RET_INVALID_ARG;
    sdk::sdk_ret_t rc = fw_image_versions_read(ses);
    if (rc != sdk::SDK_RET_OK) return rc;
    std::string rev;
    // The revision's status is ignored, so the tables are selected from whatever rev holds,
    // possibly empty.
    package_revision_get(ses, false, rev);
    fw_tables_select_by_package_rev(ses.tables, rev);

    std::string device_config, memory_config;
    // The profile is read from the card's own folder, conf_dir/bdf/card_profile.json.
    rc = card_profile_device_memory_config_get(ses, req->profile_name, ses.conf_dir + "/" + ses.bdf + "/card_profile.json",
                                               device_config, memory_config);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get device and memory configs for profile %s, err %u",
                       text_safe(req->profile_name).c_str(), rc);
        return rc;
    }
    const std::string& bank_a = ses.image_versions.soc[3];   // "Zephyr-A"
    const std::string& bank_b = ses.image_versions.soc[10];  // "Zephyr-B"
    // The two versions are compared as plain strings; any difference stops the update before the
    // plan is built.
    if (bank_a != bank_b) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR,
                       "Both the main firmware partitions must run same firmware version for profile update, "
                       "Firmware-A %s, Firmware-B %s. Please upgrade and retry",
                       text_safe(bank_a).c_str(), text_safe(bank_b).c_str());
        return sdk::SDK_RET_ERR;
    }
    // The lambda refers to device_config by reference, which stays alive until fw_plan_install
    // returns; soc-dtb's weight of 90 is all the progress this flow adds.
    rc = fw_plan_install(
        ses, [&](fw_plan_s& plan) { return install_device_config(ses, "soc-dtb", device_config, "", plan); },
        fw_weights_t{{"soc-dtb", 90}}, req->timeout, *progress, stage);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Device config install failed for %s, err %u",
                       text_safe(device_config).c_str(), rc);
        return rc;
    }
    // A store-write interruption is checked after the write and before the boot option, so the
    // card keeps the bank it already boots.
    if (sdk::store_writes_interrupted()) return fw_interrupted_before(ses, "the next boot image");
    return boot_option_set(ses, "altfw");
}
