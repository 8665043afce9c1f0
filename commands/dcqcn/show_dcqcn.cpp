/*
 * Implements show dcqcn. After the main thread resolves the RoCE device and profile id, a worker
 * on each card runs dcqcn_get_cb. The worker reads the card's configuration preference to learn
 * where the profiles live, then reads them from the host's sysfs files or from the card through
 * the DCQCN API. Each worker fills a dcqcn_get_ctxt_s with one result per RoCE device, and
 * dcqcn_card_row and dcqcn_device_row render these as text sections or as nested JSON lists. The
 * same out_field calls carry a text label and a JSON key.
 */
#include "commands/dcqcn/show_dcqcn.h"

#include <cstdio>

#include "api/jvx_common.h"
#include "api/jvx_dcqcn.h"
#include "api/jvx_status.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_card_svc_msg.h"

using Cobalt::detail::Command;

// --active-profile is hidden from usage but is still parsed into active_only.
void ShowDCQCNCommand::RegisterFlags() {
    dcqcn_target_flags_add(this);
    Command::AddFlag(this, &active_only, "active-profile",
                     {.shorthand = "a", .usage = "Show active DCQCN profile only", .hidden = true});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show DCQCN parameters in json format"});
    Command::AddPersistentFlag(this, &card, "card",
                               {.shorthand = "c", .usage = k_card_flag_usage, .value_name = k_card_flag_value_name});
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
}

