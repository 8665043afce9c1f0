#include "commands/dcqcn/show_dcqcn.h"

#include <cstdio>

#include "api/jvx_dcqcn.h"
#include "api/jvx_status.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_card_svc_msg.h"

using Cobalt::detail::Command;

void ShowDCQCNCommand::RegisterFlags() {
    Command::AddFlag(this, &target.roce_device, "roce-device",
                     {.shorthand = "r", .usage = "Specify name of ROCE device", .value_name = "roce-device"});
    Command::AddFlag(this, &target.profile_id, "profile-id",
                     {.shorthand = "i",
                      .usage = "Specify DCQCN profile id",
                      .value_name = "dcqcn-profile-id",
                      .default_value = DCQCN_NOT_GIVEN});
    Command::AddFlag(this, &active_only, "active-profile",
                     {.shorthand = "a", .usage = "Show active DCQCN profile only", .hidden = true});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show DCQCN parameters in json format"});
    Command::AddPersistentFlag(this, &card, "card",
                               {.shorthand = "c", .usage = k_card_flag_usage, .value_name = k_card_flag_value_name});
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
}

namespace {

std::string field(const char* label, int width, const std::string& value) {
    char buf[96];
    snprintf(buf, sizeof(buf), "%-*s : ", width, label);
    return buf + value + "\n";
}

struct card_param_s {
    const char* label;
    const char* key;
    uint32_t value;
    bool flag;
};

// The card's profile parameters in output order.
std::vector<card_param_s> card_params_of(const jvx_dcqcn_profile_get_rsp_s& p) {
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
    dcqcn_get_result_s entry;
    entry.result = -1;
    jvx_dcqcn_summary_get_req_s sreq{ctxt.handle, dev.lif_uuid};
    jvx_dcqcn_summary_get_rsp_s srsp;
    if (jvx_dcqcn_summary_get(&sreq, &srsp) != JVX_STATUS_OK) {
        ctxt.error = srsp.error;
        return entry;
    }
    if (ctxt.profile_id != DCQCN_NOT_GIVEN && ctxt.profile_id > srsp.num_profiles) {
        ctxt.error = nic_msg_format(ctxt.handle,
                                    "ERROR - DCQCN profile id " + std::to_string(ctxt.profile_id) + " not found\n");
        return entry;
    }
    entry.result = 0;
    const std::string name = dev.roce_device.empty() ? "-" : dev.roce_device;
    entry.header = true;
    entry.lif = dev.lif_uuid;
    entry.name = name;
    std::string text = field("Lif id", 42, dev.lif_uuid) + field("ROCE device", 42, name);
    uint32_t selected = ctxt.profile_id;
    if (ctxt.active_only) {
        selected = srsp.active_profile_id;
        if (selected == JVX_DCQCN_NO_ACTIVE_PROFILE) {
            entry.text = "Active profile not found for ROCE device " + name + ", lif " + dev.lif_uuid + "\n";
            return entry;
        }
    }
    for (uint32_t id = 1; id <= srsp.num_profiles; id++) {
        if (selected != DCQCN_NOT_GIVEN && id != selected) continue;
        jvx_dcqcn_profile_get_req_s preq{ctxt.handle, dev.lif_uuid, id};
        jvx_dcqcn_profile_get_rsp_s p;
        const jvx_status_e rc = jvx_dcqcn_profile_get(&preq, &p);
        if (rc != JVX_STATUS_OK) {
            text += "  " + field("Status", 40, jvx_status_to_str(rc));
            entry.result = -1;
            break;
        }
        const char* status = p.disabled ? "disabled" : "enabled";
        text += "  " + field("DCQCN profile id", 40, std::to_string(id));
        text += "  " + field("Status", 40, p.disabled ? "Disabled" : "Enabled");
        dcqcn_json_fields_t prof = {{"id", std::to_string(id)}, {"status", status}};
        for (const card_param_s& param : card_params_of(p)) {
            if (param.value != 0) text += "  " + field(param.label, 40, std::to_string(param.value));
            prof.emplace_back(param.key, param.flag ? (param.value ? "true" : "false") : std::to_string(param.value));
        }
        entry.profiles.push_back(std::move(prof));
    }
    entry.text = std::move(text);
    return entry;
}

}  // namespace

void dcqcn_get_cb(dcqcn_get_ctxt_s& ctxt) {
    ctxt.status = 0;
    std::vector<dcqcn_device_s> devs;
    switch (dcqcn_backend_resolve(ctxt.handle, ctxt.roce_device, ctxt.lif_uuid, &devs, &ctxt.status, &ctxt.error)) {
        case dcqcn_backend_e::host_files:
            dcqcn_host_profiles_get(ctxt, devs);
            break;
        case dcqcn_backend_e::card:
            for (const dcqcn_device_s& dev : devs) {
                ctxt.results.push_back(card_device_get(ctxt, dev));
                if (ctxt.results.back().result != 0) ctxt.status = -1;
            }
            break;
        case dcqcn_backend_e::failed:
            break;
    }
}

int ShowDCQCNCommand::Run(const std::vector<std::string>& args) {
    if (dcqcn_target_device_resolve(&target, !card.empty() || !bdf.empty(),
                                    "ERROR - unable to read dcqcn profile id from '%s' environment variable\n",
                                    nullptr) != 0) {
        return -1;
    }
    return card_view_run<dcqcn_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_HANDLES,
                      .unnamed = [](card_cmd_s* cmd) {
                          auto* self = static_cast<ShowDCQCNCommand*>(cmd);
                          return dcqcn_inventory_cards(&self->target, &self->handles);
                      }},
        .work = {.cb = dcqcn_get_cb,
                 .timeout_s = 10,
                 .fill =
                     [this](dcqcn_get_ctxt_s& c) {
                         c.roce_device = target.roce_device;
                         c.lif_uuid = target.lif_uuid;
                         c.profile_id = target.profile_id;
                         c.active_only = active_only;
                         c.json = json;
                     },
                 .bus_scan_shared = true},
        .report = [this](const std::vector<std::shared_ptr<dcqcn_get_ctxt_s>>& ctxts) -> int {
            card_error_pass(ctxts, {.blank_first = true, .blank_after_errors = true});
            const std::string stars(90, '*');
            json_doc_s doc;
            for (const auto& c : ctxts) {
                if (!json) {
                    printf("NIC : %s (%s)\n%s\n\n", c->handle.uuid.c_str(), c->handle.bdf.c_str(),
                           std::string(90, '-').c_str());
                    for (const dcqcn_get_result_s& r : c->results) {
                        printf("%s%s\n\n", r.text.c_str(), stars.c_str());
                    }
                    continue;
                }
                // A card that gave no entry is left out of the list.
                if (c->results.empty()) continue;
                json_obj_s* nic = json_nic_add(&doc);
                json_put(nic, "id", c->handle.uuid);
                json_obj_s* devs = json_put_arr(nic, "roce_device");
                for (const dcqcn_get_result_s& r : c->results) {
                    json_obj_s* dev = json_put_obj(devs, "");
                    if (r.header) {
                        json_put(dev, "lif", r.lif);
                        json_put(dev, "name", r.name);
                    }
                    json_obj_s* profs = json_put_arr(dev, "dcqcn_profile", JSON_EMPTY_TEXT);
                    for (const dcqcn_json_fields_t& p : r.profiles) {
                        json_obj_s* prof = json_put_obj(profs, "");
                        for (const auto& [k, v] : p) json_put(prof, k, v);
                    }
                }
            }
            if (json) json_doc_print(doc);
            return card_result_last_failed(ctxts);
        },
    });
}
