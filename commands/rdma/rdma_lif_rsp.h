// What the readers of a card's RDMA LIFs (queue pairs, queues and their
// statistics) give back: one record per RDMA-enabled LIF, in LIF order, with
// what the LIF's text and JSON object show; the view prints them after the
// workers (rdma_view_report.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"

// One LIF's result; each reader adds what its view shows of the LIF.
struct rdma_lif_result_s {
    jvx_lif_info_s lif;  // as the request named it
    int32_t status = 0;  // 0, or -1
    bool read = false;   // the LIF's queue state was found: its text and object show what was read
    uint32_t count = 0;  // the items the LIF reports; the text view prints a LIF only when not 0
    std::string error;   // with its NIC/Lif prefix, ending in a line feed
};

// The records of one card's LIFs.
template <class Lif>
struct rdma_lif_rsps_s {
    std::vector<Lif> lif_rsps;
};

// Each RDMA-enabled LIF of lifs in order into a record of its own, filled by
// get(lif, &record), which sets its status. 0, or -1 when a LIF failed.
template <class Lif, class Get>
int32_t rdma_lifs_read(const std::vector<jvx_lif_info_s>& lifs, rdma_lif_rsps_s<Lif>* rsp, Get&& get) {
    bool failed = false;
    for (const jvx_lif_info_s& lif : lifs) {
        if (!lif.rdma_enabled) continue;
        Lif& r = rsp->lif_rsps.emplace_back();
        r.lif = lif;
        get(lif, &r);
        failed = failed || r.status != 0;
    }
    return failed ? -1 : 0;
}
