// A stand-in for the reset and recover commands in the PCIe reset tests:
// starts the API like tarvok and runs one host-side reset operation.
//
//   pcie_probe aer-probe BDF | dpc-probe BDF
//   pcie_probe cap-set HOST_PORT AER DPC [-c UUID] [-b BDF]
//   pcie_probe driver-unbind BUS DRIVER DEVICE...
//   pcie_probe unbind ipc|eth [-c UUID] [-b BDF] | bind ipc|eth [-c UUID] [-b BDF]
//   pcie_probe rescan HOST_PORT [DELAY]
//   pcie_probe decommission [-c UUID] [-b BDF] [--delay N] [--cpld] [--no-reset]
//   pcie_probe recommission [-c UUID] [-b BDF]
//   pcie_probe remove BDF
//   pcie_probe uuid BDF                      (the card UUID, as a reset cycle checks it)
//
// Prints "name=value" lines, the operation's error text last ("error=" and
// the text as it is); exit status 0, 2 for bad words.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/jvx_card.h"
#include "api/jvx_card_reset.h"
#include "api/jvx_state.h"
#include "app/runtime/runtime.h"
#include "nic_ipc/card_channel.h"

namespace {

int usage() {
    fprintf(stderr, "pcie_probe: bad words (see the head of pcie_probe.cpp)\n");
    return 2;
}

uint32_t number(const std::string& text) { return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 0)); }

struct words_s {
    std::vector<std::string> plain;
    jvx_card_handle_s handle;
    uint32_t delay = 0;
    bool cpld = false;
    bool reset = true;
};

void parse(int argc, char** argv, words_s* w) {
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "-c" && has_value) {
            w->handle.uuid = argv[++i];
        } else if (a == "-b" && has_value) {
            w->handle.bdf = argv[++i];
        } else if (a == "--delay" && has_value) {
            w->delay = number(argv[++i]);
        } else if (a == "--cpld") {
            w->cpld = true;
        } else if (a == "--no-reset") {
            w->reset = false;
        } else {
            w->plain.push_back(a);
        }
    }
}

void print_status(jvx_status_e status, const std::string& error) { printf("status=%u\nerror=%s", status, error.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    g_ignore_ipc_err = getenv("IGNORE_IPC_ERR") != nullptr;
    jvx_init_params_s params{oper_dir_get(), conf_dir_get(), g_ignore_ipc_err};
    if (jvx_init(&params) != JVX_STATUS_OK || argc < 2) return usage();
    const std::string op = argv[1];
    words_s w;
    parse(argc, argv, &w);
    const auto& p = w.plain;

    if ((op == "aer-probe" || op == "dpc-probe") && p.size() == 1) {
        printf("result=%d\n", op == "aer-probe" ? jvx_pcie_aer_cap_present(p[0]) : jvx_pcie_dpc_cap_present(p[0]));
    } else if (op == "cap-set" && p.size() == 3) {
        jvx_card_pcie_cap_set_req_s req{w.handle, p[0], number(p[1]), number(p[2])};
        jvx_card_pcie_cap_set_rsp_s rsp;
        print_status(jvx_card_pcie_cap_set(&req, &rsp), rsp.error);
    } else if (op == "driver-unbind" && p.size() >= 2) {
        host_device_info_s info{p[1], p[0], std::vector<std::string>(p.begin() + 2, p.end())};
        printf("result=%d\n", jvx_sysfs_driver_unbind(info));
    } else if ((op == "unbind" || op == "bind") && p.size() == 1 && (p[0] == "ipc" || p[0] == "eth")) {
        const auto& list = p[0] == "ipc" ? jvx_card_ipc_drivers() : jvx_card_eth_drivers();
        if (op == "unbind") {
            jvx_card_unbind_pcie_devices_req_s req{w.handle, list};
            jvx_card_unbind_pcie_devices_rsp_s rsp;
            print_status(jvx_card_unbind_pcie_devices(&req, &rsp), rsp.error);
        } else {
            jvx_card_bind_pcie_devices_req_s req{w.handle, list};
            jvx_card_bind_devices_rsp_s rsp;
            print_status(jvx_card_bind_pcie_devices(&req, &rsp), rsp.error);
        }
    } else if (op == "rescan" && (p.size() == 1 || p.size() == 2)) {
        jvx_pcie_rescan_req_s req{p.size() == 2 ? number(p[1]) : 0, p[0]};
        jvx_pcie_rescan_rsp_s rsp;
        print_status(jvx_pcie_rescan(&req, &rsp), rsp.error);
    } else if (op == "decommission" && p.empty()) {
        jvx_card_decommission_req_s req{w.handle, w.reset, w.delay, w.cpld};
        jvx_card_decommission_rsp_s rsp;
        jvx_status_e status = jvx_card_decommission(&req, &rsp);
        printf("host_port=%s\naer=0x%x\ndpc=0x%x\nrepeat=%d\n", rsp.host_port.c_str(), rsp.aer_uemsk, rsp.dpc_ctl,
               rsp.repeat_cycle ? 1 : 0);
        print_status(status, rsp.error);
    } else if (op == "recommission" && p.empty()) {
        fw_stage_s stage;
        std::string error;
        jvx_status_e status = jvx_card_recommission(w.handle, stage, error);
        printf("stage=%s\n", stage.get().c_str());
        print_status(status, error);
    } else if (op == "remove" && p.size() == 1) {
        jvx_card_pcie_remove_req_s req{p[0]};
        jvx_card_pcie_remove_rsp_s rsp;
        jvx_status_e status = jvx_card_pcie_remove(&req, &rsp);
        printf("host_port=%s\n", rsp.host_port.c_str());
        print_status(status, rsp.error);
    } else if (op == "uuid" && p.size() == 1) {
        jvx_card_uuid_get_req_s req{p[0]};
        jvx_card_uuid_get_rsp_s rsp;
        jvx_status_e status = jvx_card_uuid_get(&req, &rsp);
        printf("uuid=%s\n", rsp.uuid.c_str());
        print_status(status, rsp.error);
    } else {
        return usage();
    }
    fflush(stdout);
    return 0;
}
