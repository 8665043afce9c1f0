// Card decommission (host port masked, drivers detached, the card asked to
// reset and taken off the bus), the whole reset cycle of the profile update,
// and the PCIe removal of a card that no longer answers.
#include "api/jvx_card_reset.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/jvx_card.h"
#include "api/jvx_common.h"
#include "api/jvx_internal.h"
#include "base/sys_util.h"
#include "cardmsg/jvx_card_reset_msg.h"

namespace {

constexpr uint32_t k_recommission_reset_delay_s = 30;
constexpr uint32_t k_recommission_rescan_delay_s = 75;

// The host port of a function: the bridge whose directory holds the
// function's in the resolved sysfs path. false when the function is not there.
bool host_port_get(const std::string& bdf, std::string* host_port) {
    char real[PATH_MAX];
    if (!realpath(("/sys/bus/pci/devices/" + bdf).c_str(), real)) return false;
    std::string path = real;
    size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return false;
    size_t parent = path.rfind('/', last - 1);
    *host_port = path.substr(parent + 1, last - parent - 1);
    return true;
}

// The host port, or the failure's text and status (nothing on the host has
// changed yet). A card right below a root complex has no port to rescan.
jvx_status_e host_port_lookup(const std::string& bdf, jvx_status_e read_failure, std::string* host_port,
                              std::string* text) {
    if (!host_port_get(bdf, host_port)) {
        host_port->clear();
        *text = "ERROR - Failed to read host port, err 0";
        return read_failure;
    }
    if (!is_bdf_valid(*host_port)) {
        *text = "ERROR - Invalid host port " + *host_port;
        return JVX_STATUS_PCIE_HOST_PORT_ERR;
    }
    return JVX_STATUS_OK;
}

// Reads one register of the host port with setpci into *value.
jvx_status_e host_port_reg_read(const jvx_card_handle_s& handle, const std::string& host_port, const char* reg,
                                const char* name, uint32_t* value, std::string* err) {
    run_result_s r = run_argv({"setpci", "-s", host_port, reg});
    std::string text;
    unsigned v = 0;
    if (r.status == -1) {
        text = std::string("ERROR - Failed to get current ") + name + " value";
    } else if (sscanf(r.out.c_str(), "%x", &v) != 1) {
        text = std::string("ERROR - Failed to scan for current ") + name + " value, err 0";
    } else if (r.status != 0) {
        text = std::string("ERROR - Failed to get ") + name + " value, err " + std::to_string(r.status);
    } else {
        *value = v;
        return JVX_STATUS_OK;
    }
    *err = jvx_card_error_msg(&handle, text);
    return JVX_STATUS_PCIE_CAP_GET_ERR;
}

// Asks the card to reset (or to reload its CPLD) after the delay. The card
// resets instead of answering in full, so CARD_RESET is taken as it comes:
// only a failed exchange fails, and the reply, which overwrites the request,
// says whether the card wants another cycle.
jvx_status_e reset_request(const jvx_card_decommission_req_s& req, jvx_card_decommission_rsp_s* rsp) {
    const jvx_card_handle_s& handle = req.handle;
    jvx_card_channel_s ch;
    jvx_status_e status = jvx_card_msg_open(handle, &ch, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    card_reset_req_s msg{req.reset_delay};
    if (req.cpld_reload) {
        cpld_reload_rsp_s reply;
        rsp->repeat_cycle = true;
        status = jvx_card_msg_exchange(handle, &ch, k_cpld_reload_msg, msg, &reply, &rsp->error);
        if (status == JVX_STATUS_OK && ch.card_err != 0) {
            // The card refused although IPC errors are ignored: it is not resetting.
            rsp->error = jvx_card_error_msg(&handle, "ERROR - CARD_RESET IPC operation failed, err" +
                                                         card_msg_errno_text(static_cast<int>(ch.card_err)));
            status = JVX_STATUS_IPC_OP_ERR;
        }
        return status;
    }
    // Whatever arrived of the reply overwrites the request: a card that
    // resets before it answers leaves the request's word in the reply.
    static_assert(sizeof(card_reset_rsp_s) == sizeof(card_reset_req_s));
    card_reset_rsp_s reply;
    memcpy(&reply, &msg, sizeof(reply));
    const card_msg_result_s r = card_msg_exchange(&ch, k_card_reset_msg, msg, &reply, {.strict = true});
    rsp->repeat_cycle = reply.again != 0;
    if (!r.ok()) {
        // A transport failure carries no card code: its own errno says what went wrong.
        int code = r.card_err != 0 ? static_cast<int>(r.card_err) : r.send_errno;
        rsp->error = jvx_card_error_msg(&handle, "ERROR - CARD_RESET IPC operation failed, err " + card_msg_errno_text(code));
        return JVX_STATUS_IPC_OP_ERR;
    }
    return JVX_STATUS_OK;
}

}  // namespace

jvx_status_e jvx_card_decommission(jvx_card_decommission_req_s* req, jvx_card_decommission_rsp_s* rsp) {
    rsp->error.clear();
    rsp->repeat_cycle = false;
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const jvx_card_handle_s& handle = req->handle;

    std::string text;
    status = host_port_lookup(handle.bdf, JVX_STATUS_PCIE_HOST_PORT_ERR, &rsp->host_port, &text);
    if (status != JVX_STATUS_OK) {
        rsp->error = jvx_card_error_msg(&handle, text);
        return status;
    }
    const std::string& host_port = rsp->host_port;

    // The registers are read before anything changes; a port whose
    // capabilities cannot be read is not reset blind.
    const jvx_host_port_caps_s caps = jvx_host_port_caps(host_port);
    if (caps.failure) {
        rsp->error = jvx_card_error_msg(&handle, "ERROR - Failed to get current UEMsk value");
        return JVX_STATUS_PCIE_CAP_GET_ERR;
    }
    if (caps.aer) {
        status = host_port_reg_read(handle, host_port, "ECAP_AER+8.l", "UEMsk", &rsp->aer_uemsk, &rsp->error);
        if (status != JVX_STATUS_OK) return status;
    }
    if (caps.dpc) {
        status = host_port_reg_read(handle, host_port, "ECAP_DPC+6.w", "DPCCR", &rsp->dpc_ctl, &rsp->error);
        if (status != JVX_STATUS_OK) return status;
    }

    status = jvx_host_port_caps_write(handle, host_port, caps, rsp->aer_uemsk | JVX_AER_SURPRISE_DOWN_MASK,
                                      rsp->dpc_ctl & ~JVX_DPC_TRIGGER_ENABLE, &rsp->error);
    if (status == JVX_STATUS_OK) {
        jvx_card_eth_drivers_unbind(handle);
        if (req->send_reset) status = reset_request(*req, rsp);
        if (status != JVX_STATUS_OK) {
            jvx_card_eth_drivers_bind(handle);
        } else {
            jvx_card_ipc_drivers_unbind(handle);
            int rc = sysfs_write("/sys/bus/pci/devices/" + handle.bdf + "/remove", "1");
            // Off the bus: the port stays masked until the caller's restore after the rescan.
            if (rc == 0) return JVX_STATUS_OK;
            rsp->error = jvx_card_error_msg(&handle, "ERROR - Failed to remove pcie host port " + std::to_string(rc));
            status = JVX_STATUS_PCIE_REMOVE_ERR;
        }
    }
    std::string ignored;
    jvx_host_port_caps_write(handle, host_port, caps, rsp->aer_uemsk, rsp->dpc_ctl, &ignored);
    return status;
}

jvx_status_e jvx_card_recommission(jvx_card_handle_s handle, fw_stage_s& stage, std::string& error) {
    stage.set("Decommission");
    jvx_card_decommission_req_s dreq{handle, true, k_recommission_reset_delay_s, false};
    jvx_card_decommission_rsp_s drsp;
    jvx_status_e status = jvx_card_decommission(&dreq, &drsp);
    if (status != JVX_STATUS_OK) {
        error = drsp.error;
        return status;
    }
    handle = dreq.handle;  // as the validation completed it

    stage.set("Rescan");
    jvx_pcie_rescan_req_s rreq{k_recommission_rescan_delay_s, drsp.host_port};
    jvx_pcie_rescan_rsp_s rrsp;
    status = jvx_pcie_rescan(&rreq, &rrsp);
    if (status != JVX_STATUS_OK) {
        error = rrsp.error;
        return status;
    }

    stage.set("Commission");
    jvx_card_pcie_cap_set_req_s creq{handle, drsp.host_port, drsp.aer_uemsk, drsp.dpc_ctl};
    jvx_card_pcie_cap_set_rsp_s crsp;
    status = jvx_card_pcie_cap_set(&creq, &crsp);
    if (status != JVX_STATUS_OK) {
        error = crsp.error;
        return status;
    }

    char fns[NIC_IPC_MAX_CARD_FUNCS][NIC_IPC_BDF_SLOT];
    uint32_t count = 0;
    if (nic_ipc_card_device_list_get(handle.bdf.c_str(), fns, &count) != 0) {
        error = jvx_card_error_msg(&handle, "Failed to populate PCIe devices after reset");
        return JVX_STATUS_PCIE_FUNC_ERR;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (!nic_ipc_is_device_bar_map_valid(fns[i])) {
            error = jvx_card_error_msg(&handle, std::string("Failed to assign BAR memory for ") + fns[i]);
            return JVX_STATUS_PCIE_BAR_ERR;
        }
    }
    jvx_card_uuid_get_req_s ureq{handle.bdf};
    jvx_card_uuid_get_rsp_s ursp;
    status = jvx_card_uuid_get(&ureq, &ursp);
    if (status != JVX_STATUS_OK) error = jvx_card_error_msg(&handle, "Failed to detect card after reset");
    return status;
}

jvx_status_e jvx_card_pcie_remove(jvx_card_pcie_remove_req_s* req, jvx_card_pcie_remove_rsp_s* rsp) {
    rsp->error.clear();
    const std::string& bdf = req->bdf;
    if (bdf.empty() || !is_bdf_valid(bdf)) {
        rsp->error = jvx_card_error_msg(bdf, bdf.empty() ? "ERROR - PCIe BDF not set" : "ERROR - Invalid PCIe BDF");
        return JVX_STATUS_INVALID_INPUT;
    }
    std::string host_port, text;
    jvx_status_e status = host_port_lookup(bdf, JVX_STATUS_GENERIC_ERR, &host_port, &text);
    if (status != JVX_STATUS_OK) {
        rsp->error = jvx_card_error_msg(bdf, text);
        return status;
    }
    const jvx_card_handle_s handle{"", bdf};
    jvx_card_eth_drivers_unbind(handle);
    jvx_card_ipc_drivers_unbind(handle);
    rsp->host_port = host_port;
    int rc = sysfs_write("/sys/bus/pci/devices/" + bdf + "/remove", "1");
    if (rc == 0) return JVX_STATUS_OK;
    rsp->error = jvx_card_error_msg(bdf, "ERROR - Failed to remove pcie host port " + host_port + ", err " +
                                             std::to_string(rc));
    jvx_card_bind_pcie_devices_req_s breq{handle, jvx_card_ipc_drivers()};
    jvx_card_bind_devices_rsp_s brsp;
    jvx_card_bind_pcie_devices(&breq, &brsp);
    jvx_card_eth_drivers_bind(handle);
    return JVX_STATUS_GENERIC_ERR;
}
