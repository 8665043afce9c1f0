/*
 * Switches secure boot on the card through one SECURE_BOOT_UPDATE exchange on a channel opened for
 * it, then turns the card's reply word into a status and a trace. A partition erase goes through
 * the session's flash client inside a store write scope and cannot be stopped once started. The
 * remaining secure-boot operations return NOT_SUPPORTED without touching the card.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_secure.h"

#include <cstring>

#include "cardmsg/jvx_flash_msg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "nic_ipc/card_channel.h"
#include "sdk/include/sdk/store_write.h"

namespace {

// The card's answers to a secure-boot switch with a meaning of their own.
constexpr uint32_t k_sb_not_enrolled = 100;
constexpr uint32_t k_sb_lcs_prod = 101;
constexpr uint32_t k_sb_gold_secure = 6;

}  // namespace

sdk::sdk_ret_t fwupdate_secure_boot_update(const fw_session_s& ses, const fwupdate_secure_boot_upd_req_s* req,
                                           fwupdate_secure_boot_upd_rsp_s*) {
    const bool enable = req->enable != 0;
    card_channel_s ch;
    // An empty BDF would open the host's default card.
    if (ses.bdf.empty() || card_channel_open(&ch, ses.bdf.c_str()) != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to open IPC connection");
        return sdk::SDK_RET_IPC_CONN_ERR;
    }
    fwupdate_secure_boot_update_s q;
    // Both records are zeroed, so any bytes not set below go out as 0 and the reply word starts at
    // 0.
    memset(&q, 0, sizeof(q));
    q.word = enable ? FWUPDATE_SECURE_BOOT_ENABLE : FWUPDATE_SECURE_BOOT_DISABLE;
    fwupdate_secure_boot_update_s r;
    memset(&r, 0, sizeof(r));
    // The transport outcome is classified first; the reply word is looked at only when the
    // exchange itself succeeded.
    const card_msg_result_s x =
        card_msg_exchange(&ch, k_fwupdate_secure_boot_update_msg, q, &r, {.strict = true, .status_unchecked = true});
    switch (x.fault) {
        case CARD_MSG_OK:
            break;
        case CARD_MSG_CARD_ERR:
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to update secure-boot, err : %u", x.card_err);
            return sdk::SDK_RET_ERR;
        case CARD_MSG_SEND_ERR:
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to send SECURE_BOOT_UPDATE, err %s",
                           card_msg_errno_text(x.send_errno).c_str());
            return sdk::SDK_RET_ERR;
        // Any other fault is treated as a reply of the wrong length and traced with the received
        // and expected sizes.
        default:
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "SECURE_BOOT_UPDATE IPC response size %ld doesn't match expected size %ld",
                           static_cast<long>(x.len), static_cast<long>(sizeof(r)));
            return sdk::SDK_RET_ERR;
    }
    // A reply word of 0 means success. 100 gets its own message in either direction, while 101 and
    // 6 do so only when disabling: enabling with a reply of 101 traces "Failed to update
    // secure-boot, status : 101". Every non-zero reply returns ERR.
    if (r.word == 0) return sdk::SDK_RET_OK;
    if (r.word == k_sb_not_enrolled) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to perform secure-boot operation, card is not secure enrolled");
    } else if (!enable && r.word == k_sb_lcs_prod) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "LCS state is prod, cannot disable secure boot");
    } else if (!enable && r.word == k_sb_gold_secure) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR,
                       "For secure-boot disable operation, goldfw should be loaded with non-secure image");
    } else {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to update secure-boot, status : %u", r.word);
    }
    return sdk::SDK_RET_ERR;
}

sdk::sdk_ret_t fwupdate_flash_partition_erase(const fw_session_s& ses, const fwupdate_flash_partition_erase_req_s* req,
                                              fwupdate_flash_partition_erase_rsp_s*) {
    // A stop flag that stays false, so the erase, once started, is never cut short.
    static const std::atomic<bool> k_never{false};
    sdk::store_write_scope erasing;
    // The card is asked to erase only when the scope reports it began; otherwise
    // fw_interrupted_before's result for this partition is returned.
    if (!erasing.begun()) return fw_interrupted_before(ses, req->partition);
    return rfc_flash_erase(ses.rfc, flash_partition_from_name(req->partition.c_str()), 0, ses.bdf.c_str(), k_never);
}

sdk::sdk_ret_t fwupdate_secure_boot_info_get(const fwupdate_secure_boot_info_get_req_s*,
                                             fwupdate_secure_boot_info_get_rsp_s*) {
    return sdk::SDK_RET_NOT_SUPPORTED;
}

sdk::sdk_ret_t card_lifecycle_state_set_production(uint8_t&, std::string&) { return sdk::SDK_RET_NOT_SUPPORTED; }

sdk::sdk_ret_t fwupdate_secure_image_bootloader1_arcounter_commit() { return sdk::SDK_RET_NOT_SUPPORTED; }

sdk::sdk_ret_t fwupdate_secure_image_sarnoc_arcounter_commit() { return sdk::SDK_RET_NOT_SUPPORTED; }
