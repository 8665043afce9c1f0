#include "commands/rdma/show_lif_stats.h"

#include <utility>

#include "commands/cmd_not_available.h"
#include "sdk/lib/pal/pal.h"

using Cobalt::detail::Command;

void ShowLifStatisticsCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show logical interface (lif) statistics in json format"});
    // The RDMA counters live in the RDMA pipeline program's LIF area.
    if (sdk::lib::p4_program() == "tiven") {
        Command::AddFlag(this, &rdma, "rdma", {.usage = "Show logical interface (lif) rdma statistics"});
    }
}

int ShowLifStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void show_lif_stats_cb(show_lif_stats_ctxt_s& ctxt) {
    if (!ctxt.rdma) {
        jvx_lif_stats_get_req_s req{.handle = {ctxt.card.uuid, ctxt.card.bdf}, .lif_uuids = ctxt.lifs};
        jvx_lif_stats_get_rsp_s rsp;
        if (jvx_lif_stats_get(&req, &rsp) != JVX_STATUS_OK) {
            ctxt.error = rsp.error;
            ctxt.status = -1;
            return;
        }
        ctxt.status = 0;
        ctxt.lif_stats = std::move(rsp.lif_stats);
        return;
    }
    // Another card's LIF of the same UUID must not be read in this card's
    // memory.
    lif_rdma_stats_get_req_s req{.card = ctxt.card, .lif_uuids = ctxt.lifs, .devices = {}};
    for (const rdma_host_device_s& dev : ctxt.devices) {
        if (dev.card.uuid == ctxt.card.uuid && dev.card.bdf == ctxt.card.bdf) req.devices.push_back(dev);
    }
    lif_rdma_stats_get_rsp_s rsp;
    lif_rdma_statistics_get(req, &rsp);
    if (rsp.status != 0) {
        ctxt.error = rsp.error;
        ctxt.status = rsp.status;
        return;
    }
    ctxt.status = 0;
    ctxt.lif_rdma_stats = std::move(rsp.lif_stats);
}
