#include "commands/rdma/rdma_host.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#include "api/jvx_lif.h"
#include "api/jvx_util.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_replay.h"
#include "app/runtime/card_run.h"
#include "base/sys_util.h"
#include "base/text_field.h"

namespace fs = std::filesystem;

namespace {

// The words of a list joined by single blanks, as the inventory's readers
// split them.
std::string words_join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        if (w.empty()) continue;
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// The interface's addresses of one family: the fourth field of each line of
// `ip -o addr show`, cut at its prefix length; for IPv6 the link-local ones
// are left out. The program gets the name as one argument, never a shell.
std::string ip_addrs_of(const std::string& ifname, bool v6) {
    std::string out;
    run_argv_pieces({"ip", "-o", v6 ? "-6" : "-4", "addr", "show", "dev", ifname}, 4096,
                    [&](std::string_view piece) { out.append(piece); });
    std::vector<std::string> addrs;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (v6 && line.find("fe80::") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4 && fields >> field; i++) {
            if (i < 3) field.clear();
        }
        addrs.push_back(field.substr(0, field.find('/')));
    }
    return words_join(addrs);
}

}  // namespace

bool rdma_host_ifname_ok(const std::string& name) {
    if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == ':' || std::isspace(static_cast<unsigned char>(c));
    });
}

void rdma_host_fields_fill(rdma_host_device_s* dev, bool addrs) {
    if (!rdma_host_ifname_ok(dev->eth_device)) return;
    const fs::path device = fs::path("/sys/class/net") / dev->eth_device / "device";
    std::error_code ec;
    std::vector<std::string> roce;
    for (fs::directory_iterator it(device / "infiniband", ec), end; !ec && it != end; it.increment(ec)) {
        roce.push_back(it->path().filename().string());
    }
    std::sort(roce.begin(), roce.end());
    dev->roce_device = words_join(roce);
    if (!addrs) return;

    const fs::path function = fs::canonical(device, ec);
    if (ec) return;
    dev->pcie_bdf = function.filename().string();
    if (dev->pcie_bdf.empty()) return;
    dev->ip_addrs = ip_addrs_of(dev->eth_device, false);
    const std::string v6 = ip_addrs_of(dev->eth_device, true);
    if (!v6.empty()) {
        if (!dev->ip_addrs.empty()) dev->ip_addrs += '/';
        dev->ip_addrs += v6;
    }
}

void rdma_device_get_cb(rdma_device_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    rdma_device_get(ctxt, &ch);
}

void rdma_device_get(rdma_device_get_ctxt_s& ctxt, card_ipc_channel_s* ch) {
    ctxt.status = 0;
    if (!ch->is_open && !card_ipc_open_for(ch, ctxt)) return;
    const jvx_card_handle_s handle{ctxt.card.uuid, ctxt.card.bdf};
    const auto msg = k_lif_get_all_msg.worded("LIF_GET", "get lif information");
    const jvx_status_e status = lif_chain_walk(
        handle, "get lif information", &ctxt.error, [&](uint16_t want, uint16_t* id, uint16_t* next) {
            lif_get_rsp_s rsp{};
            ctxt.error = card_ipc_exchange(ch, ctxt.card, msg, lif_id_req_s{want}, &rsp);
            if (!ctxt.error.empty()) return JVX_STATUS_GENERIC_ERR;
            rdma_host_device_s dev;
            dev.card = ctxt.card;
            dev.lif_rec = rsp.desc;
            dev.lif_uuid = jvx_uuid_to_str(rsp.desc.uuid);
            dev.lif_hw_id = rsp.desc.hw_id;
            dev.eth_device = jvx_text_field(rsp.desc.name);
            rdma_host_fields_fill(&dev, ctxt.addrs);
            ctxt.devices.push_back(std::move(dev));
            *id = rsp.desc.hw_id;
            *next = rsp.next_id;
            return JVX_STATUS_OK;
        });
    if (status != JVX_STATUS_OK) {
        ctxt.status = -1;
        ch->close();
    }
}

namespace {

// The inventory's own run: no command line behind it (no node, so no flags
// are read).
struct rdma_inventory_cmd_s : card_cmd_s {
    Cobalt::Talkback talkback = nullptr;
};

// The workers on the cards of the selection (every card of the host, or
// those given with checks to run on them first), then the cards' records in
// card order up to the first failed card.
int32_t rdma_inventory_run(rdma_inventory_cmd_s& cmd, const card_select_opts_s& selection,
                           const std::function<int32_t()>& checks, std::vector<rdma_host_device_s>* devices,
                           std::string* error, bool addrs = true) {
    return card_view_run<rdma_device_get_ctxt_s>(&cmd, {
        .selection = selection,
        .checks = checks,
        .work = {.cb = rdma_device_get_cb,
                 .timeout_s = 10,
                 .fill = [addrs](rdma_device_get_ctxt_s& c) { c.addrs = addrs; }},
        .report =
            [&](const std::vector<std::shared_ptr<rdma_device_get_ctxt_s>>& ctxts) {
                for (const auto& ctxt : ctxts) {
                    if (ctxt->status != 0) {
                        *error = ctxt->error;
                        return -1;
                    }
                    // The workers are done with their contexts (a late
                    // one was swapped for a fresh context): the records
                    // move.
                    devices->insert(devices->end(), std::make_move_iterator(ctxt->devices.begin()),
                                    std::make_move_iterator(ctxt->devices.end()));
                }
                return 0;
            },
    });
}

}  // namespace

int32_t rdma_device_list_get(std::vector<rdma_host_device_s>* devices, std::string* error, bool addrs) {
    rdma_inventory_cmd_s cmd;
    return rdma_inventory_run(cmd, {.form = CARD_SELECT_RECORDS, .every_card = true}, nullptr, devices, error,
                              addrs);
}

int32_t rdma_device_list_get(const std::vector<card_s>& cards, std::vector<rdma_host_device_s>* devices,
                             std::string* error) {
    rdma_inventory_cmd_s cmd;
    cmd.cards = cards;
    return rdma_inventory_run(
        cmd, {.form = CARD_SELECT_GIVEN},
        [&] {
            // What the selection does after reading the cards still happens
            // here as it would (its replay logs, or runs the lines of a card
            // whose generation changed in between).
            card_default_config_apply(cards, false, nullptr);
            return 0;
        },
        devices, error);
}
