/*
 * Reads each card's firmware versions, running partitions and board id in per-card workers, and
 * reduces them to the SoC OS version each card runs. show_firmware_version_cb clears the running
 * sides, runs fw_query_card and turns its text into status. get_fw_version runs that worker on
 * every card with a ten-second default time-out, stops at the first failed card, then picks each
 * card's version by its running partition, in card order.
 */
#include "app/fw_version_query.h"

#include "app/card_ipc.h"
#include "app/card_workers.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_flash_msg.h"

namespace {

// This query's texts name DEVICE_INFO's verb its own way.
constexpr auto k_device_info_msg = k_device_info_get_msg.worded("DEVICE_INFO", "get device info");
constexpr auto k_card_info_msg = k_fwupdate_card_info_get_msg.worded("FWUPDATE_CARD_INFO_GET", "get card info");

// The card's queries, under its lock; "" or the card-prefixed failure text.
std::string fw_query_card(show_fw_version_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // Without detail, DEVICE_INFO gives the running partitions first; the channel it opens stays
    // open for the card-info exchange below.
    if (!ctxt.detail) {
        std::string err = card_ipc_open(&ch, ctxt.card);
        device_info_get_rsp_s info{};
        if (err.empty()) err = device_info_reply(&ch, ctxt.card, k_device_info_msg, &info);
        if (!err.empty()) return err;
        ctxt.soc_running = info.info.cur_fw_partition;
        ctxt.suc_running = info.info.fw_image_side;
    }

    jvx_card_firmware_version_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, ctxt.json, ctxt.detail};
    jvx_card_firmware_version_get_rsp_s rsp;
    if (jvx_card_firmware_version_get(&req, &rsp) != JVX_STATUS_OK) return rsp.error;  // already prefixed
    ctxt.versions = std::move(rsp.versions);
    ctxt.firmware_json = std::move(rsp.json);

    // The channel is opened here only when the detail path skipped the first query.
    std::string err = ch.is_open ? "" : card_ipc_open(&ch, ctxt.card);
    fwupdate_card_info_get_rsp_s card_info{};
    if (err.empty()) err = card_ipc_exchange(&ch, ctxt.card, k_card_info_msg, fwupdate_card_info_get_req_s{}, &card_info);
    if (!err.empty()) return err;
    ctxt.board_id = card_info.board_id;
    return "";
}

}  // namespace

void show_firmware_version_cb(show_fw_version_ctxt_s& ctxt) {
    // Cleared before the query, so a failed or detail query reports zero partitions.
    ctxt.soc_running = 0;
    ctxt.suc_running = 0;
    ctxt.error = fw_query_card(ctxt);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int32_t get_fw_version(const std::vector<card_s>& cards, std::vector<std::string>& versions, std::string& err) {
    // The card's lock keeps a firmware update off it meanwhile; its BDF,
    // which names the lock file and the IPC device, is checked first.
    auto ctxts = card_workers_run<show_fw_version_ctxt_s>(
        cards, {.cb = show_firmware_version_cb, .timeout_s = 10, .lock = {.card = true}});
    // Any card's failure fails the whole call with that card's text and status, before versions
    // gets anything appended.
    for (const auto& ctxt : ctxts) {
        if (ctxt->status != 0) {
            err = ctxt->error;
            return ctxt->status;
        }
    }
    for (const auto& ctxt : ctxts) {
        // Partition A reads bank 0, B reads bank 1, and gold reads the gold image; e.g. a card on
        // partition B appends versions.bank[1].soc_os. Cards before an unknown one have already
        // been appended.
        switch (ctxt->soc_running) {
            case DEVICE_FW_PARTITION_A:
                versions.push_back(ctxt->versions.bank[0].soc_os);
                break;
            case DEVICE_FW_PARTITION_B:
                versions.push_back(ctxt->versions.bank[1].soc_os);
                break;
            case DEVICE_FW_PARTITION_GOLD:
                versions.push_back(ctxt->versions.gold_os);
                break;
            default:
                err = nic_msg_format(ctxt->card, "ERROR - Unknown running firmware version " +
                                                     std::to_string(static_cast<int>(ctxt->soc_running)) + "\n");
                return -1;
        }
    }
    return 0;
}
