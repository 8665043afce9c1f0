// The PCIe ports' telemetry: one dataset of one port fetched from the card's
// firmware (trigger, polls, chunked reads over the telemetry service), and
// the per-card contexts of the three views built on it, show pcie internal
// statistics trox, show pcie ltssm and show pcie credit.
#pragma once

#include <cstdint>

#include "app/runtime/card.h"
#include "cardmsg/jvx_pcie_msg.h"

struct tarvok_pcie_ctxt_s : card_thread_ctxt_s {
    uint32_t port = 0;  // --port, 1 or 2
};

struct pcie_trox_ctxt_s : tarvok_pcie_ctxt_s {
    pcie_trox_record_s trox{};
};

struct pcie_ltssm_ctxt_s : tarvok_pcie_ctxt_s {
    pcie_ltssm_record_s ltssm{};
};

struct pcie_credit_ctxt_s : tarvok_pcie_ctxt_s {
    pcie_credit_record_s credit{};
};

// Fetches dataset of port into dst (dst_size bytes): the payload, without
// the dataset's header; what the dataset does not supply stays as it was,
// what goes past dst_size is dropped. *payload_len gets the payload's length
// as the card gave it. ctxt's status: 0, or -1 with the failure text in its
// error. Every wait ends by the calling worker's deadline.
int32_t tarvok_pcie_collect(tarvok_pcie_ctxt_s& ctxt, uint32_t dataset, uint32_t port, uint8_t* dst,
                            uint32_t dst_size, uint32_t* payload_len);

// The views' workers: the context's port's dataset into its record.
void tarvok_pcie_link_counter_show_cb(pcie_trox_ctxt_s& ctxt);
void tarvok_pcie_link_status_show_cb(pcie_ltssm_ctxt_s& ctxt);
void tarvok_pcie_link_credit_show_cb(pcie_credit_ctxt_s& ctxt);
