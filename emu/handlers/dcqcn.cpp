// DCQCN profiles of the card's RDMA LIFs (LIF service, endpoint 18): eight
// numbered profiles per RDMA LIF, the first active; a LIF without RDMA has
// none. An update replaces the whole profile.
#include <map>
#include <vector>

#include "cardmsg/jvx_dcqcn_msg.h"
#include "emu/handlers/lif_state.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

// Number of profiles seeded per RDMA LIF; their ids run from 1 to 8.
constexpr uint16_t k_profiles = 8;

struct lif_profiles_s {
    std::vector<dcqcn_profile_s> profiles;  // profile id i + 1
    // DCQCN_NO_ACTIVE_PROFILE until the LIF is seeded, then 1. No handler here changes it
    // afterwards.
    uint32_t active = DCQCN_NO_ACTIVE_PROFILE;
};

struct dcqcn_state_s {
    // Keyed by LIF id; an entry appears the first time an RDMA LIF is looked up.
    std::map<uint16_t, lif_profiles_s> by_lif;
};

// Values as RoCE deployments commonly tune them; later profiles react more
// gently, and the last ones are spare (disabled).
dcqcn_profile_s seed_profile(int card, uint32_t id) {
    dcqcn_profile_s p{};
    p.disabled = id > 4;
    p.rate_increase_in_ai_phase = 5 * id;
    p.rate_increase_byte_count = 32767;
    p.clamp_target_rate = id % 2;
    p.clamp_target_rate_after_time_increment = 1;
    p.alpha_update_g_value = 1019;
    p.alpha_update_interval = 55;
    p.rate_reduction_coefficient = 11;
    p.rate_increase_in_hai_phase = 50 * id;
    p.initial_alpha_value = 1023;
    p.minimum_decrease_factor = 50;
    p.minimum_rate = 1 + card;
    p.queue_pair_rate = 0;
    p.rate_reduce_monitor_period = 4;
    p.rate_set_on_first_cnp = 0;
    p.rate_increase_threshold = 5;
    p.rate_increase_interval = 300;
    p.token_bucket_size = 800000;
    p.dscp_value_used_for_cnp = 46;
    p.pcp_priority_value_used_for_cnp = 6;
    return p;
}

// The profiles of an RDMA LIF, or null (status set) for any other id.
lif_profiles_s* lif_profiles(emu::card_state& card, uint16_t lif_id, uint32_t* status) {
    emu_lif::lif_s* l = emu_lif::lif_find(card, lif_id);
    if (!l) {
        *status = sdk::SDK_RET_ENTRY_NOT_FOUND;
        return nullptr;
    }
    *status = sdk::SDK_RET_OK;
    if (!l->rdma) return nullptr;
    auto [it, fresh] = card.get<dcqcn_state_s>().by_lif.try_emplace(lif_id);
    if (fresh) {
        for (uint32_t id = 1; id <= k_profiles; id++) it->second.profiles.push_back(seed_profile(card.topo.index, id));
        it->second.active = 1;
    }
    return &it->second;
}

dcqcn_profile_s* profile_find(emu::card_state& card, uint16_t lif_id, uint32_t profile_id, uint32_t* status) {
    lif_profiles_s* lp = lif_profiles(card, lif_id, status);
    if (*status != sdk::SDK_RET_OK) return nullptr;
    // A LIF without RDMA, or an id of 0 or above 8, is reported as not found here, although the
    // summary answers OK for such a LIF.
    if (!lp || profile_id == 0 || profile_id > lp->profiles.size()) {
        *status = sdk::SDK_RET_ENTRY_NOT_FOUND;
        return nullptr;
    }
    return &lp->profiles[profile_id - 1];
}

void dcqcn_summary_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    dcqcn_summary_rsp_s r{};
    // Set first so that a LIF without RDMA, or an unknown one, answers with no active profile and
    // zero profiles.
    r.active_profile_id = DCQCN_NO_ACTIVE_PROFILE;
    if (lif_profiles_s* lp = lif_profiles(card, req.as<lif_id_req_s>().lif_id, &r.status)) {
        r.num_profiles = static_cast<uint16_t>(lp->profiles.size());
        r.active_profile_id = lp->active;
    }
    rsp.set(r);
}

void dcqcn_profile_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<dcqcn_profile_get_req_s>();
    dcqcn_profile_get_rsp_s r{};
    if (dcqcn_profile_s* p = profile_find(card, q.lif_id, q.profile_id, &r.status)) r.profile = *p;
    rsp.set(r);
}

void dcqcn_profile_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    svc_status_rsp_s r{};
    // The body must be exactly one update request. The whole profile is replaced with no check of
    // its fields, including its disabled flag.
    if (req.len != sizeof(dcqcn_profile_update_req_s)) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    } else {
        const auto q = req.as<dcqcn_profile_update_req_s>();
        if (dcqcn_profile_s* p = profile_find(card, q.lif_id, q.profile_id, &r.status)) *p = q.profile;
    }
    rsp.set(r);
}

}  // namespace

EMU_MSG_HANDLER(k_dcqcn_summary_get_msg, dcqcn_summary_get);
EMU_MSG_HANDLER(k_dcqcn_profile_get_msg, dcqcn_profile_get);
EMU_MSG_HANDLER(k_dcqcn_profile_update_msg, dcqcn_profile_update);
