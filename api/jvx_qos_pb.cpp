/*
 * Reads the packet buffer's registers and the ostrel XOFF state directly, and clears the
 * traffic-manager statistics. Every public call first runs jvx_card_sdk_init on the request handle
 * and stops with its status if that fails. The read calls walk a requested list of ports, groups,
 * pools or queues, or a default set when the list is empty. They decode register bit fields and
 * append one entry per item, stopping at the first out-of-range number. qos_pb_iq_config_read and
 * qos_pb_headroom_map_read hold the per-queue register layout that the config and headroom-map
 * reads go through.
 */
#include "api/jvx_qos_pb.h"

#include "api/jvx_common.h"
#include "api/jvx_util.h"
#include "asicpd_ostrel/asicpd.h"
#include "sdk/include/sdk/sdk_ret.h"
#include "sdk/lib/pal/card_sdk.h"

namespace {

constexpr uint32_t PB_PORTS = 6;
constexpr uint32_t PB_IQS = 32;
constexpr uint32_t ACC_GROUPS = 32;
constexpr uint32_t SHARED_POOLS = 8;
// Multiplying a 13-bit register field by this gives cells: the largest field, 0x1fff = 8191, reads
// as 32764.
constexpr uint32_t THRESHOLD_UNIT = 4;  // the registers hold thresholds / 4

// Accounting group g is the 32-bit word at this base + 4g, e.g. group 3 at 0x41e4248c; shared pool
// p is found the same way from SHARED_POOL_REG.
constexpr uint64_t ACC_GROUP_REG = 0x41e42480;    // + 4 x group
constexpr uint64_t SHARED_POOL_REG = 0x41e42660;  // + 4 x pool
// Buffer configuration, 2 words per input queue.
constexpr uint64_t IQ_CONFIG_PB0 = 0x41e42200;
constexpr uint64_t IQ_CONFIG_DMA = 0x41e42800;    // PB ports 2 and 3
constexpr uint64_t IQ_CONFIG_OTHER = 0x41e42c00;  // PB ports 1, 4 and 5

// Indexed by packet-buffer port number; jvx_qos_pb_xoff_get pairs entry p with pb_live_xoff[p], so
// the order must follow the port numbers.
const char* const PB_PORT_NAMES[PB_PORTS] = {"PF 0", "Unknown", "UDMA 0", "UDMA 1", "P4 Port 0", "P4 Port 1"};

// Fills *err with the card-prefixed range text and returns JVX_STATUS_GENERIC_ERR; max is the
// highest allowed value, so callers pass count - 1.
jvx_status_e out_of_range(const jvx_card_handle_s& handle, const std::string& what, uint32_t value, uint32_t max,
                          std::string* err) {
    *err = jvx_card_error_msg(&handle, "ERROR - Invalid " + what + " " + std::to_string(value) +
                                           ", please specify values between 0 and " + std::to_string(max));
    return JVX_STATUS_GENERIC_ERR;
}

// The numbers a request lists, or 0 to count - 1 when it lists none.
std::vector<uint8_t> listed_or_all(const std::vector<uint8_t>& listed, uint32_t count) {
    // A non-empty list is returned as given, duplicates and out-of-range numbers included; each
    // caller range-checks the entries itself.
    if (!listed.empty()) return listed;
    std::vector<uint8_t> all(count);
    for (uint32_t i = 0; i < count; i++) all[i] = static_cast<uint8_t>(i);
    return all;
}

// Each input queue owns two 32-bit words, hence the 8-byte stride. Ports 2 and 3 share one block,
// with port 3 starting 32 queues after port 2 (port 3, queue 1 is IQ_CONFIG_DMA + 8 x 33). Other
// ports use ((port - 4) x 32 + iq) & 0xff: port 4 takes slots 0-31, port 5 slots 32-63, and port 1
// gives (-96 + iq) & 0xff, i.e. slots 160-191.
uint64_t iq_config_reg(uint8_t port, uint8_t iq) {
    if (port == 0) return IQ_CONFIG_PB0 + 8 * iq;
    if (port == 2 || port == 3) return IQ_CONFIG_DMA + 8 * ((port - 2) * PB_IQS + iq);
    return IQ_CONFIG_OTHER + 8 * (((static_cast<int>(port) - 4) * static_cast<int>(PB_IQS) + iq) & 0xff);
}

}  // namespace

