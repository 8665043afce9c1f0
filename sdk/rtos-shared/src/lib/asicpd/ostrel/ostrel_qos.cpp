/*
 * Answers the chip's QoS queries: fixed class and queue numbers come back as literals, and two PF
 * layout values live in process-wide atomics that start at 8 queues per port and 1 port. Only the
 * two setters below change them.
 */
#include "asicpd_ostrel/ostrel_qos.h"

#include <atomic>

namespace {

// Written once per process by the breakout-mode programming; relaxed atomics
// so that a worker reading them meanwhile is still well defined.
std::atomic<uint32_t> g_max_pf_qs{8};
std::atomic<uint32_t> g_num_pf_ports{1};

}  // namespace

uint32_t ostrel_pd_qos_sxdma_cos() { return 14; }
uint32_t ostrel_pd_qos_admin_cos() { return 15; }
uint32_t ostrel_pd_qos_default_cos() { return 0; }
uint32_t ostrel_pd_qos_rdma_primary_cos() { return 2; }
uint32_t ostrel_pd_qos_rdma_secondary_cos() { return 3; }
uint32_t ostrel_pd_qos_max_common_oqs() { return 16; }
uint32_t ostrel_pd_qos_max_rxdma_oqs() { return 16; }
uint32_t ostrel_pd_qos_max_uplink_iqs() { return 8; }
uint32_t ostrel_pd_qos_max_txdma_iqs() { return 16; }
uint32_t ostrel_pd_qos_max_tx_qs_per_class() { return 0; }
uint32_t ostrel_pd_qos_max_pf_tcam_entries() { return 0; }

// The two values are not ordered with each other, so a reader may see one updated and the other
// not yet.
uint32_t ostrel_pd_qos_max_pf_qs() { return g_max_pf_qs.load(std::memory_order_relaxed); }
void ostrel_pd_qos_set_max_pf_qs(uint32_t num_qs) { g_max_pf_qs.store(num_qs, std::memory_order_relaxed); }
uint32_t ostrel_pd_qos_num_pf_ports() { return g_num_pf_ports.load(std::memory_order_relaxed); }
void ostrel_pd_qos_set_num_pf_ports(uint32_t num_ports) {
    g_num_pf_ports.store(num_ports, std::memory_order_relaxed);
}
