/*
 * Resolves a card's identity from host PCI data and reads single facts from its firmware.
 * jvx_card_get does the core work: it checks the handle, reads the card's info record unless the
 * check already did, and copies the serial, UUID and whichever function BDFs the card has.
 * jvx_card_uuid_get and jvx_card_inventory_get build a handle with an empty UUID and a BDF, then
 * call jvx_card_get. The last three functions send one message through jvx_card_msg and copy one
 * reply field only when the exchange returns OK.
 */
#include "api/jvx_card.h"

#include <cstring>

#include "api/jvx_common.h"
#include "api/jvx_internal.h"
#include "cardmsg/jvx_device_msg.h"
#include "sdk/include/sdk/pci_ids.h"

jvx_status_e jvx_pcie_bdf_get(jvx_pcie_bdf_get_req_s* req, jvx_pcie_bdf_get_rsp_s* rsp) {
    // Errors here are appended to rsp->error rather than replacing it, so text the caller left
    // there is kept.
    if (!is_uuid_valid(req->uuid)) {
        rsp->error += "Invalid uuid " + req->uuid + "\n";
        return JVX_STATUS_INVALID_INPUT;
    }
    char bdf[NIC_IPC_BDF_SLOT] = {};
    if (nic_ipc_card_bdf_from_uuid(req->uuid.c_str(), bdf) != 0) {
        rsp->error += "Failed to find NIC associated with " + req->uuid + "\n";
        return JVX_STATUS_NOT_FOUND;
    }
    rsp->bdf = jvx_text_field(bdf);
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_get(jvx_card_get_req_s* req, jvx_card_get_rsp_s* rsp) {
    nic_ipc_card_info_s info;
    bool info_read = false;
    // Validation may already have read the info record, and it reports that through info_read;
    // this function reads the record itself only when validation did not.
    jvx_status_e status = jvx_card_handle_validate_info(&req->handle, &info, &info_read);
    if (status != JVX_STATUS_OK) {
        rsp->error = jvx_card_error_msg(&req->handle, "ERROR - Invalid card handle");
        return status;
    }
    rsp->error.clear();
    rsp->bdf = req->handle.bdf;
    // A handle named by BDF had its identity read during validation already.
    if (!info_read) {
        // Clearing first means any field the read does not fill stays zero instead of holding
        // stack garbage.
        memset(&info, 0, sizeof(info));
        int32_t rc = nic_ipc_get_card_info(req->handle.bdf.c_str(), &info);
        if (rc != 0) {
            rsp->error += "Failed to get card " + req->handle.bdf + " details, err " + std::to_string(rc) + "\n";
            return JVX_STATUS_NOT_FOUND;
        }
    }
    const nic_ipc_card_device_info_s& dev = info.dev;
    // Only functions whose bit is set in dev.avail are copied. For example, with only the CORE and
    // ETH bits set, core_bdf and eth_bdf are written, while rsc_bdf, grell_bdf and aux_bdf keep
    // the caller's values.
    if (dev.avail & NIC_IPC_DEV_RSC) rsp->rsc_bdf = jvx_text_field(dev.rsc_bdf);
    if (dev.avail & NIC_IPC_DEV_GRELL) rsp->grell_bdf = jvx_text_field(dev.grell_bdf);
    if (dev.avail & NIC_IPC_DEV_CORE) rsp->core_bdf = jvx_text_field(dev.core_bdf);
    if (dev.avail & NIC_IPC_DEV_ETH) rsp->eth_bdf = jvx_text_field(dev.eth_bdf);
    if (dev.avail & NIC_IPC_DEV_AUX) rsp->aux_bdf = jvx_text_field(dev.aux_bdf);
    rsp->serial_num = jvx_text_field(info.serial);
    rsp->uuid = jvx_text_field(info.uuid);
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_uuid_get(jvx_card_uuid_get_req_s* req, jvx_card_uuid_get_rsp_s* rsp) {
    rsp->error.clear();
    // An empty BDF is refused before any lookup, and rsp->error stays empty.
    if (req->bdf.empty()) return JVX_STATUS_INVALID_INPUT;
    // The UUID is left empty, so jvx_card_get identifies the card by BDF alone.
    jvx_card_get_req_s card_req{{"", req->bdf}};
    jvx_card_get_rsp_s card_rsp;
    jvx_status_e status = jvx_card_get(&card_req, &card_rsp);
    if (status != JVX_STATUS_OK) {
        rsp->error = card_rsp.error;
        return status;
    }
    rsp->uuid = card_rsp.uuid;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_inventory_get(jvx_card_inventory_get_req_s*, jvx_card_inventory_get_rsp_s* rsp) {
    rsp->error.clear();
    rsp->handles.clear();
    char bdfs[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    // A listing that could not run (negative) counts as no card at all.
    size_t count = jvx_count_clamp(
        nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, nic_ipc_asic_pcie_device_id(), bdfs, NIC_IPC_MAX_CARDS),
        NIC_IPC_MAX_CARDS);
    // A failing card does not stop the scan. Its text replaces rsp->error and its status is
    // remembered. If the first of three cards fails, the result is that card's status, and handles
    // holds the other two.
    jvx_status_e last_failure = JVX_STATUS_OK;
    for (size_t i = 0; i < count; i++) {
        jvx_card_get_req_s card_req{{"", jvx_text_field(bdfs[i])}};
        jvx_card_get_rsp_s card_rsp;
        jvx_status_e status = jvx_card_get(&card_req, &card_rsp);
        if (status != JVX_STATUS_OK) {
            rsp->error = card_rsp.error;
            last_failure = status;
            continue;
        }
        // card_rsp is discarded after each pass, so its strings are moved rather than copied.
        rsp->handles.push_back({std::move(card_rsp.uuid), std::move(card_rsp.bdf)});
    }
    return last_failure;
}

jvx_status_e jvx_card_controller_bdf_get(const std::string& bdf, std::string& controller_bdf) {
    if (!is_bdf_valid(bdf)) return JVX_STATUS_INVALID_INPUT;
    char card_bdf[NIC_IPC_BDF_SLOT] = {};
    // Only a zero result writes controller_bdf; for any other code the caller's string is left as
    // it was.
    switch (nic_ipc_card_bdf_from_dev_bdf(bdf.c_str(), card_bdf)) {
        case 0:
            controller_bdf = jvx_text_field(card_bdf);
            return JVX_STATUS_OK;
        case -2:
        case -4:  // not one of the maker's functions
            return JVX_STATUS_INVALID_INPUT;
        case -5:
            return JVX_STATUS_NOT_FOUND;
        default:
            return JVX_STATUS_GENERIC_ERR;
    }
}

jvx_status_e korvex_get_card_fru_mac(jvx_card_handle_s handle, uint8_t mac[6], std::string& err) {
    device_info_get_rsp_s rsp;
    jvx_status_e status = jvx_card_msg(&handle, k_device_info_get_msg, &rsp, &err);
    // The reply's fru_mac size is copied into mac, and only on success; on failure mac is
    // untouched.
    if (status == JVX_STATUS_OK) memcpy(mac, rsp.info.fru_mac, sizeof(rsp.info.fru_mac));
    return status;
}

jvx_status_e korvex_get_card_running_firmware(jvx_card_handle_s& handle, uint8_t* partition, std::string& err) {
    device_info_get_rsp_s rsp;
    jvx_status_e status = jvx_card_msg(&handle, k_device_info_get_msg, &rsp, &err);
    // The partition is written only on success.
    if (status == JVX_STATUS_OK) *partition = rsp.info.cur_fw_partition;
    return status;
}

jvx_status_e jvx_get_device_role(jvx_card_handle_s handle, device_role_e* role, std::string& err) {
    device_role_get_req_s req{};
    device_role_get_rsp_s rsp;
    jvx_status_e status = jvx_card_msg(&handle, k_device_role_get_msg, req, &rsp, &err);
    // The raw value is cast with no check, and device_role_e has no enumerators, so any value the
    // card sends passes through.
    if (status == JVX_STATUS_OK) *role = static_cast<device_role_e>(rsp.role);
    return status;
}