uint32_t qos_pb_iq_config_read(uint8_t port, uint8_t iq, qos_pb_iq_config_s* config) {
    // All checks come before any register read, so an out-of-range port or queue, or a null
    // config, leaves *config untouched.
    if (port >= PB_PORTS || iq >= PB_IQS || !config) return sdk::SDK_RET_INVALID_ARG;
    uint32_t w[2];
    pal_reg_rd32w(iq_config_reg(port, iq), w, 2);
    // w[0] becomes bits 0-31 and w[1] bits 32-63 of the combined value.
    const uint64_t v = static_cast<uint64_t>(w[1]) << 32 | w[0];
    // Field layout: max threshold in bits 0-12, sp_threshold in 13-25 and XOFF threshold in 26-38,
    // each scaled by 4. The admit offset is in 39-53, unscaled, alpha in 54-56 and the accounting
    // group in 57-61. Example: v = 0x10 gives max_threshold 64 and every other field 0.
    config->max_threshold = static_cast<uint32_t>(v & 0x1fff) * THRESHOLD_UNIT;
    config->sp_threshold = static_cast<uint32_t>((v >> 13) & 0x1fff) * THRESHOLD_UNIT;
    config->xoff_threshold = static_cast<uint32_t>((v >> 26) & 0x1fff) * THRESHOLD_UNIT;
    config->admit_offset = static_cast<uint32_t>((v >> 39) & 0x7fff);
    config->alpha = static_cast<uint8_t>((v >> 54) & 7);
    config->acc_group = static_cast<uint8_t>((v >> 57) & 0x1f);
    return sdk::SDK_RET_OK;
}

uint32_t qos_pb_headroom_map_read(uint8_t port, uint8_t iq, uint8_t* enabled, uint8_t* group) {
    // Only ports 0, 2 and 3 have a headroom map; any other port returns SDK_RET_INVALID_ARG before
    // a read and leaves *enabled and *group as the caller set them.
    if ((port != 0 && port != 2 && port != 3) || iq >= PB_IQS) return sdk::SDK_RET_INVALID_ARG;
    uint32_t map[4];
    // Each map is four 32-bit words; port 3's map starts 16 bytes after port 2's in the DMA block.
    const uint64_t reg = port == 0 ? OSTREL_PB_HEADROOM_MAP_PB0 : OSTREL_PB_HEADROOM_MAP_DMA + (port == 3 ? 16 : 0);
    pal_reg_rd32w(reg, map, 4);
    *enabled = ostrel_pb_headroom_enabled(map, iq) ? 1 : 0;
    *group = ostrel_pb_headroom_group(map, iq);
    return sdk::SDK_RET_OK;
}

