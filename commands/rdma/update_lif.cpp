#include "commands/rdma/update_lif.h"

#include <cstdio>

#include "api/jvx_util.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"
#include "cardmsg/jvx_lif_msg.h"

using Cobalt::detail::Command;

void UpdateLifCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(this, &lif, "lif",
                               {.shorthand = "l",
                                .usage = "Specify lif UUIDs as comma seprated list",
                                .value_name = "lif-uuid1, lif-uuid2, ..."});
    Command::AddFlag(this, &rdma_mtu, "rdma-mtu",
                     {.usage = "RDMA payload MTU (0, 1024, 2048, 4096 or 8192)",
                      .value_name = "rdma-payload-mtu",
                      .default_value = k_lif_rdma_mtu_none,
                      .hidden = true});
}

int UpdateLifCommand::Run(const std::vector<std::string>& args) {
    if (rdma_mtu == k_lif_rdma_mtu_none) {
        fputs("ERROR - Failed to specify required flag \"--rdma-mtu\"\n", stderr);
        return -1;
    }
    // 0 passes too, and is sent as it is, though the message lists it not.
    if (rdma_mtu != 0 && rdma_mtu != 1024 && rdma_mtu != 2048 && rdma_mtu != 4096 && rdma_mtu != 8192) {
        fputs("ERROR - Invalid value specified for \"--rdma-mtu\"; must be one of 1024, 2048, 4096 or 8192 bytes\n",
              stderr);
        return -1;
    }
    return card_action_run<update_lif_ctxt_s>(this, {
        .select = [this] { return lif_card_select(this); },
        .work = {.cb = update_lif_cb,
                 .timeout_s = 15,
                 .fill =
                     [this](update_lif_ctxt_s& c) {
                         c.lifs = lif_card_uuids(lif_map, c.card.uuid);
                         c.rdma_mtu = rdma_mtu;
                     }},
    });
}

void update_lif_cb(update_lif_ctxt_s& ctxt) {
    ctxt.status = 0;
    card_ipc_channel_s ch;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    if (!ctxt.error.empty()) {
        ctxt.status = -1;
        return;
    }
    auto send = [&](uint16_t lif_id) {
        svc_status_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_lif_rdma_mtu_update_msg,
                                       lif_rdma_mtu_update_req_s{lif_id, 0, ctxt.rdma_mtu}, &rsp);
        if (!ctxt.error.empty()) return false;
        ctxt.results.push_back({static_cast<int32_t>(rsp.status), lif_id, 0});
        return true;
    };
    bool ok = true;
    if (ctxt.lifs.empty()) {
        ok = send(LIF_ID_END);
    } else {
        for (const std::string& lif : ctxt.lifs) {
            if (!(ok = send(static_cast<uint16_t>(jvx_lif_id_from_uuid(lif))))) break;
        }
    }
    ctxt.status = ok ? 0 : -1;
}