namespace {

// The card's profile parameters in output order.
std::vector<dcqcn_param_val_s> card_params_of(const jvx_dcqcn_profile_get_rsp_s& p) {
    // Values are copied field by field from the card response. flag marks the two clamp fields,
    // whose JSON value is true or false. This list holds parameters the host table lacks, so card
    // and host profiles show different sets.
    return {
        {"Rate increase in AI phase", "rate_increase_in_ai_phase", p.rate_increase_in_ai_phase, false},
        {"Rate increase byte count", "rate_increase_byte_count", p.rate_increase_byte_count, false},
        {"Clamp target rate", "clamp_target_rate", p.clamp_target_rate, true},
        {"Clamp target rate after time increment", "clamp_target_rate_after_time_increment",
         p.clamp_target_rate_after_time_increment, true},
        {"Alpha update G value", "alpha_update_g_value", p.alpha_update_g_value, false},
        {"Alpha update interval", "alpha_update_interval", p.alpha_update_interval, false},
        {"Rate reduction coefficient", "rate_reduction_coefficient", p.rate_reduction_coefficient, false},
        {"Rate increase in HAI phase", "rate_increase_in_hai_phase", p.rate_increase_in_hai_phase, false},
        {"Initial alpha value", "initial_alpha_value", p.initial_alpha_value, false},
        {"Minimum decrease factor", "minimum_decrease_factor", p.minimum_decrease_factor, false},
        {"Minimum rate", "minimum_rate", p.minimum_rate, false},
        {"Queue-pair rate", "queue_pair_rate", p.queue_pair_rate, false},
        {"Rate reduce monitor period", "rate_reduce_monitor_period", p.rate_reduce_monitor_period, false},
        {"Rate set on first CNP", "rate_set_on_first_cnp", p.rate_set_on_first_cnp, false},
        {"Rate increase threshold", "rate_increase_threshold", p.rate_increase_threshold, false},
        {"Rate increase interval", "rate_increase_interval", p.rate_increase_interval, false},
        {"Token bucket size", "token_bucket_size", p.token_bucket_size, false},
        {"DSCP value used for CNP", "dscp_value_used_for_cnp", p.dscp_value_used_for_cnp, false},
        {"PCP priority value used for CNP", "pcp_priority_value_used_for_cnp", p.pcp_priority_value_used_for_cnp,
         false},
    };
}

// One device on the card back end: its entry, whatever happened.
dcqcn_get_result_s card_device_get(dcqcn_get_ctxt_s& ctxt, const dcqcn_device_s& dev) {
    // result starts at -1, so every early return reports a failure. Only a summary that succeeds
    // and passes the id check sets it to 0.
    dcqcn_get_result_s entry;
    entry.result = -1;
    jvx_dcqcn_summary_get_req_s sreq{ctxt.handle, dev.lif_uuid};
    jvx_dcqcn_summary_get_rsp_s srsp;
    if (jvx_dcqcn_summary_get(&sreq, &srsp) != JVX_STATUS_OK) {
        ctxt.error = srsp.error;
        return entry;
    }
    // Card profile ids run from 1 to num_profiles, so a requested id above the count is not found.
    // With 4 profiles, for example, id 5 fails here.
    if (ctxt.profile_id && *ctxt.profile_id > srsp.num_profiles) {
        ctxt.error = nic_msg_format(ctxt.handle,
                                    "ERROR - DCQCN profile id " + std::to_string(*ctxt.profile_id) + " not found\n");
        return entry;
    }
    entry.result = 0;
    entry.header = true;
    entry.lif = dev.lif_uuid;
    // A device with no RoCE name is shown as "-" rather than as a blank.
    entry.name = dev.roce_device.empty() ? "-" : dev.roce_device;
    std::optional<uint32_t> selected = ctxt.profile_id;
    // --active-profile replaces any requested id with the active one. With no active profile, the
    // entry keeps only its header and the notice.
    if (ctxt.active_only) {
        if (srsp.active_profile_id == JVX_DCQCN_NO_ACTIVE_PROFILE) {
            entry.no_active = true;
            return entry;
        }
        selected = srsp.active_profile_id;
    }
    // Profiles are fetched one at a time: all of them, or only the selected id. The first failed
    // fetch stops the loop, keeps the profiles already read and records the status text that is
    // shown after them.
    for (uint32_t id = 1; id <= srsp.num_profiles; id++) {
        if (selected && id != *selected) continue;
        jvx_dcqcn_profile_get_req_s preq{ctxt.handle, dev.lif_uuid, id};
        jvx_dcqcn_profile_get_rsp_s p;
        const jvx_status_e rc = jvx_dcqcn_profile_get(&preq, &p);
        if (rc != JVX_STATUS_OK) {
            entry.failed_status = jvx_status_to_str(rc);
            entry.result = -1;
            break;
        }
        // enabled is the inverse of the card's disabled flag, whereas on the host it marks the
        // active profile.
        entry.profiles.push_back({id, !p.disabled, card_params_of(p)});
    }
    return entry;
}

const std::string k_card_rule(90, '-');
const std::string k_device_rule(90, '*');

// A RoCE device's lines, or its object in the card's list. A device shows
// the lines of its profile parameters that are not 0, its JSON every one.
void dcqcn_device_row(out_fields_s& out, const dcqcn_get_result_s& r) {
    // Only entries that got past the summary and id check have a header, so a failed card entry
    // shows just its status and the rule.
    if (r.header) {
        out_section(out, {.fmt = "%-42s : %s\n"}, [&] {
            // When there is no active profile, out_label_if gives no text label, so these fields
            // go to JSON only and the notice below names the device in text.
            out_field(out, out_label_if(!r.no_active, "Lif id"), "lif", r.lif);
            out_field(out, out_label_if(!r.no_active, "ROCE device"), "name", r.name);
        });
    }
    // Host notices name only the device, and card notices add the LIF.
    if (r.no_active && r.host) out_textf(out, "Active profile not found for ROCE device %s\n", r.name.c_str());
    if (r.no_active && !r.host) {
        out_textf(out, "Active profile not found for ROCE device %s, lif %s\n", r.name.c_str(), r.lif.c_str());
    }
    const out_list_s profiles = out_list(out, {.key = "dcqcn_profile"});
    out_section(out, {.fmt = "  %-40s : %s\n"}, [&] {
        for (const dcqcn_profile_rec_s& p : r.profiles) {
            out_item(out, profiles, [&] {
                out_field(out, "DCQCN profile id", "id", out_val_s::num(p.id).quoted());
                out_field(out, "Status", "status", p.enabled ? "Enabled" : "Disabled", p.enabled ? "enabled" : "disabled");
                for (const dcqcn_param_val_s& v : p.params) {
                    const out_val_s value = out_val_s::num(v.value).quoted();
                    // Parameters equal to 0 lose their text label and appear only in JSON. Flagged
                    // parameters are true or false there.
                    out_field(out, out_label_if(v.value != 0, v.label), v.key, value,
                              v.flag ? out_val_s(v.value ? "true" : "false") : value);
                }
                // The host's profiles each end in a blank line, the card's run on.
                if (r.host) out_textf(out, "\n");
            });
        }
        // A failed profile fetch shows as a text-only Status line after the profiles read before
        // it.
        if (!r.failed_status.empty()) out_field(out, "Status", nullptr, r.failed_status);
    });
    // Every device ends with the asterisk rule and a blank line, including a failed one.
    out_textf(out, "%s\n\n", k_device_rule.c_str());
}

}  // namespace

