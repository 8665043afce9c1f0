/*
 * Holds the DCQCN helpers that show dcqcn and update dcqcn share: a constant table that maps host
 * driver parameter file names to labels and JSON keys, the query for the card's configuration
 * preference, and the resolution of which RoCE devices and cards a command targets. On the main
 * thread dcqcn_target_device_resolve runs first, then dcqcn_inventory_cards when no card is named.
 * Each worker then calls dcqcn_backend_resolve, which reads the preference and lists devices over
 * one card channel that stays open for later messages. The inventory gives RoCE names as one
 * blank-separated string, which is split here.
 */
#include "commands/dcqcn/dcqcn_common.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_select.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "commands/rdma/rdma_host.h"

namespace {

// Looked up by file name only. Files not listed here are skipped by the readers. The order of this
// table does not set the output order: host parameters come in the order the directory lists them.
constexpr dcqcn_param_s k_dcqcn_params[] = {
    {"ai_rate", "Rate increase in AI phase", "rate_increase_in_ai_phase"},
    {"byte_reset", "Rate increase byte count", "rate_increase_byte_count"},
    {"clamp_tgt_rate", "Clamp target rate", "clamp_target_rate"},
    {"dce_tcp_g", "Alpha update G value", "alpha_update_g_value"},
    {"dce_tcp_rtt", "Alpha update interval", "alpha_update_interval"},
    {"hai_rate", "Rate increase in HAI phase", "rate_increase_in_hai_phase"},
    {"initial_alpha_value", "Initial alpha value", "initial_alpha_value"},
    {"min_rate", "Minimum rate", "minimum_rate"},
    {"rate_reduce_monitor_period", "Rate reduce monitor period", "rate_reduce_monitor_period"},
    {"threshold", "Rate increase threshold", "rate_increase_threshold"},
    {"time_reset", "Rate increase interval", "rate_increase_interval"},
    {"token_bucket_size", "Token bucket size", "token_bucket_size"},
    {"cnp_dscp", "DSCP value used for CNP", "dscp_value_used_for_cnp"},
};

}  // namespace

// A linear scan over 13 entries where the first match wins.
const dcqcn_param_s* dcqcn_param_find(std::string_view file) {
    for (const dcqcn_param_s& p : k_dcqcn_params) {
        if (p.file == file) return &p;
    }
    return nullptr;
}

int card_config_preference_get(const jvx_card_handle_s& handle, card_ipc_channel_s* ch, uint8_t* mode,
                               std::string* error) {
    // The IPC calls address a card_s, so the handle's UUID and BDF are copied into one.
    card_s card;
    card.uuid = handle.uuid;
    card.bdf = handle.bdf;
    // A channel left open by an earlier call on this worker is reused, so only the first call
    // opens it.
    if (!ch->is_open) {
        *error = card_ipc_open(ch, card);
        if (!error->empty()) return -1;
    }
    card_config_preference_get_rsp_s rsp{};
    *error = card_ipc_exchange(ch, card, k_card_config_preference_get_msg, card_config_preference_get_req_s{}, &rsp);
    if (!error->empty()) {
        // Closing after a failed exchange makes the next call on this channel reopen it instead of
        // reusing it.
        ch->close();
        return -1;
    }
    *mode = rsp.preference;
    return 0;
}

std::string dcqcn_dir_of(const std::string& roce_device) { return "/sys/class/infiniband/" + roce_device + "/dcqcn"; }

namespace {

// The name becomes a path below /sys/class/infiniband that update dcqcn
// writes as root: one path component only.
bool roce_name_ok(const std::string& name) {
    // An empty name would give /sys/class/infiniband//dcqcn, and ".." would climb out of the class
    // directory.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Splits only on the space character and drops empty pieces, so repeated, leading or trailing
// blanks yield no empty names. For example, "a  b " gives {"a", "b"}. Tabs stay inside names.
std::vector<std::string> roce_names_split(const std::string& names) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < names.size()) {
        const size_t end = names.find(' ', i);
        const size_t stop = end == std::string::npos ? names.size() : end;
        if (stop > i) out.push_back(names.substr(i, stop - i));
        // stop + 1 steps over the blank. When stop is the string's end, i passes size and the loop
        // ends.
        i = stop + 1;
    }
    return out;
}

}  // namespace

// Only whole names match, so "roce1" is not found in "roce10".
bool dcqcn_roce_names_have(const std::string& names, const std::string& name) {
    for (const std::string& n : roce_names_split(names)) {
        if (n == name) return true;
    }
    return false;
}

// A record with no RoCE name still yields one device with an empty name so that its LIF is kept.
// The host back end later skips such devices, and the card back end shows their name as "-".
std::vector<dcqcn_device_s> dcqcn_devices_of(const std::vector<rdma_host_device_s>& records) {
    std::vector<dcqcn_device_s> out;
    for (const rdma_host_device_s& rec : records) {
        const std::vector<std::string> names = roce_names_split(rec.roce_device);
        if (names.empty()) out.push_back({rec.lif_uuid, ""});
        for (const std::string& n : names) out.push_back({rec.lif_uuid, n});
    }
    return out;
}

