// Wire records of the DCQCN profile messages of the LIF service (endpoint
// 18). Little-endian as the host lays them out; the card emulator answers
// from the same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_lif_msg.h"

constexpr uint32_t DCQCN_PROFILE_GET_OPCODE = 0x1001a;
constexpr uint32_t DCQCN_PROFILE_UPDATE_OPCODE = 0x1001b;
constexpr uint32_t DCQCN_PROFILE_SUMMARY_GET_OPCODE = 0x1001c;

// active_profile_id when no profile is active.
constexpr uint32_t DCQCN_NO_ACTIVE_PROFILE = 0xffffffff;

// DCQCN_PROFILE_SUMMARY_GET: request lif_id_req_s.
struct dcqcn_summary_rsp_s {
    uint32_t status;
    uint16_t num_profiles;  // profiles are numbered 1 to num_profiles
    uint16_t rsvd;
    uint32_t active_profile_id;
};
static_assert(sizeof(dcqcn_summary_rsp_s) == 12);

// One profile's parameters, as the profile reply and the update request
// carry them from byte 8 on.
struct dcqcn_profile_s {
    uint8_t disabled;  // 1: the profile is off
    uint8_t rsvd0[3];
    uint32_t rate_increase_in_ai_phase;  // Mbps
    uint32_t rate_increase_byte_count;
    uint8_t clamp_target_rate;
    uint8_t clamp_target_rate_after_time_increment;
    uint8_t rsvd1[2];
    uint32_t alpha_update_g_value;
    uint32_t alpha_update_interval;  // microseconds
    uint32_t rate_reduction_coefficient;
    uint32_t rate_increase_in_hai_phase;  // Mbps
    uint32_t initial_alpha_value;
    uint32_t minimum_decrease_factor;
    uint32_t minimum_rate;  // Mbps
    uint32_t queue_pair_rate;
    uint32_t rate_reduce_monitor_period;  // microseconds
    uint32_t rate_set_on_first_cnp;
    uint32_t rate_increase_threshold;
    uint32_t rate_increase_interval;
    uint32_t token_bucket_size;
    uint32_t dscp_value_used_for_cnp;
    uint32_t pcp_priority_value_used_for_cnp;
};
static_assert(sizeof(dcqcn_profile_s) == 76);

struct dcqcn_profile_get_req_s {
    uint16_t lif_id;
    uint16_t rsvd;
    uint32_t profile_id;
};
static_assert(sizeof(dcqcn_profile_get_req_s) == 8);

struct dcqcn_profile_get_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    dcqcn_profile_s profile;
};
static_assert(sizeof(dcqcn_profile_get_rsp_s) == 84);
static_assert(offsetof(dcqcn_profile_get_rsp_s, profile) + offsetof(dcqcn_profile_s, clamp_target_rate) == 20);
static_assert(offsetof(dcqcn_profile_get_rsp_s, profile) + offsetof(dcqcn_profile_s, alpha_update_g_value) == 24);
static_assert(offsetof(dcqcn_profile_get_rsp_s, profile) + offsetof(dcqcn_profile_s, pcp_priority_value_used_for_cnp) ==
              80);

// DCQCN_PROFILE_UPDATE: the whole profile; reply svc_status_rsp_s.
struct dcqcn_profile_update_req_s {
    uint16_t lif_id;
    uint16_t rsvd;
    uint32_t profile_id;
    dcqcn_profile_s profile;
};
static_assert(sizeof(dcqcn_profile_update_req_s) == 84);

// Messages.
inline constexpr auto k_dcqcn_summary_get_msg = card_msg_declare<lif_id_req_s, dcqcn_summary_rsp_s>(
    JVX_EP_LIF, DCQCN_PROFILE_SUMMARY_GET_OPCODE, "DCQCN_PROFILE_SUMMARY_GET", "get DCQCN summary");
inline constexpr auto k_dcqcn_profile_get_msg = card_msg_declare<dcqcn_profile_get_req_s, dcqcn_profile_get_rsp_s>(
    JVX_EP_LIF, DCQCN_PROFILE_GET_OPCODE, "DCQCN_PROFILE_GET", "get DCQCN profile");
inline constexpr auto k_dcqcn_profile_update_msg = card_msg_declare<dcqcn_profile_update_req_s, svc_status_rsp_s>(
    JVX_EP_LIF, DCQCN_PROFILE_UPDATE_OPCODE, "DCQCN_PROFILE_UPDATE", "update DCQCN profile");
