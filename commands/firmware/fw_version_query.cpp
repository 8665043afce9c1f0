/*
 * Reads each selected card's firmware versions under that card's lock file. For each card, a
 * worker checks the BDF, takes the lock, opens an IPC channel and, unless detail is asked, reads
 * which partition is running. It then gets the versions from the firmware engine and the board id
 * from the flash service. get_fw_version runs these workers, stops at the first card that failed,
 * and otherwise picks each card's running OS version by its partition.
 */
#include "commands/firmware/fw_version_query.h"

#include <cerrno>
#include <cstring>

#include "api/jvx_device_msg.h"
#include "api/jvx_flash_msg.h"
#include "app/card_lock.h"
#include "app/card_msg.h"
#include "app/card_workers.h"
#include "app/entry.h"
#include "app/runtime.h"
#include "nic_ipc/nic_ipc.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

// One IPC query: its endpoint, its opcode, and the two wordings fw_query_exchange uses to build
// its failure texts.
struct fw_query_msg_s {
    uint32_t endpoint;
    uint32_t opcode;
    const char* name;  // "ERROR - Failed to send <name>, err : ..."
    const char* verb;  // "ERROR - Failed to <verb>, err : ..."
};

constexpr fw_query_msg_s k_device_info_msg{JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE, "DEVICE_INFO", "get device info"};
constexpr fw_query_msg_s k_card_info_msg{JVX_EP_FLASH, FWUPDATE_CARD_INFO_GET_OPCODE, "FWUPDATE_CARD_INFO_GET",
                                         "get card info"};

// One exchange on the worker's channel in buf, which holds the request and
// receives the reply. "" or the failure text (without the card prefix).
std::string fw_query_exchange(nic_ipc_handle_s* ipc, const fw_query_msg_s& msg, void* buf, size_t req_len,
                              size_t rsp_len) {
    uint32_t card_err = 0;
    int64_t len = nic_ipc_req_rsp(ipc, msg.endpoint, msg.opcode, buf, req_len, rsp_len, &card_err);
    // errno is saved at once, because building the card-error string could change it before
    // strerror reads it.
    const int send_errno = errno;
    // A card-side error is checked before a failed send, so it wins when both are set. With
    // g_ignore_ipc_err set, only the size check below is left.
    if (!g_ignore_ipc_err) {
        if (card_err != 0) {
            return std::string("ERROR - Failed to ") + msg.verb + ", err : " + std::to_string(card_err) + "\n";
        }
        if (len < 0) {
            return std::string("ERROR - Failed to send ") + msg.name + ", err : " + strerror(send_errno) + "\n";
        }
    }
    // Compared signed: a failed exchange is short also when IPC errors are
    // ignored, never a huge length over a zeroed reply.
    if (len < static_cast<int64_t>(rsp_len)) {
        return std::string("ERROR - ") + msg.name + " IPC response size " + std::to_string(len) +
               " doesn't match expected size " + std::to_string(rsp_len) + "\n";
    }
    return "";
}

// The worker's card channel; closed on every path.
struct fw_query_channel_s {
    nic_ipc_handle_s ipc;
    bool is_open = false;

    ~fw_query_channel_s() {
        if (is_open) nic_ipc_close(&ipc);
    }
    bool open(const std::string& bdf) {
        // is_open keeps the result, so the destructor closes only a channel that really opened,
        // and fw_query_card can tell whether it still has to open one.
        is_open = nic_ipc_open(&ipc, bdf.c_str()) >= 0;
        return is_open;
    }
};

