#include "api/jvx_fw_version.h"

#include "api/jvx_common.h"
#include "cardmsg/jvx_device_msg.h"

jvx_status_e jvx_card_firmware_version_get(jvx_card_firmware_version_get_req_s* req,
                                           jvx_card_firmware_version_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    if (req->json) {
        rsp->error = jvx_card_error_msg(&req->handle, "ERROR - Firmware version report not available");
        return JVX_STATUS_NOT_SUPPORTED;
    }
    device_info_get_rsp_s info;
    status = jvx_card_msg_send(req->handle, k_device_info_get_msg, nullptr, 0, &info, sizeof(info), &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    rsp->versions = {};
    std::string version = jvx_text_field(info.info.fw_version);
    switch (info.info.cur_fw_partition) {
        case DEVICE_FW_PARTITION_A:
            rsp->versions.bank[0].soc_os = std::move(version);
            break;
        case DEVICE_FW_PARTITION_B:
            rsp->versions.bank[1].soc_os = std::move(version);
            break;
        case DEVICE_FW_PARTITION_GOLD:
            rsp->versions.gold_os = std::move(version);
            break;
        default:
            break;
    }
    return JVX_STATUS_OK;
}