std::vector<dcqcn_device_s> dcqcn_card_devices_get(const jvx_card_handle_s& handle, card_ipc_channel_s* ch,
                                                   const std::string& roce_device, const std::string& lif_uuid,
                                                   int32_t* status, std::string* error) {
    // A named device skips the card listing: the pair comes straight from the target, with the LIF
    // found on the main thread (empty when cards were named).
    if (!roce_device.empty()) return {{lif_uuid, roce_device}};
    rdma_device_get_ctxt_s list;
    list.card.uuid = handle.uuid;
    list.card.bdf = handle.bdf;
    list.addrs = false;
    rdma_device_get(list, ch);
    // *status and *error are written only on failure, so a caller's earlier values survive a
    // listing that succeeds.
    if (list.status != 0) {
        *status = list.status;
        *error = list.error;
    }
    return dcqcn_devices_of(list.devices);
}

dcqcn_backend_e dcqcn_backend_resolve(const jvx_card_handle_s& handle, card_ipc_channel_s* ch,
                                      const std::string& roce_device, const std::string& lif_uuid,
                                      std::vector<dcqcn_device_s>* devs, int32_t* status, std::string* error) {
    uint8_t mode = 0;
    if (card_config_preference_get(handle, ch, &mode, error) != 0) {
        *status = -1;
        return dcqcn_backend_e::failed;
    }
    *devs = dcqcn_card_devices_get(handle, ch, roce_device, lif_uuid, status, error);
    // WORKLOAD maps to the host files back end and PROVIDER to the card. Any other value fails
    // with status 1 and the number in the text, for example "Invalid config preference mode 7".
    if (mode == CARD_CONFIG_PREFERENCE_WORKLOAD) return dcqcn_backend_e::host_files;
    if (mode != CARD_CONFIG_PREFERENCE_PROVIDER) {
        *status = 1;
        *error = nic_msg_format(handle, "ERROR - Invalid config preference mode " + std::to_string(mode));
        return dcqcn_backend_e::failed;
    }
    // A device named by ROCE_DEVICE with cards from --card or --bdf has no
    // LIF, and the card knows its profiles only by LIF.
    if (!roce_device.empty() && lif_uuid.empty()) {
        *status = -1;
        *error = nic_msg_format(handle, "ERROR - Lif associated with specified ROCE device is not found\n");
        return dcqcn_backend_e::failed;
    }
    return dcqcn_backend_e::card;
}

int32_t dcqcn_target_device_resolve(dcqcn_target_s* t, bool cards_named, bool profile_given,
                                    const char* profile_env_msg, const char* profile_missing_msg) {
    // This is checked before ROCE_DEVICE is read, so only the flag conflicts with --card or --bdf.
    if (cards_named && !t->roce_device.empty()) {
        fputs("ERROR - cannot specify ROCE device with card UUID(s) or PCIe BDF(s)\n", stderr);
        return -1;
    }
    t->profile_named = profile_given;
    if (!profile_given) {
        // The environment is consulted only when the flag was not given, so a flag value always
        // takes precedence.
        if (const char* env = getenv("DCQCN_PROFILE_ID")) {
            if (sscanf(env, "%u", &t->profile_id) != 1) {
                fprintf(stderr, profile_env_msg, env);
                return -1;
            }
            // Read as the flag reads its value: "4294967295" (or "-1", which
            // "%u" wraps to it) names no profile there either.
            t->profile_named = t->profile_id != DCQCN_PROFILE_ID_UNNAMED;
        }
        // A null profile_missing_msg, as show dcqcn passes, lets the command go on with no profile
        // id.
        if (profile_missing_msg && !t->profile_named) {
            fputs(profile_missing_msg, stderr);
            return -1;
        }
    }
    bool named = !t->roce_device.empty();
    if (!named) {
        if (const char* env = getenv("ROCE_DEVICE")) {
            t->roce_device = env;
            named = true;
        }
    }
    if (named) {
        struct stat st {};
        t->dcqcn_dir = dcqcn_dir_of(t->roce_device);
        // The name check comes first through short-circuiting, so no stat is made for a path that
        // would leave the class directory. The device must then have a dcqcn directory.
        if (!roce_name_ok(t->roce_device) || stat(t->dcqcn_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            fprintf(stderr, "ERROR - ROCE device %s not found\n", t->roce_device.c_str());
            return -1;
        }
    }
    return 0;
}

int32_t dcqcn_inventory_cards(dcqcn_target_s* t, std::vector<jvx_card_handle_s>* handles) {
    // One handle is kept per card UUID, in inventory order. Handles the caller already put in
    // *handles also count as taken.
    const bool named = !t->roce_device.empty();
    std::vector<rdma_host_device_s> devices;
    std::string error;
    if (rdma_device_list_get(&devices, &error, false) != 0) {
        fputs(error.c_str(), stderr);
        return -1;
    }
    for (const rdma_host_device_s& dev : devices) {
        // With a device named, only records whose blank-separated RoCE names include it are kept.
        if (named && !dcqcn_roce_names_have(dev.roce_device, t->roce_device)) continue;
        bool taken = false;
        for (const jvx_card_handle_s& h : *handles) taken = taken || h.uuid == dev.card.uuid;
        if (taken) continue;
        handles->push_back({dev.card.uuid, dev.card.bdf});
        // Each record that is kept overwrites lif_uuid, so the target carries the LIF of the last
        // one kept.
        t->lif_uuid = dev.lif_uuid;
    }
    // When no handle was collected, the call fails with the same text whether or not a device was
    // named.
    if (handles->empty()) {
        fputs("ERROR - Lif associated with specified ROCE device is not found\n", stderr);
        return -1;
    }
    return 0;
}