// Text gets the card's header line and dash rule. JSON gets only the card UUID as id, then a
// roce_device list that is written as an empty list when the card has no results.
void dcqcn_card_row(out_fields_s& out, const dcqcn_get_ctxt_s& c) {
    out_textf(out, "NIC : %s (%s)\n%s\n\n", c.handle.uuid.c_str(), c.handle.bdf.c_str(), k_card_rule.c_str());
    out_field(out, nullptr, "id", c.handle.uuid);
    const out_list_s devices = out_list(out, {.key = "roce_device", .empty = JSON_EMPTY_LIST});
    for (const dcqcn_get_result_s& r : c.results) out_item(out, devices, [&] { dcqcn_device_row(out, r); });
}

void dcqcn_get_cb(dcqcn_get_ctxt_s& ctxt) {
    ctxt.status = 0;
    // One channel carries every message of the worker to its card: the
    // preference, the LIF walk, then the API's summary and profile reads,
    // which would each cost the card a connection of their own.
    jvx_card_channel_keep kept;
    kept.bdf = ctxt.handle.bdf;
    std::vector<dcqcn_device_s> devs;
    // failed leaves results empty, with the status and text from the resolution. In the other
    // cases a listing failure leaves status set, but the back end still runs on the devices that
    // were found.
    switch (dcqcn_backend_resolve(ctxt.handle, &kept.ch, ctxt.roce_device, ctxt.lif_uuid, &devs, &ctxt.status,
                                  &ctxt.error)) {
        case dcqcn_backend_e::host_files:
            // The return value is not needed because the function reports through ctxt.
            dcqcn_host_profiles_get(ctxt, devs);
            break;
        case dcqcn_backend_e::card:
            for (const dcqcn_device_s& dev : devs) {
                ctxt.results.push_back(card_device_get(ctxt, dev));
                // One failed device marks the card as failed, but the remaining devices are still
                // read.
                if (ctxt.results.back().result != 0) ctxt.status = -1;
            }
            break;
        case dcqcn_backend_e::failed:
            break;
    }
}

int ShowDCQCNCommand::Run(const std::vector<std::string>& args) {
    // Naming cards with --card or --bdf forbids --roce-device. Show passes no missing-profile
    // message, so with no id every profile is read.
    if (dcqcn_target_device_resolve(&target, !card.empty() || !bdf.empty(),
                                    Cobalt::detail::FlagGiven(this, "profile-id"),
                                    "ERROR - unable to read dcqcn profile id from '%s' environment variable\n",
                                    nullptr) != 0) {
        return -1;
    }
    // dcqcn_work captures target by reference, so each worker's fill step reads the member after
    // the selection has set it, including the LIF found in the inventory walk.
    return card_view_run<dcqcn_get_ctxt_s>(this, {
        .selection = dcqcn_selection<ShowDCQCNCommand>(),
        .work = dcqcn_work(target, dcqcn_get_cb,
                           [this](dcqcn_get_ctxt_s& c) {
                               // This is empty when neither the flag nor DCQCN_PROFILE_ID named an
                               // id, so each worker reads all profiles.
                               c.profile_id = target.profile();
                               c.active_only = active_only;
                           }),
        .errors = {.blank_first = true, .blank_after_errors = true},
        .row = dcqcn_card_row,
        // A card that failed part-way shows what it found; in JSON a card
        // that found no device at all is left out.
        .text_failed = true,
        .json_failed = true,
        .skip = [this](const dcqcn_get_ctxt_s& c) { return json && c.results.empty(); },
        .result_last_failed = true,
        .json_streamed = true,
    });
}
