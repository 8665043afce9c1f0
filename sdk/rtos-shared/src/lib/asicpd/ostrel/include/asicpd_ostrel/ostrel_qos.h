// The ostrel chip's fixed QoS constants, and the two PF values that the
// breakout-mode programming of the PFC block sets: the number of uplink PF
// ports and the most queues a PF port has. Every per-port loop of the
// traffic-manager and PFC code reads the two values at each use.
#pragma once

#include <cstdint>

uint32_t ostrel_pd_qos_sxdma_cos();
uint32_t ostrel_pd_qos_admin_cos();
uint32_t ostrel_pd_qos_default_cos();
uint32_t ostrel_pd_qos_rdma_primary_cos();
uint32_t ostrel_pd_qos_rdma_secondary_cos();
uint32_t ostrel_pd_qos_max_common_oqs();
uint32_t ostrel_pd_qos_max_rxdma_oqs();
uint32_t ostrel_pd_qos_max_uplink_iqs();
uint32_t ostrel_pd_qos_max_txdma_iqs();
uint32_t ostrel_pd_qos_max_tx_qs_per_class();
uint32_t ostrel_pd_qos_max_pf_tcam_entries();

// 8 until a breakout mode is programmed in the process.
uint32_t ostrel_pd_qos_max_pf_qs();
void ostrel_pd_qos_set_max_pf_qs(uint32_t num_qs);
// 1 until a breakout mode is programmed in the process.
uint32_t ostrel_pd_qos_num_pf_ports();
void ostrel_pd_qos_set_num_pf_ports(uint32_t num_ports);
