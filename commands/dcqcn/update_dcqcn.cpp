/*
 * Updates one DCQCN profile, or turns DCQCN off, on the RoCE devices of every selected card. Run
 * resolves the device and profile id, checks a named device's profile directory and the value
 * rules, then hands card_action_run a worker per card whose context is filled from the command's
 * flags. Each worker, dcqcn_upd_cb, resolves the back end and the device list, closes the
 * resolution's channel, and then either writes the host driver's files in the order host_writes_of
 * gives or sends the card one update request per device. Each device handled leaves a result, and
 * card_block turns a card's results into its block of the table.
 */
#include "commands/dcqcn/update_dcqcn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "api/jvx_status.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "base/text_field.h"
#include "cardmsg/jvx_card_svc_msg.h"

using Cobalt::detail::Command;

namespace {

// The only words --clamp-target-rate takes. host_writes_of writes "1" for "enable" and "0" for any
// other text, so this list is what keeps other words out.
constexpr std::string_view k_clamp_words[] = {"enable", "disable"};

// The values the card's profile takes. They hold with --disable too: the
// card back end sends every given value along with the disable, so an
// out-of-range one would reach the card's profile unchecked.
constexpr Cobalt::FlagRule k_value_rules[] = {
    Cobalt::Choice("clamp-target-rate", k_clamp_words,
                   "ERROR - Invalid value {text} specified for \"--clamp-tgt-rate\"\n"),
    Cobalt::Range("alpha-update-g", 0, 1023, "ERROR - Invalid value {value} specified for \"--aplha-update-g\"\n"),
    Cobalt::Range("initial-alpha-value", 1, 1023,
                  "ERROR - Invalid value {value} specified for \"--initial-alpha-value\"\n"),
    Cobalt::Range("rate-increase-threshold", 1, 31,
                  "ERROR - Invalid value {value} specified for \"--rate-increase-threshold\"\n"),
};

}  // namespace

void UpdateDCQCNCommand::RegisterFlags() {
    // A number flag left at its default, or given as that same value, is not
    // given: the update keeps what the profile holds.
    auto number = [this](uint32_t* member, const char* name, const char* usage, const char* value_name) {
        Command::AddFlag(this, member, name,
                         {.usage = usage,
                          .value_name = value_name,
                          .default_value = JVX_DCQCN_UNCHANGED,
                          .unset = Cobalt::Unset::kDefault});
    };
    // The target flags fill target, which Run resolves before any card is touched.
    dcqcn_target_flags_add(this);
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable DCQCN"});
    number(&params.rate_increase_in_ai_phase, "ai-rate", "Specify rate increase in AI phase (in Mbps)",
           "ai-rate-increase");
    number(&params.rate_increase_byte_count, "rate-increase-byte-count",
           "Specify sent byte count between rate increase events", "rate-increase-bytes");
    // A text flag, not a number: when it is not given it stays empty, and host_writes_of writes no
    // clamp file for empty text.
    Command::AddFlag(this, &params.clamp_target_rate, "clamp-target-rate",
                     {.usage = "Enable or disable clamping of target rate to current rate on receiving CNP",
                      .value_name = "clamp-target-rate"});
    number(&params.alpha_update_g_value, "alpha-update-g",
           "Specify value of G (starting from 0) in DCQCN algorithm that controls rate at which alpha value is "
           "updated",
           "0-1023");
    number(&params.alpha_update_interval, "alpha-update-interval", "Specify alpha update interval (in microseconds)",
           "alpha-update-interval");
    number(&params.rate_increase_in_hai_phase, "hai-rate", "Specify rate increase in HAI phase (in Mbps)", "hai-rate");
    number(&params.initial_alpha_value, "initial-alpha-value", "Specify initial alpha value (starting from 1)",
           "1-1023");
    number(&params.minimum_rate, "min-rate", "Specify minimum rate set by RP (in Mbps)", "minimum-rate");
    number(&params.rate_reduce_monitor_period, "rate-reduce-monitor-period",
           "Specify rate reduce monitor period (in microsecs)", "rate-reduce-period");
    number(&params.rate_increase_threshold, "rate-increase-threshold",
           "Specify threshold of rate increase events for moving to next rate increase phase (1-31)", "threshold");
    number(&params.rate_increase_interval, "rate-increase-interval",
           "Specify time interval between rate increase events (as number of TCP RTTs)", "rate-increase-interval");
    number(&params.token_bucket_size, "token-bucket-size", "Specify token bucket size", "token-bucket-size");
    number(&params.dscp_value_used_for_cnp, "cnp-dscp", "Specify DSCP value used for CNP", "cnp-dscp");
    // Persistent, so subcommands see them too. Run passes whether either one was given to the
    // target resolution.
    Command::AddPersistentFlag(this, &card, "card",
                               {.shorthand = "c", .usage = k_card_flag_usage, .value_name = k_card_flag_value_name});
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
}

