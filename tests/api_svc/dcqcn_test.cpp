// DCQCN profiles against the emulator: eight profiles on each card's RDMA
// LIF (1), the first active, 5 to 8 disabled; none on the other LIFs.
#include "api/jvx_common.h"
#include "api/jvx_dcqcn.h"
#include "api/jvx_util.h"
#include "cardmsg/jvx_dcqcn_msg.h"
#include "tests/api_svc/svc_fixture.h"

namespace {

using svctest::le_hex;
using svctest::SvcApi;

using upd_field_t = uint32_t jvx_dcqcn_profile_upd_req_s::*;
using get_field_t = uint32_t jvx_dcqcn_profile_get_rsp_s::*;

// Stringizes a field name and pairs member pointers to the same-named field in the update request
// and the get response, so one table can write a field through upd and read it back through get.
#define DCQCN_FIELD(f) {#f, &jvx_dcqcn_profile_upd_req_s::f, &jvx_dcqcn_profile_get_rsp_s::f}
// Seventeen numeric parameters. The two clamp settings and the disabled flag are not listed
// because values() appends them separately and the update request takes the clamps as text.
const struct {
    const char* name;
    upd_field_t upd;
    get_field_t get;
} k_fields[] = {
    DCQCN_FIELD(rate_increase_in_ai_phase),  DCQCN_FIELD(rate_increase_byte_count),
    DCQCN_FIELD(alpha_update_g_value),       DCQCN_FIELD(alpha_update_interval),
    DCQCN_FIELD(rate_reduction_coefficient), DCQCN_FIELD(rate_increase_in_hai_phase),
    DCQCN_FIELD(initial_alpha_value),        DCQCN_FIELD(minimum_decrease_factor),
    DCQCN_FIELD(minimum_rate),               DCQCN_FIELD(queue_pair_rate),
    DCQCN_FIELD(rate_reduce_monitor_period), DCQCN_FIELD(rate_set_on_first_cnp),
    DCQCN_FIELD(rate_increase_threshold),    DCQCN_FIELD(rate_increase_interval),
    DCQCN_FIELD(token_bucket_size),          DCQCN_FIELD(dscp_value_used_for_cnp),
    DCQCN_FIELD(pcp_priority_value_used_for_cnp),
};
#undef DCQCN_FIELD

// Everything a profile read shows, for comparisons.
std::vector<uint32_t> values(const jvx_dcqcn_profile_get_rsp_s& p) {
    // Collects the table's fields in order, then both clamps and the disabled flag, so two reads
    // compare equal only when every parameter and the state match.
    std::vector<uint32_t> v;
    for (const auto& f : k_fields) v.push_back(p.*f.get);
    v.push_back(p.clamp_target_rate);
    v.push_back(p.clamp_target_rate_after_time_increment);
    v.push_back(p.disabled);
    return v;
}

class DcqcnApi : public SvcApi {
  protected:
    // Always reads card 0's MAC text and takes two hex digits every three characters, then builds
    // the LIF UUID from the id and those six bytes.
    std::string lif(uint16_t id) {
        const std::string text = emu::ctl({"get", "0", "mac"});
        uint8_t mac[6];
        for (int i = 0; i < 6; i++) mac[i] = static_cast<uint8_t>(std::stoul(text.substr(3 * i, 2), nullptr, 16));
        return jvx_lif_uuid_from_id(id, mac);
    }
    // Reads a profile on LIF 1 of card 0; a failing status is recorded as a test failure but the
    // response is still returned.
    jvx_dcqcn_profile_get_rsp_s profile(uint32_t id) {
        jvx_dcqcn_profile_get_req_s req{handle(), lif(1), id};
        jvx_dcqcn_profile_get_rsp_s rsp;
        EXPECT_EQ(jvx_dcqcn_profile_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        return rsp;
    }
    // Names only the handle, LIF 1 and the profile; every other field keeps the request's own
    // default.
    jvx_dcqcn_profile_upd_req_s update_req(uint32_t id) {
        jvx_dcqcn_profile_upd_req_s req;
        req.handle = handle();
        req.lif_uuid = lif(1);
        req.profile_id = id;
        return req;
    }
};

// LIF 1 has eight profiles with profile 1 active; LIF 3 has none and reports
// JVX_DCQCN_NO_ACTIVE_PROFILE.
TEST_F(DcqcnApi, Summary) {
    struct {
        uint16_t lif;
        uint16_t profiles;
        uint32_t active;
    } cases[] = {{1, 8, 1}, {3, 0, JVX_DCQCN_NO_ACTIVE_PROFILE}};
    for (const auto& c : cases) {
        jvx_dcqcn_summary_get_req_s req{handle(), lif(c.lif)};
        jvx_dcqcn_summary_get_rsp_s rsp;
        ASSERT_EQ(jvx_dcqcn_summary_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        EXPECT_EQ(rsp.num_profiles, c.profiles);
        EXPECT_EQ(rsp.active_profile_id, c.active);
    }
}

TEST_F(DcqcnApi, UpdateWithNothingChangedWritesBackWhatItRead) {
    for (uint32_t id : {1u, 5u}) {  // one enabled, one disabled profile
        SCOPED_TRACE(id);
        const jvx_dcqcn_profile_get_rsp_s before = profile(id);
        EXPECT_EQ(before.disabled, id == 5 ? 1 : 0);
        emu::ctl("log clear");
        jvx_dcqcn_profile_upd_req_s req = update_req(id);
        jvx_dcqcn_profile_upd_rsp_s rsp;
        ASSERT_EQ(jvx_dcqcn_profile_update(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        // Without an explicit enable or disable, the state stays too.
        EXPECT_EQ(values(profile(id)), values(before));

        // The update first reads the profile, so at least one read precedes the single write.
        const auto reads = requests(0, JVX_EP_LIF, DCQCN_PROFILE_GET_OPCODE);
        const auto writes = requests(0, JVX_EP_LIF, DCQCN_PROFILE_UPDATE_OPCODE);
        ASSERT_EQ(writes.size(), 1u);
        ASSERT_GE(reads.size(), 1u);
        // The read payload: LIF id 1 as two little-endian bytes, two zero bytes, then the profile
        // id as four little-endian bytes.
        EXPECT_EQ(reads[0].data, le_hex(1, 2) + le_hex(0, 2) + le_hex(id, 4));
        // The write is 84 bytes and its first 8 bytes (16 hex digits) repeat the read's header.
        EXPECT_EQ(writes[0].len, 84u);
        EXPECT_EQ(writes[0].data.substr(0, 16), le_hex(1, 2) + le_hex(0, 2) + le_hex(id, 4));
    }
}

TEST_F(DcqcnApi, EnableAndDisableOnlyWhenAsked) {
    struct {
        uint32_t id;
        std::optional<bool> disable;
        uint8_t want;
    } cases[] = {{5, false, 0}, {1, true, 1}, {1, std::nullopt, 0}, {5, std::nullopt, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        emu::reset();
        const jvx_dcqcn_profile_get_rsp_s before = profile(c.id);
        jvx_dcqcn_profile_upd_req_s req = update_req(c.id);
        req.disable = c.disable;
        jvx_dcqcn_profile_upd_rsp_s rsp;
        ASSERT_EQ(jvx_dcqcn_profile_update(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        jvx_dcqcn_profile_get_rsp_s after = profile(c.id);
        EXPECT_EQ(after.disabled, c.want);
        // The expected state was checked above, so copying the old flag restricts the next
        // comparison to the parameters.
        after.disabled = before.disabled;
        EXPECT_EQ(values(after), values(before));  // every parameter kept
    }
}

TEST_F(DcqcnApi, EachParameterChangesAlone) {
    for (const auto& f : k_fields) {
        SCOPED_TRACE(f.name);
        emu::reset();
        const jvx_dcqcn_profile_get_rsp_s before = profile(2);
        jvx_dcqcn_profile_upd_req_s req = update_req(2);
        // Only this one field is set; every other field keeps the request default, so the profile
        // read must differ from the earlier one in that field alone.
        req.*f.upd = 0;  // 0 is a value like any other; only 0xffffffff means "unchanged"
        jvx_dcqcn_profile_upd_rsp_s rsp;
        ASSERT_EQ(jvx_dcqcn_profile_update(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        jvx_dcqcn_profile_get_rsp_s want = before;
        want.*f.get = 0;
        EXPECT_EQ(values(profile(2)), values(want));
    }
}

// Only the exact lowercase texts "enable" and "disable" are taken; an empty text leaves the
// setting as it was. Profile 2 starts at 0 and 1.
TEST_F(DcqcnApi, ClampTexts) {
    struct {
        const char* clamp;
        const char* after_inc;
        jvx_status_e status;
        std::string error;
        uint8_t clamp_want, after_inc_want;
    } cases[] = {
        {"disable", "disable", JVX_STATUS_OK, "", 0, 0},
        {"enable", "", JVX_STATUS_OK, "", 1, 1},
        {"Enable", "", JVX_STATUS_INVALID_INPUT, "ERROR - Invalid clamping of target rate value Enable", 0, 1},
        {"", "on", JVX_STATUS_INVALID_INPUT,
         "ERROR - Invalid clamping of target rate after time increment value on", 0, 1},
        {"yes", "no", JVX_STATUS_INVALID_INPUT, "ERROR - Invalid clamping of target rate value yes", 0, 1},
    };
    // In the "yes"/"no" case only the first invalid text is named, and neither setting changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clamp) + "/" + c.after_inc);
        emu::reset();
        ASSERT_EQ(profile(2).clamp_target_rate, 0);  // profile 2 starts unclamped, clamped after increments
        jvx_dcqcn_profile_upd_req_s req = update_req(2);
        req.clamp_target_rate = c.clamp;
        req.clamp_target_rate_after_time_increment = c.after_inc;
        jvx_dcqcn_profile_upd_rsp_s rsp;
        EXPECT_EQ(jvx_dcqcn_profile_update(&req, &rsp), c.status);
        // A refusal's text comes with the prefix and a newline; a success leaves the error empty.
        EXPECT_EQ(rsp.error, c.error.empty() ? "" : prefix() + c.error + "\n");
        const jvx_dcqcn_profile_get_rsp_s after = profile(2);
        EXPECT_EQ(after.clamp_target_rate, c.clamp_want);
        EXPECT_EQ(after.clamp_target_rate_after_time_increment, c.after_inc_want);
        // A refused text writes nothing.
        EXPECT_EQ(requests(0, JVX_EP_LIF, DCQCN_PROFILE_UPDATE_OPCODE).size(), c.status == JVX_STATUS_OK ? 1u : 0u);
    }
}

TEST_F(DcqcnApi, ReadFailuresComeFirst) {
    // The read is checked before the clamping text.
    emu::ctl(emu::fault(0, k_dcqcn_profile_get_msg, "short 1"));
    jvx_dcqcn_profile_upd_req_s req = update_req(1);
    req.clamp_target_rate = "bogus";
    jvx_dcqcn_profile_upd_rsp_s rsp;
    EXPECT_EQ(jvx_dcqcn_profile_update(&req, &rsp), JVX_STATUS_SIZE_MISMATCH);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - DCQCN_PROFILE_GET IPC response size 83 doesn't match expected size 84\n");

    // A profile the LIF does not have.
    emu::reset();
    // LIF 1 has profiles 1 to 8, so profile 9 fails at the read with NOT_FOUND.
    jvx_dcqcn_profile_upd_req_s missing = update_req(9);
    EXPECT_EQ(jvx_dcqcn_profile_update(&missing, &rsp), JVX_STATUS_NOT_FOUND);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to get DCQCN profile, status : " +
                             jvx_status_to_str(JVX_STATUS_NOT_FOUND) + "\n");

    // A write failure comes back as IPC_OP_ERR carrying the errno.
    emu::ctl(emu::fault(0, k_dcqcn_profile_update_msg, "errno 7"));
    jvx_dcqcn_profile_upd_req_s write = update_req(1);
    EXPECT_EQ(jvx_dcqcn_profile_update(&write, &rsp), JVX_STATUS_IPC_OP_ERR);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to update DCQCN profile, err : 7\n");
}

}  // namespace
