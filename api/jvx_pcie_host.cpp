// The host port's AER and DPC registers, the drivers of a card's functions
// and the PCIe rescan: the host-side steps of a card reset. The PCI
// utilities run without a shell and sysfs is written in-process, so no BDF,
// device or driver name is ever read as a command.
#include "api/jvx_card_reset.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "api/jvx_common.h"
#include "api/jvx_internal.h"
#include "base/sys_util.h"
#include "sdk/include/sdk/pci_ids.h"

namespace {

constexpr const char* PCI_DEVICES = "/sys/bus/pci/devices/";

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that stays one path component below the directory it is put in.
bool component_ok(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool contains_nocase(const std::string& text, const std::string& word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                          [](char a, char b) { return tolower(static_cast<unsigned char>(a)) == b; });
    return it != text.end();
}

// lspci -vv names a capability on a line "Capabilities: [100 v2] Advanced
// Error Reporting".
bool lists_capability(const std::string& lspci_out, const std::string& name) {
    std::istringstream in(lspci_out);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("apabilities:");
        if (at != std::string::npos && at > 0 && tolower(static_cast<unsigned char>(line[at - 1])) == 'c' &&
            contains_nocase(line.substr(at), name)) {
            return true;
        }
    }
    return false;
}

std::string hex_text(uint32_t v) {
    char b[16];
    snprintf(b, sizeof(b), "%x", v);
    return b;
}

// The driver an auxiliary device's uevent names ("DRIVER=..."), "" for none.
// false when the uevent cannot be read.
bool aux_driver_get(const std::string& device, std::string* driver) {
    std::ifstream in("/sys/bus/auxiliary/devices/" + device + "/uevent");
    if (!in) return false;
    driver->clear();
    for (std::string line; std::getline(in, line);) {
        if (!contains_nocase(line, "driver")) continue;
        size_t eq = line.find('=');
        if (eq != std::string::npos) *driver = line.substr(eq + 1, line.find('=', eq + 1) - eq - 1);
        break;
    }
    return true;
}

// The auxiliary devices below a function whose names hold the pattern, and
// their driver (read from the first that names one). false: a uevent could
// not be read, and none of them is to be touched.
bool aux_devices_find(const std::string& fn_bdf, const std::string& pattern, host_device_info_s* out) {
    std::string expr = std::string(PCI_DEVICES) + fn_bdf + "/*" + pattern + "*";
    if (expr.size() > 4096) expr.resize(4096);
    glob_t g{};
    if (glob(expr.c_str(), GLOB_NOSORT, nullptr, &g) != 0) {
        globfree(&g);
        return true;
    }
    bool ok = true;
    for (size_t i = 0; i < g.gl_pathc && ok; i++) {
        std::string path = g.gl_pathv[i];
        std::string name = path.substr(path.rfind('/') + 1);
        if (out->driver.empty()) ok = aux_driver_get(name, &out->driver);
        out->devices.push_back(name);
    }
    globfree(&g);
    return ok;
}

}  // namespace

jvx_host_port_caps_s jvx_host_port_caps(const std::string& bdf) {
    jvx_host_port_caps_s caps;
    // lspci takes -s as a pattern and says nothing of a device it does not
    // find: only a BDF that is there is asked about.
    if (!is_bdf_valid(bdf) || !is_dir(PCI_DEVICES + bdf)) {
        caps.failure = -1;
        return caps;
    }
    run_result_s r = run_argv({"lspci", "-vvs", bdf});
    if (r.status != 0) {
        caps.failure = r.status;
        return caps;
    }
    caps.aer = lists_capability(r.out, "advanced error reporting");
    caps.dpc = lists_capability(r.out, "downstream port containment");
    return caps;
}

jvx_status_e jvx_host_port_caps_write(const jvx_card_handle_s& handle, const std::string& host_port,
                                      const jvx_host_port_caps_s& caps, uint32_t aer, uint32_t dpc,
                                      std::string* err) {
    int aer_rc = caps.failure, dpc_rc = caps.failure;
    if (!caps.failure) {
        auto setpci = [&](const std::string& reg) { return run_argv({"setpci", "-s", host_port, reg}).status; };
        aer_rc = caps.aer ? setpci("ECAP_AER+8.l=" + hex_text(aer)) : 0;
        dpc_rc = caps.dpc ? setpci("ECAP_DPC+6.w=" + hex_text(dpc & 0xffff)) : 0;
    }
    std::string text;
    if (aer_rc && dpc_rc) {
        text = "ERROR - Failed to set uemsk & dpccr, err " + std::to_string(aer_rc) + " & " + std::to_string(dpc_rc);
    } else if (aer_rc) {
        text = "ERROR - Failed to set uemsk, err " + std::to_string(aer_rc);
    } else if (dpc_rc) {
        text = "ERROR - Failed to set dpccr, err " + std::to_string(dpc_rc);
    } else {
        return JVX_STATUS_OK;
    }
    *err = jvx_card_error_msg(&handle, text);
    return JVX_STATUS_PCIE_CAP_SET_ERR;
}