namespace {

// One file of the host driver's tree an update writes.
struct host_write_s {
    std::string file;  // below the device's DCQCN directory
    std::string value;
    std::string what;  // the head of its failure message
};

// The files an update writes on each device, in order: the profile's
// parameter files that were given, then match_rules, which makes the profile
// the device's active one; or, with --disable, match_rules alone.
std::vector<host_write_s> host_writes_of(const dcqcn_upd_ctxt_s& ctxt) {
    // The profile id as text. It goes into every parameter file's path and into match_rules'
    // value.
    const std::string id = std::to_string(ctxt.profile_id);
    // With --disable, only match_rules is written, with a single space as its value. On the host,
    // any parameter flags given alongside it are not written.
    if (ctxt.disable) return {{"match_rules", " ", "ERROR - Failed to disable DCQCN for "}};
    const jvx_dcqcn_profile_upd_req_s& p = ctxt.params;
    const std::string rp = "profiles/" + id + "/roce_rp/";
    const std::string np = "profiles/" + id + "/roce_np/";
    std::vector<host_write_s> out;
    // Skips a parameter still at JVX_DCQCN_UNCHANGED, so the host file keeps its value, as the
    // card update does.
    auto number = [&out](uint32_t value, const std::string& file, const char* what) {
        if (value != JVX_DCQCN_UNCHANGED) out.push_back({file, std::to_string(value), what});
    };
    number(p.rate_increase_in_ai_phase, rp + "ai_rate", "ERROR - Failed to set AI rate for ");
    number(p.rate_increase_byte_count, rp + "byte_reset", "ERROR - Failed to set rate increase byte count for ");
    // For example, "disable" writes "0" to clamp_tgt_rate, and the failure message reads "Failed
    // to disable clamping target rate for ".
    if (!p.clamp_target_rate.empty()) {
        out.push_back({rp + "clamp_tgt_rate", p.clamp_target_rate == "enable" ? "1" : "0",
                       "ERROR - Failed to " + p.clamp_target_rate + " clamping target rate for "});
    }
    number(p.alpha_update_g_value, rp + "dce_tcp_g", "ERROR - Failed to set alpha update G value for ");
    number(p.alpha_update_interval, rp + "dce_tcp_rtt", "ERROR - Failed to set alpha update interval for ");
    number(p.rate_increase_in_hai_phase, rp + "hai_rate", "ERROR - Failed to set HAI rate for ");
    number(p.initial_alpha_value, rp + "initial_alpha_value", "ERROR - Failed to set initial alpha value for ");
    number(p.minimum_rate, rp + "min_rate", "ERROR - Failed to set minimum rate for ");
    number(p.rate_reduce_monitor_period, rp + "rate_reduce_monitor_period",
           "ERROR - Failed to set rate reduce monitor period for ");
    number(p.rate_increase_threshold, rp + "threshold", "ERROR - Failed to set rate increase threshold, for ");
    number(p.rate_increase_interval, rp + "time_reset",
           "ERROR - Failed to set interval between rate increase events for ");
    number(p.token_bucket_size, rp + "token_bucket_size", "ERROR - Failed to set token bucket size for ");
    // The CNP values belong to the notification-point side and go under roce_np. Every other
    // parameter goes under roce_rp.
    number(p.dscp_value_used_for_cnp, np + "cnp_dscp", "ERROR - Failed to set DSCP value to be used for CNP for ");
    // No flag sets this member, so it is written only when params already holds something other
    // than JVX_DCQCN_UNCHANGED.
    number(p.pcp_priority_value_used_for_cnp, np + "icnp_802p_prio",
           "ERROR - Failed to set PCP value to be used for CNP for ");
    // Written last, so the profile becomes active only after all of its parameters are in place.
    // For profile 3 the value is "gid 1 3".
    out.push_back({"match_rules", "gid 1 " + id, "ERROR - Failed to enable DCQCN profile " + id + "for "});
    return out;
}

// Writes value into the driver's file at path: the file itself, never what a
// link there points at, and only a regular file (a sysfs attribute is one);
// the value in one write, as the driver takes an attribute's value. "", or
// why it was not written whole.
std::string host_file_write(const std::string& path, const std::string& value) {
    std::string why;
    // Opens with truncation, so a shorter value does not leave the tail of the old one behind.
    // When the open fails, its reason goes back unchanged.
    const int fd = root_file_open(path, O_WRONLY | O_TRUNC, 0, &why);
    if (fd < 0) return why;
    const ssize_t n = write(fd, value.data(), value.size());
    int err = n < 0 ? errno : 0;
    // A short write counts as EIO, because the value was not written whole.
    if (n >= 0 && static_cast<size_t>(n) != value.size()) err = EIO;
    // close's error is reported only when the write itself succeeded, so the first failure is the
    // one returned.
    if (close(fd) != 0 && err == 0) err = errno;
    return err ? strerror(err) : "";
}

// Writes the same list of files on each device that has a RoCE device name. A device without one
// is skipped and leaves no result row.
void host_update(dcqcn_upd_ctxt_s& ctxt, const std::vector<dcqcn_device_s>& devs) {
    const std::vector<host_write_s> writes = host_writes_of(ctxt);
    for (const dcqcn_device_s& dev : devs) {
        if (dev.roce_device.empty()) continue;
        dcqcn_upd_result_s res{0, dev.roce_device, dev.lif_uuid, ""};
        const std::string dir = dcqcn_dir_of(dev.roce_device);
        const std::string pdir = dir + "/profiles/" + std::to_string(ctxt.profile_id);
        struct stat st {};
        // Checked on each device: a profile that is missing there fails that device before any of
        // its files is written.
        if (stat(pdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            ctxt.error = nic_msg_format(ctxt.handle,
                                        "ERROR - DCQCN profile id " + std::to_string(ctxt.profile_id) + " not found\n");
            res.status = -1;
        }
        // Stops at a device's first failed write. Writes made before it stay in place, so a device
        // can be left partly updated.
        for (size_t i = 0; res.status == 0 && i < writes.size(); i++) {
            const std::string why = host_file_write(dir + "/" + writes[i].file, writes[i].value);
            if (why.empty()) continue;
            // ctxt.error holds one message only, so a later failure, on this device or another,
            // replaces an earlier one.
            ctxt.error = nic_msg_format(ctxt.handle, writes[i].what + dev.roce_device + ", err " + why + "\n");
            res.status = -1;
        }
        // Any failed device makes the whole card fail, but the remaining devices are still tried.
        if (res.status != 0) ctxt.status = -1;
        ctxt.results.push_back(std::move(res));
    }
}

// Unlike the host path, this sends a request for every device, including a LIF without a RoCE
// device name. One failure does not stop the devices after it.
void card_update(dcqcn_upd_ctxt_s& ctxt, const std::vector<dcqcn_device_s>& devs) {
    for (const dcqcn_device_s& dev : devs) {
        // A copy per device, so the handle, LIF and profile id set below never leak into
        // ctxt.params.
        jvx_dcqcn_profile_upd_req_s req = ctxt.params;
        req.handle = ctxt.handle;
        req.lif_uuid = dev.lif_uuid;
        req.profile_id = ctxt.profile_id;
        // Always sent: an update without --disable turns the profile on.
        req.disable = ctxt.disable;
        jvx_dcqcn_profile_upd_rsp_s rsp;
        const jvx_status_e rc = jvx_dcqcn_profile_update(&req, &rsp);
        dcqcn_upd_result_s res{0, dev.roce_device, dev.lif_uuid, ""};
        if (rc != JVX_STATUS_OK) {
            res.status = -1;
            // The card's status as text, shown in the card's block in its Unsuccessful cell.
            res.error = jvx_status_to_str(rc);
            ctxt.status = -1;
        }
        ctxt.results.push_back(std::move(res));
    }
}

// Pads only and never cuts. A longer text pushes the columns after it to the right.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// A card's block of the result table: its head, then a row per device.
std::string card_block(const dcqcn_upd_ctxt_s& ctxt) {
    const std::string rule(110, '-');
    std::string out = "NIC : " + ctxt.handle.uuid + " (" + ctxt.handle.bdf + ")\n" + rule + "\n";
    out += padded("Lif", 40) + padded("RoCE Device", 20) + padded("Status", 15) + "\n" + rule + "\n";
    for (const dcqcn_upd_result_s& r : ctxt.results) {
        // A row shows Unsuccessful only when both the card and the device failed. The host path's
        // text stays empty here, and its message is in ctxt.error.
        const std::string status =
            ctxt.status != 0 && r.status != 0 ? "Unsuccessful (" + r.error + ")" : std::string("Successful");
        const std::string dev = r.roce_device.empty() ? "-" : text_safe(r.roce_device);
        // The status column is padded to 55, wider than its heading's 15, so that "Unsuccessful
        // (...)" keeps the row's width.
        out += padded(text_safe(r.lif_uuid), 40) + padded(dev, 20) + padded(status, 55) + "\n";
    }
    return out + "\n";
}

}  // namespace

void dcqcn_upd_cb(dcqcn_upd_ctxt_s& ctxt) {
    // Reset first, because the resolution below reports through status and error.
    ctxt.status = 0;
    std::vector<dcqcn_device_s> devs;
    card_ipc_channel_s ch;
    const dcqcn_backend_e backend =
        dcqcn_backend_resolve(ctxt.handle, &ch, ctxt.roce_device, ctxt.lif_uuid, &devs, &ctxt.status, &ctxt.error);
    // Each profile update opens a channel of its own; a card may hold a
    // second one back until the first is closed.
    ch.close();
    switch (backend) {
        case dcqcn_backend_e::host_files:
            host_update(ctxt, devs);
            break;
        case dcqcn_backend_e::card:
            card_update(ctxt, devs);
            break;
        // Nothing is done. The resolution was given the context's status and error to report with.
        case dcqcn_backend_e::failed:
            break;
    }
}

int UpdateDCQCNCommand::Run(const std::vector<std::string>& args) {
    // With --disable the missing-id message is null, so only an update fails without --profile-id
    // or DCQCN_PROFILE_ID.
    if (dcqcn_target_device_resolve(
            &target, !card.empty() || !bdf.empty(), Cobalt::detail::FlagGiven(this, "profile-id"),
            "ERROR - Failed to read dcqcn profile id from '%s' environment variable\n",
            disable ? nullptr
                    : "ERROR - must specify \"--profile-id\" or or set DCQCN_PROFILE_ID env variable to "
                      "update DCQCN parameters\n") != 0) {
        return -1;
    }
    // Only a single named RoCE device has its profile directory checked here, before any worker
    // runs. For all devices the check happens per device in host_update.
    if (!target.roce_device.empty()) {
        profile_dir = target.dcqcn_dir + "/profiles/" + std::to_string(target.profile_id);
        struct stat st {};
        if (stat(profile_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            fprintf(stderr, "ERROR - DCQCN profile id %u not found\n", target.profile_id);
            return -1;
        }
    }
    // Value ranges are checked after the target, so a bad target is reported first.
    if (Cobalt::detail::CheckFlags(this, k_value_rules) != 0) return -1;
    return card_action_run<dcqcn_upd_ctxt_s>(this, {
        .selection = dcqcn_selection<UpdateDCQCNCommand>(),
        .work = dcqcn_work(target, dcqcn_upd_cb,
                           [this](dcqcn_upd_ctxt_s& c) {
                               // Runs for each card's context and copies the resolved id and the
                               // flag values into it.
                               c.profile_id = target.profile_id;
                               c.disable = disable;
                               c.params = params;
                           }),
        .line = card_block,
        .result_last_failed = true,
    });
}