// The card's queries, under its lock; "" or the card-prefixed failure text.
std::string fw_query_card(show_fw_version_ctxt_s& ctxt) {
    auto fail = [&](const std::string& text) { return nic_msg_format(ctxt.card, text); };
    fw_query_channel_s ch;
    // Only without detail is the device info read. With detail, soc_running and suc_running keep
    // the zeros the callback gave them.
    if (!ctxt.detail) {
        if (!ch.open(ctxt.card.bdf)) return fail("ERROR - Failed to open IPC connection\n");
        device_info_get_rsp_s info{};
        std::string err = fw_query_exchange(&ch.ipc, k_device_info_msg, &info, 0, sizeof(info));
        if (!err.empty()) return fail(err);
        // SDK_RET_NOOP counts as success, just as SDK_RET_OK does.
        if (info.status != sdk::SDK_RET_OK && info.status != sdk::SDK_RET_NOOP) {
            return fail("ERROR - Failed to get device info, status : " + std::to_string(info.status) + "\n");
        }
        ctxt.soc_running = info.info.cur_fw_partition;
        ctxt.suc_running = info.info.fw_image_side;
    }

    jvx_card_firmware_version_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, ctxt.json, ctxt.detail};
    jvx_card_firmware_version_get_rsp_s rsp;
    if (jvx_card_firmware_version_get(&req, &rsp) != JVX_STATUS_OK) return rsp.error;  // already prefixed
    ctxt.versions = std::move(rsp.versions);
    ctxt.firmware_json = std::move(rsp.json);

    // The channel opened for device info is reused here; it is opened only when detail skipped
    // that step.
    if (!ch.is_open && !ch.open(ctxt.card.bdf)) return fail("ERROR - Failed to open IPC connection\n");
    // The request (one byte, 0) is the head of the zeroed reply.
    fwupdate_card_info_get_rsp_s card_info{};
    std::string err = fw_query_exchange(&ch.ipc, k_card_info_msg, &card_info, sizeof(fwupdate_card_info_get_req_s),
                                        sizeof(card_info));
    if (!err.empty()) return fail(err);
    ctxt.board_id = card_info.board_id;
    return "";
}

}  // namespace

void show_firmware_version_cb(show_fw_version_ctxt_s& ctxt) {
    // The BDF names the lock file and the IPC device: nothing else may.
    if (!sdk::bdf_format_ok(ctxt.card.bdf)) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Invalid card BDF\n");
        return;
    }
    // For BDF "0000:3b:00.0" this gives "<oper>tarvok_card_0000:3b:00.0.lock", so each card has
    // its own lock.
    const std::string lock_file = oper_dir_get() + "tarvok_card_" + ctxt.card.bdf + ".lock";
    int lock_fd = 0;
    // If the lock is not taken, the lock's own result becomes the status and no query runs.
    int32_t rc = card_lock_acquire(&lock_fd, ctxt.card.bdf, lock_file, &ctxt.error);
    if (rc != 0) {
        ctxt.status = rc;
        return;
    }
    // These are reset before the queries, so a failure or a detail view reports 0 for them.
    ctxt.soc_running = 0;
    ctxt.suc_running = 0;
    ctxt.error = fw_query_card(ctxt);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // The status is set before the release, so a failed release cannot turn a success into a
    // failure.
    card_lock_release(lock_fd, ctxt.card.bdf, lock_file, &ctxt.error);
}

int32_t get_fw_version(const std::vector<card_s>& cards, std::vector<std::string>& versions, std::string& err) {
    // Each card's worker gets 10 seconds.
    auto ctxts = card_workers_run<show_fw_version_ctxt_s>(cards, {.cb = show_firmware_version_cb, .timeout_s = 10});
    // The first failing card in selection order decides the result; versions is then left
    // untouched.
    for (const auto& ctxt : ctxts) {
        if (ctxt->status != 0) {
            err = ctxt->error;
            return ctxt->status;
        }
    }
    for (const auto& ctxt : ctxts) {
        // Partition A reads bank[0], B reads bank[1], and gold reads gold_os.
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
                // Any other partition value fails the whole call, but versions may already hold
                // the entries of earlier cards.
                err = nic_msg_format(ctxt->card, "ERROR - Unknown running firmware version " +
                                                     std::to_string(static_cast<int>(ctxt->soc_running)) + "\n");
                return -1;
        }
    }
    return 0;
}
