/*
 * Remote flash client: sets up the per-session client record, opens the card's operational
 * directory and its output files, and keeps one per-thread card channel that every exchange reuses
 * while the card stays the same. rfc_exchange sends one message over that channel and turns the
 * result into a boolean, with at most one trace text per failure. rfc_card_info_get builds on it,
 * either filling the caller's card-information record or writing a JSON-style file. rfc_wait paces
 * retries against the thread's deadline and a time-out flag.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/sys_util.h"
#include "base/text_field.h"
#include "nic_ipc/card_channel.h"
#include "sdk/include/sdk/deadline.h"

sdk::sdk_ret_t rfc_init(rfc_client_s& rc, const rfc_init_params_s* params) {
    // The params texts are fixed-size arrays: strnlen bounds the read even when a text fills its
    // array with no terminator.
    const std::string bdf(params->bdf, strnlen(params->bdf, sizeof(params->bdf)));
    const std::string oper(params->oper_dir, strnlen(params->oper_dir, sizeof(params->oper_dir)));
    // Truncated to RFC_OPER_DIR_MAX characters; the directory actually opened comes from oper_top
    // and card_name, not from this text.
    rc.dev_oper_dir = (oper + "/" + bdf + "/").substr(0, RFC_OPER_DIR_MAX);
    rc.oper_top = oper;
    rc.card_name = bdf;
    rc.trace = {params->trace_cb, static_cast<int32_t>(params->trace_level), params->trace_cb_ctxt};
    if (const char* env = getenv("RFC_TEST_ENV")) {
        // The cast keeps the low 8 bits, so "257" becomes 1 and simulates the failure.
        rc.test_env = static_cast<uint8_t>(strtol(env, nullptr, 10));
    }
    if (rc.test_env == 1) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Simulated remote flash client init failure");
        return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}

root_dir_s rfc_oper_dir(const rfc_client_s& rc) {
    // The same name rule the session applies to its BDF: a name that could climb or go deeper is
    // refused before any path is opened.
    if (rc.card_name.empty() || rc.card_name == "." || rc.card_name == ".." ||
        rc.card_name.find('/') != std::string::npos) {
        errno = EINVAL;
        return {};
    }
    // ROOT_DIR_FIND: a missing card directory is not made here.
    return root_dir_open(rc.oper_top, rc.card_name, ROOT_DIR_FIND, nullptr);
}

rfc_oper_dir_hold::rfc_oper_dir_hold(rfc_client_s& rc) : rc_(rc) {
    // An outer hold is already in place; this one stays inert, and its destructor leaves the outer
    // hold standing.
    if (rc_.held_dir) return;
    dir_ = rfc_oper_dir(rc_);
    // A card directory missing now is looked for again by every file, as
    // without a hold, so that each fails or succeeds as it always has.
    if (!dir_) return;
    // The client points at this object's member, so the hold must not outlive the scope it was
    // made in.
    rc_.held_dir = &dir_;
    holds_ = true;
}

rfc_oper_dir_hold::~rfc_oper_dir_hold() {
    if (holds_) rc_.held_dir = nullptr;
}

FILE* rfc_output_file_open(const rfc_client_s& rc, const std::string& file_name) {
    // Used only in the failure trace.
    const std::string path = rc.dev_oper_dir + file_name;
    const int fd = rfc_with_oper_dir(rc, [&](const root_dir_s& dir) {
        // An empty directory (missing, or refused by root_dir_open) yields -1; the file is
        // truncated or created with mode 0644.
        return dir ? dir.file_open(file_name, O_RDWR | O_CREAT | O_TRUNC, 0644, nullptr) : -1;
    });
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w+");
    if (!f) {
        // fdopen failed on a good descriptor: it is closed here so it does not leak.
        if (fd >= 0) close(fd);
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Failed to open file %s", path.c_str());
    }
    return f;
}

namespace {

// The channel outlives the session that opened it: a worker's later session
// on the same card (a version query, then the update) goes on with it, so the
// card sees one connection and the later session's trace no second open.
thread_local card_channel_s g_ch;
thread_local std::string g_ipc_bdf;  // the card g_ch serves, as card_channel_open was given it

const char* bdf_shown(const char* bdf) { return bdf ? bdf : "(null)"; }

}  // namespace

sdk::sdk_ret_t fwupdate_ipc_open(const rfc_client_s& rc, const char* bdf) {
    // A null BDF is treated as the empty text.
    std::string want = bdf ? bdf : "";
    if (want == "00.0.0") {
        const char* env = getenv("HYVO_BDF");
        // Without HYVO_BDF the channel is opened with the empty text.
        want = env ? env : "";
    }
    // A channel the layer closed (a reply that missed the deadline) is opened
    // afresh.
    if (g_ch.is_open) {
        // The same card: the open channel is kept, so repeated exchanges cost no reopen.
        if (want == g_ipc_bdf) return sdk::SDK_RET_OK;
        // Another card: the old channel is closed and its BDF cleared before the new open.
        rfc_cleanup();
    }
    const int32_t open_rc = card_channel_open(&g_ch, want.c_str());
    if (open_rc != 0) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "device open failed, ret %d", open_rc);
        return sdk::SDK_RET_ERR;
    }
    RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "device open success, bdf %s", want.c_str());
    // Recorded only after a successful open, so a failed open leaves no BDF that a later call
    // could match.
    g_ipc_bdf = std::move(want);
    return sdk::SDK_RET_OK;
}

bool rfc_channel_open() { return g_ch.is_open; }

void rfc_wait(unsigned seconds, const std::atomic<bool>* flag) {
    using clock = std::chrono::steady_clock;
    // The wait ends at whichever comes first: the given seconds or the thread's deadline in
    // sdk::t_deadline.
    auto until = clock::now() + std::chrono::seconds(seconds);
    if (sdk::t_deadline && *sdk::t_deadline < until) until = *sdk::t_deadline;
    // Short slices: a flag set by another thread ends the wait soon after.
    constexpr auto k_slice = std::chrono::milliseconds(20);
    // With a null flag only the time limits apply; a flag already set returns at once without
    // sleeping.
    for (auto now = clock::now(); now < until && !(flag && flag->load()); now = clock::now()) {
        // The last slice is cut to the time left. With 1 second, 49 sleeps of 20 ms are followed
        // by whatever remains of the second.
        std::this_thread::sleep_for(std::min<clock::duration>(k_slice, until - now));
    }
}

sdk::sdk_ret_t rfc_cleanup() {
    // Closes this thread's channel only; other workers keep their own.
    g_ch.close();
    g_ipc_bdf.clear();
    return sdk::SDK_RET_OK;
}

bool rfc_exchange(const rfc_client_s& rc, const char* bdf, const card_msg_s& msg, void* buf, rfc_xchg_s& x) {
    // Preset so a failed open leaves result -1 and card_err 0 for rfc_xchg_status and the callers.
    x.result = -1;
    x.card_err = 0;
    x.opened = fwupdate_ipc_open(rc, bdf) == sdk::SDK_RET_OK;
    if (!x.opened) return false;
    // A nonzero x.req_len overrides the message's request size, for requests whose length varies.
    const uint64_t req_len = x.req_len ? x.req_len : msg.req_size;
    // The reply record is the most the client takes: a longer reply fails.
    const card_msg_result_s r = card_msg_exchange(&g_ch, msg, buf, req_len, buf, msg.rsp_size,
                                                  {.strict = true, .status_unchecked = true, .rsp_bounded = true});
    x.result = r.len;
    x.card_err = r.card_err;
    // Judged in this order: a refusal by the card, a failed exchange, a short
    // reply; only one text per failed exchange.
    switch (r.fault) {
        case CARD_MSG_OK:
        // A status the card returned is left to the caller (status_unchecked) and still counts as
        // a completed exchange.
        case CARD_MSG_STATUS:
            return true;
        case CARD_MSG_CARD_ERR:
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "RFC: (%s) : ERROR - Failed to %s%s, err : %u", bdf_shown(bdf), msg.verb,
                      x.object, x.card_err);
            return false;
        case CARD_MSG_SEND_ERR:
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "RFC: (%s) : ERROR - Failed to send %s, err : %s", bdf_shown(bdf), msg.name,
                      card_msg_errno_text(r.send_errno).c_str());
            return false;
        case CARD_MSG_SHORT:
            RFC_TRACE(rc, TRACE_LEVEL_ERROR, "RFC: (%s) : ERROR - %s IPC response size %lld doesn't match expected size %u",
                      bdf_shown(bdf), msg.name, static_cast<long long>(x.result), msg.rsp_min);
            return false;
    }
    // Any other fault value fails without a trace.
    return false;
}

namespace {

// Bank numbers are the flash slots' (0 A, 1 B, 2 gold).
const char* bank_name(uint32_t bank) { return flash_slot_letter(bank); }

// Only ASIC codes 4 and 5 are named; every other code reads "unknown".
const char* asic_name(uint8_t asic) { return asic == 4 ? "quenra" : asic == 5 ? "ostrel" : "unknown"; }

const char* life_cycle_name(uint8_t state) {
    static const char* const names[] = {"disabled", "open", "soft_prod", "prod", "rip"};
    // States 0 to 4 are named; 5 and above read "unknown".
    return state < sizeof(names) / sizeof(names[0]) ? names[state] : "unknown";
}

std::string board_id_text(uint32_t id) {
    char buf[16];
    // Always eight hex digits: 0x1a becomes "0x0000001a".
    snprintf(buf, sizeof(buf), "0x%08x", id);
    return buf;
}

// Members are assigned whole strings: GCC 12 in Release warns falsely
// (-Wrestrict) about a short literal assigned to a string.
std::string text_of(const char* s) { return s; }

// Fills the caller's record from the card's reply. The running SoC bank is the one field that
// fails the call.
sdk::sdk_ret_t card_info_fill(const rfc_client_s& rc, const fwupdate_card_info_get_rsp_s& r, rfc_card_info_s* info) {
    info->board_id = board_id_text(r.board_id);
    info->asic = text_of(asic_name(r.asic));
    const char* soc_running = bank_name(r.soc_running);
    // A running SoC bank with no slot letter fails the call and leaves the record partly filled
    // (board ID and ASIC already set).
    if (!soc_running) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Invalid firmware type %u", r.soc_running);
        return sdk::SDK_RET_ERR;
    }
    info->soc_running = text_of(soc_running);
    // Any value other than FWUPDATE_BANK_A reads as "B".
    info->suc_running = text_of(r.suc_running == FWUPDATE_BANK_A ? "A" : "B");
    info->suc_startup = text_of(r.suc_startup == FWUPDATE_BANK_A ? "A" : "B");
    const char* soc_startup = bank_name(r.soc_startup);
    // An unknown startup bank is tolerated, unlike the running one.
    info->soc_startup = text_of(soc_startup ? soc_startup : "unknown");
    info->life_cycle_state = text_of(life_cycle_name(r.life_cycle_state));
    info->life_cycle_state_fuses = r.life_cycle_state_fuses;
    info->board_hw_fuse = r.board_hw_fuse;
    info->board_sigchk = static_cast<uint8_t>(r.board_sigchk);
    info->board_keyname = jvx_text_field(r.board_keyname);
    info->board_secure_boot = r.secure_boot;
    info->board_secure_enable = r.secure_enable;
    // Set only when secure boot is exactly 1; otherwise secure_life_cycle_state keeps its earlier
    // value.
    if (r.secure_boot == 1) info->secure_life_cycle_state = info->life_cycle_state;
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t card_info_write(const rfc_client_s& rc, const fwupdate_card_info_get_rsp_s& r, FILE* f) {
    auto line = [f](const char* key, const std::string& value) { fprintf(f, "\"%s\": \"%s\",\n", key, value.c_str()); };
    // Lower-case hex with no "0x" prefix: 255 becomes "ff".
    auto hex = [](uint64_t v) {
        char buf[24];
        snprintf(buf, sizeof(buf), "%llx", static_cast<unsigned long long>(v));
        return std::string(buf);
    };
    fputs("{\n", f);
    line("fwupdate_ipc_version", std::to_string(r.version));
    line("board_id", board_id_text(r.board_id));
    line("asic", asic_name(r.asic));
    line("board_keyname", jvx_text_field(r.board_keyname));
    line("board_hw_fuse", hex(r.board_hw_fuse));
    line("board_sigchk", hex(r.board_sigchk));
    line("board_secure_enable", hex(r.secure_enable));
    line("board_secure_boot", hex(r.secure_boot));
    // The life-cycle lines appear only when secure boot is exactly 1; the fuses get an explicit
    // "0x" prefix.
    if (r.secure_boot == 1) {
        line("life_cycle_state", life_cycle_name(r.life_cycle_state));
        line("life_cycle_state_fuses", "0x" + hex(r.life_cycle_state_fuses));
    }
    const char* soc_running = bank_name(r.soc_running);
    // On this failure the file keeps the lines already written, with no closing brace.
    if (!soc_running) {
        RFC_TRACE(rc, TRACE_LEVEL_ERROR, "Invalid firmware type %u", r.soc_running);
        return sdk::SDK_RET_ERR;
    }
    line("soc_running", soc_running);
    line("suc_running", r.suc_running == FWUPDATE_BANK_A ? "A" : "B");
    line("SUC Startup", r.suc_startup == FWUPDATE_BANK_A ? "A" : "B");
    line("soc_running", soc_running);
    const char* soc_startup = bank_name(r.soc_startup);
    line("SOC Startup", soc_startup ? soc_startup : "Unknown");
    fputs("}\n", f);
    return sdk::SDK_RET_OK;
}

}  // namespace

// With a null file_name the reply fills info, or, when info is null too, is only checked.
// Otherwise it is written to <file_name>.txt in the card directory and info is not touched.
sdk::sdk_ret_t rfc_card_info_get(const rfc_client_s& rc, const char* bdf, const char* file_name, rfc_card_info_s* info) {
    rfc_xchg_buf_s buf{};
    rfc_xchg_s x;
    if (!rfc_exchange(rc, bdf, k_fwupdate_card_info_get_msg, buf.bytes, x)) {
        // SDK_RET_ERR means the channel could not be opened; SDK_RET_IPC_OP_ERR means the exchange
        // itself failed.
        return x.opened ? sdk::SDK_RET_IPC_OP_ERR : sdk::SDK_RET_ERR;
    }
    fwupdate_card_info_get_rsp_s r;
    // The reply is copied out of the shared byte buffer into a typed record before use.
    memcpy(&r, buf.bytes, sizeof(r));
    if (!file_name) return info ? card_info_fill(rc, r, info) : sdk::SDK_RET_OK;
    FILE* f = rfc_output_file_open(rc, std::string(file_name) + ".txt");
    if (!f) return sdk::SDK_RET_IPC_OP_ERR;
    sdk::sdk_ret_t status = card_info_write(rc, r, f);
    fclose(f);
    return status;
}

sdk::sdk_ret_t rfc_xchg_status(const rfc_xchg_s& x) {
    const uint32_t result = static_cast<uint32_t>(x.result);
    // A channel that never opened, or a zero result, gives SDK_RET_ERR; any other result is passed
    // on as the status value itself. For example, -1 becomes 0xffffffff.
    return !x.opened || result == 0 ? sdk::SDK_RET_ERR : static_cast<sdk::sdk_ret_t>(result);
}