int jvx_pcie_aer_cap_present(const std::string& bdf) {
    jvx_host_port_caps_s caps = jvx_host_port_caps(bdf);
    return !caps.failure && caps.aer ? 0 : static_cast<int>(JVX_STATUS_PCIE_AER_ABSENT);
}

int jvx_pcie_dpc_cap_present(const std::string& bdf) {
    jvx_host_port_caps_s caps = jvx_host_port_caps(bdf);
    return !caps.failure && caps.dpc ? 0 : static_cast<int>(JVX_STATUS_PCIE_DPC_ABSENT);
}

jvx_status_e jvx_card_pcie_cap_set(jvx_card_pcie_cap_set_req_s* req, jvx_card_pcie_cap_set_rsp_s* rsp) {
    rsp->error.clear();
    // A port whose capabilities cannot be read fails both registers: a
    // restore that wrote nothing is no success.
    return jvx_host_port_caps_write(req->handle, req->host_port, jvx_host_port_caps(req->host_port),
                                    req->aer_uemsk, req->dpc_ctl, &rsp->error);
}

const std::vector<jvx_pcie_device_s>& jvx_card_ipc_drivers() {
    static const std::vector<jvx_pcie_device_s> list{{sdk::pci::CORE_DEVICE_ID, "kvd_core", {}},
                                                     {sdk::pci::GRELL_DEVICE_ID, "grell_ipc", {}}};
    return list;
}

const std::vector<jvx_pcie_device_s>& jvx_card_eth_drivers() {
    static const std::vector<jvx_pcie_device_s> list{{sdk::pci::ETH_DEVICE_ID, "lumiq", {"rdma"}}};
    return list;
}

int jvx_sysfs_driver_unbind(const host_device_info_s& info) {
    if (!component_ok(info.bus) || !component_ok(info.driver)) return EINVAL;
    const std::string dir = "/sys/bus/" + info.bus + "/drivers/" + info.driver;
    for (const std::string& device : info.devices) {
        // Only a device bound to this driver has its link here.
        if (!component_ok(device) || !is_dir(dir + "/" + device)) continue;
        int rc = sysfs_write(dir + "/unbind", device);
        if (rc != 0) return rc;
    }
    return 0;
}

jvx_status_e jvx_card_unbind_pcie_devices(jvx_card_unbind_pcie_devices_req_s* req,
                                          jvx_card_unbind_pcie_devices_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    for (const jvx_pcie_device_s& dev : req->devices) {
        char fn[NIC_IPC_BDF_SLOT];
        if (device_bdf_from_hyvo_bdf(req->handle.bdf.c_str(), dev.device_id, fn) != 0) continue;
        // The auxiliary devices go first: their driver holds on to the function.
        for (const std::string& pattern : dev.aux_patterns) {
            host_device_info_s aux{"", "auxiliary", {}};
            if (aux_devices_find(fn, pattern, &aux) && !aux.devices.empty()) jvx_sysfs_driver_unbind(aux);
        }
        jvx_sysfs_driver_unbind({dev.driver, "pci", {fn}});
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_bind_pcie_devices(jvx_card_bind_pcie_devices_req_s* req, jvx_card_bind_devices_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    for (const jvx_pcie_device_s& dev : req->devices) {
        char fn[NIC_IPC_BDF_SLOT];
        if (!component_ok(dev.driver) || device_bdf_from_hyvo_bdf(req->handle.bdf.c_str(), dev.device_id, fn) != 0) {
            continue;
        }
        const std::string dir = "/sys/bus/pci/drivers/" + dev.driver;
        if (!is_dir(dir + "/" + fn)) sysfs_write(dir + "/bind", fn);
    }
    return JVX_STATUS_OK;
}

void jvx_card_ipc_drivers_unbind(jvx_card_handle_s handle) {
    jvx_card_unbind_pcie_devices_req_s req{handle, jvx_card_ipc_drivers()};
    jvx_card_unbind_pcie_devices_rsp_s rsp;
    jvx_card_unbind_pcie_devices(&req, &rsp);
}

void jvx_card_eth_drivers_unbind(jvx_card_handle_s handle) {
    jvx_card_unbind_pcie_devices_req_s req{handle, jvx_card_eth_drivers()};
    jvx_card_unbind_pcie_devices_rsp_s rsp;
    jvx_card_unbind_pcie_devices(&req, &rsp);
}

void jvx_card_eth_drivers_bind(jvx_card_handle_s handle) {
    jvx_card_bind_pcie_devices_req_s req{handle, jvx_card_eth_drivers()};
    jvx_card_bind_devices_rsp_s rsp;
    jvx_card_bind_pcie_devices(&req, &rsp);
}

jvx_status_e jvx_pcie_rescan(jvx_pcie_rescan_req_s* req, jvx_pcie_rescan_rsp_s* rsp) {
    rsp->error.clear();
    // The host port names a sysfs path: nothing but a BDF may.
    if (is_bdf_valid(req->host_port)) {
        if (req->delay) std::this_thread::sleep_for(std::chrono::seconds(req->delay));
        if (sysfs_write(PCI_DEVICES + req->host_port + "/rescan", "1") == 0) return JVX_STATUS_OK;
    }
    rsp->error = "Failed to perform PCIe rescan";
    return JVX_STATUS_PCIE_RESCAN_ERR;
}