jvx_status_e jvx_qos_pb_xoff_get(jvx_qos_pb_xoff_get_req_s req, jvx_qos_pb_xoff_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_sdk_init(&req.handle, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    ostrel_pb_pf_xoff_s xoff;
    // A non-zero result is taken as an sdk_ret_t code for the returned status; no response field
    // is filled in that case.
    const uint32_t rc = ostrel_get_pb_pf_xoff(&xoff);
    if (rc != 0) {
        rsp->error = jvx_card_error_msg(&req.handle, "ERROR - Failed to get ostrel PF/PB XOFF information");
        return sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(rc));
    }
    rsp->pf_ingress_xoff[0] = xoff.pf_xoff_rx;
    rsp->pf_egress_xoff[0] = xoff.pf_xoff_tx;
    // live_xoff is appended to, so a response object that is reused across calls collects six more
    // entries each time.
    for (uint32_t p = 0; p < PB_PORTS; p++) rsp->live_xoff.push_back({PB_PORT_NAMES[p], xoff.pb_live_xoff[p]});
    rsp->rxdma_acc_queue_xoff = xoff.rxdma_acc_q_xoff;
    rsp->rxdma_to_pb_port2_xoff = xoff.rxdma_to_pb2_xoff;
    rsp->rxdma_to_pb_port3_xoff = xoff.rxdma_to_pb3_xoff;
    rsp->pb_port0_xoff = xoff.pb0_port_xoff;
    rsp->num_pb_port_queues = PB_IQS;
    rsp->headroom_pb_port0_xoff = xoff.pf0_class_xoff;
    rsp->num_txdma_queues = PB_IQS;
    rsp->headroom_txdma0_queue_xoff = xoff.udma0_class_xoff;
    rsp->headroom_txdma1_queue_xoff = xoff.udma1_class_xoff;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_pb_acc_group_get(jvx_qos_pb_acc_group_get_req_s req, jvx_qos_pb_acc_group_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_sdk_init(&req.handle, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // The range check runs inside the loop, so a bad number later in the list returns an error
    // after earlier groups were appended. For example, groups {1, 40} leaves group 1 in
    // rsp->groups and reports 40 with maximum 31.
    for (uint8_t g : listed_or_all(req.groups, ACC_GROUPS)) {
        if (g >= ACC_GROUPS) return out_of_range(req.handle, "accounting group value", g, ACC_GROUPS - 1, &rsp->error);
        const uint32_t w = pal_reg_rd32(ACC_GROUP_REG + 4 * g);
        // The pool is in bits 16-18, alpha in bits 13-15 and the max threshold in bits 0-12,
        // scaled by 4. The initializer order follows jvx_qos_pb_ag_info_s: group, pool, alpha,
        // max_threshold.
        rsp->groups.push_back({g, static_cast<uint8_t>((w >> 16) & 7), static_cast<uint8_t>((w >> 13) & 7),
                               (w & 0x1fff) * THRESHOLD_UNIT});
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_pb_sp_get(jvx_qos_pb_sp_get_req_s req, jvx_qos_pb_sp_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_sdk_init(&req.handle, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    for (uint8_t p : listed_or_all(req.pools, SHARED_POOLS)) {
        if (p >= SHARED_POOLS) return out_of_range(req.handle, "pool value", p, SHARED_POOLS - 1, &rsp->error);
        // Only bits 0-12 of the pool word are used, scaled to cells like the other thresholds.
        rsp->pools.push_back({p, (pal_reg_rd32(SHARED_POOL_REG + 4 * p) & 0x1fff) * THRESHOLD_UNIT});
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_pb_config_get(jvx_qos_pb_config_get_req_s req, jvx_qos_pb_config_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_sdk_init(&req.handle, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Port 1 is left out of the default set but is still read when listed.
    const std::vector<uint8_t> ports = req.ports.empty() ? std::vector<uint8_t>{0, 2, 3, 4, 5} : req.ports;
    for (uint8_t port : ports) {
        if (port >= PB_PORTS) {
            return out_of_range(req.handle, "packet-buffer port value", port, PB_PORTS - 1, &rsp->error);
        }
        for (uint8_t iq = 0; iq < PB_IQS; iq++) {
            qos_pb_iq_config_s c;
            // The result goes unchecked. port is below 6 after the test above, iq is below 32 by
            // the loop bound and &c is non-null, so the read cannot take its invalid-argument
            // path.
            qos_pb_iq_config_read(port, iq, &c);
            rsp->configs.push_back(
                {port, iq, c.acc_group, c.alpha, c.admit_offset, c.xoff_threshold, c.sp_threshold, c.max_threshold});
        }
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_qos_pb_headroom_map_get(jvx_qos_pb_headroom_map_get_req_s req, jvx_qos_pb_headroom_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_sdk_init(&req.handle, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // With no ports listed, any iqs list is ignored and all 32 queues of ports 0, 2 and 3 are
    // read.
    const bool all = req.ports.empty();
    const std::vector<uint8_t> ports = all ? std::vector<uint8_t>{0, 2, 3} : req.ports;
    const std::vector<uint8_t> iqs = listed_or_all(all ? std::vector<uint8_t>{} : req.iqs, PB_IQS);
    for (uint8_t port : ports) {
        // Ports up to 3 pass this test, 1 included; qos_pb_headroom_map_read then refuses port 1,
        // so each of its queues adds a failure line below.
        if (port > 3) return out_of_range(req.handle, "packet-buffer port value", port, 3, &rsp->error);
        for (uint8_t iq : iqs) {
            if (iq >= PB_IQS) {
                return out_of_range(req.handle, "packet-buffer port input queue", iq, PB_IQS - 1, &rsp->error);
            }
            uint8_t enabled = 0, group = 0;
            const uint32_t rc = qos_pb_headroom_map_read(port, iq, &enabled, &group);
            // A failed read does not stop the loop: its text is appended, status takes that read's
            // converted code, and later successful reads still add entries. The call returns the
            // status of the last failure, or OK if there was none.
            if (rc != sdk::SDK_RET_OK) {
                rsp->error += jvx_card_error_msg(
                    &req.handle, "ERROR - Failed to get headroom-map for packet-buffer port " +
                                     std::to_string(port) + " with iq " + std::to_string(iq));
                status = sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(rc));
                continue;
            }
            rsp->entries.push_back({port, iq, enabled, group});
        }
    }
    return status;
}

jvx_status_e jvx_card_pb_stats_clear(jvx_card_pb_stats_clear_req_s* req, jvx_card_pb_stats_clear_rsp_s* rsp) {
    std::string err;
    jvx_status_e status = jvx_card_sdk_init(&req->handle, err);
    if (status != JVX_STATUS_OK) {
        rsp->error += err;
        return status;
    }
    ostrel_tm_utils_init();
    jvx_status_e result = JVX_STATUS_OK;
    // Each failure appends one card-prefixed line and sets the result to JVX_STATUS_GENERIC_ERR,
    // while the loops go on over the remaining ports.
    auto failed = [&](const std::string& what) {
        rsp->error += jvx_card_error_msg(&req->handle, "ERROR - Failed to clear packet-buffer port " + what);
        result = JVX_STATUS_GENERIC_ERR;
    };
    if (req->drops) {
        for (uint32_t port = 0; port < OSTREL_TM_MAX_PORTS; port++) {
            // 2 is the answer for TM port 8, which has no statistics.
            const uint32_t rc = sdk::asic::pd::asicpd_tm_debug_stats_get(port, nullptr, true);
            if (rc != 0 && rc != 2) failed(std::to_string(port) + " drop statistics");
        }
    }
    if (req->queues) {
        for (uint32_t port = 0; port < OSTREL_TM_MAX_PORTS; port++) {
            if (sdk::asic::pd::asicpd_queue_stats_clear(port) != 0) failed(std::to_string(port) + " queue statistics");
        }
    }
    // The summary reset runs after both per-port loops, and its failure returns at once; result
    // would already be JVX_STATUS_GENERIC_ERR, so the status is the same as falling through.
    if (req->summary && sdk::asic::pd::asicpd_tm_debug_stats_summary_reset() != 0) {
        failed("summary statistics");
        return JVX_STATUS_GENERIC_ERR;
    }
    return result;
}
