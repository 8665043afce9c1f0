/*
 * Fetches one telemetry dataset per card over the card's IPC channel and prints it, for three
 * views: TROX event counters, the LTSSM state history and the port's link credits.
 * tarvok_pcie_collect triggers the dataset for the port and polls until the card says it is ready.
 * It then reads the dataset in chunks from offset 0 and copies the bytes after the header into the
 * context's record; each view's callback only points it at its own record. pcie_telemetry_view_run
 * prints the legend, runs the workers under a fixed 600 ms, then prints each card's error or its
 * block.
 */
#include "commands/pcie/pcie_telemetry.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "commands/pcie/pcie_trox_events.h"
#include "commands/pcie/show_pcie_internal.h"

namespace {

// The firmware gathers within four polls 120 ms apart, inside the views'
// fixed 600 ms.
constexpr int k_pcie_polls = 4;
constexpr long k_pcie_poll_ms = 120;
constexpr int k_pcie_view_timeout_ms = 600;

// Failures after the channel is open come through here: the text goes through nic_msg_format with
// the card and an "ERROR - " lead, and the status is set to -1 along with the return value.
int32_t collect_fail(tarvok_pcie_ctxt_s& ctxt, const std::string& text) {
    ctxt.error = nic_msg_format(ctxt.card, "ERROR - " + text + "\n");
    ctxt.status = -1;
    return -1;
}

// The whole pause, also when a signal interrupts it.
void poll_pause() {
    // nanosleep writes the time not yet slept back into left, so each retry after EINTR sleeps
    // only the rest of the 120 ms.
    timespec left{0, k_pcie_poll_ms * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

int32_t tarvok_pcie_collect(tarvok_pcie_ctxt_s& ctxt, uint32_t dataset, uint32_t port, uint8_t* dst,
                            uint32_t dst_size, uint32_t* payload_len) {
    card_ipc_channel_s ch;
    // When the channel does not open, -1 is returned at once; this function writes nothing into
    // ctxt for that case.
    if (!card_ipc_open_for(&ch, ctxt)) return -1;
    const telemetry_dataset_req_s which{dataset, port};

    // Trigger and poll answer in words of their own: only an exchange that
    // failed outright fails them, whatever IGNORE_IPC_ERR says, and a short
    // reply reads as zeros.
    telemetry_trigger_rsp_s trigger{};
    card_msg_result_s r = card_msg_exchange(&ch, k_telemetry_trigger_msg, which, &trigger);
    if (r.len < 0) return collect_fail(ctxt, "Telemetry trigger IPC failed, err: " + std::to_string(r.card_err));
    // Any status from TELEMETRY_TRIGGER_REJECTED upward counts as refused; statuses below it go on
    // to the polls.
    if (trigger.status >= TELEMETRY_TRIGGER_REJECTED) {
        return collect_fail(ctxt, "Telemetry trigger rejected, status: " + std::to_string(trigger.status));
    }

    telemetry_poll_rsp_s poll{};
    bool ready = false;
    // The pause follows each pending answer, the fourth included, so a card that never gets ready
    // costs four exchanges and four pauses, about 480 ms, before the failure. Any state other than
    // ready or pending ends the collection at once.
    for (int i = 0; i < k_pcie_polls && !ready; i++) {
        // Cleared each round so that a short reply cannot carry over the state of the round
        // before.
        poll = {};
        r = card_msg_exchange(&ch, k_telemetry_poll_msg, which, &poll);
        if (r.len < 0) return collect_fail(ctxt, "Telemetry poll IPC failed, err: " + std::to_string(r.card_err));
        if (poll.state == TELEMETRY_POLL_READY) {
            ready = true;
        } else if (poll.state == TELEMETRY_POLL_PENDING) {
            poll_pause();
        } else {
            return collect_fail(ctxt, "Telemetry poll error, status: " + std::to_string(poll.state));
        }
    }
    if (!ready) {
        return collect_fail(ctxt, "Telemetry data not ready after " + std::to_string(k_pcie_polls) + " polls (" +
                                      std::to_string(k_pcie_polls * k_pcie_poll_ms) + " ms)");
    }
    // The size includes the header. A dataset of the header alone or less has no payload and
    // fails, and the payload must fit dst before any read starts.
    if (poll.size <= TELEMETRY_HEADER_SIZE) return collect_fail(ctxt, "Telemetry dataset too small");
    const uint32_t payload = poll.size - TELEMETRY_HEADER_SIZE;
    if (payload > dst_size) {
        return collect_fail(ctxt, "Telemetry payload (" + std::to_string(payload) +
                                      " bytes) exceeds destination buffer (" + std::to_string(dst_size) + " bytes)");
    }

    uint32_t offset = 0, total = 0;
    bool first = true;
    do {
        telemetry_read_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_telemetry_read_msg,
                                       telemetry_read_req_s{offset, TELEMETRY_CHUNK_MAX}, &rsp);
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return -1;
        }
        // total is taken from the first read reply, not from the poll's size; the copy below still
        // keeps within dst_size whatever total says.
        if (first) total = rsp.total;
        first = false;
        // A chunk that carries more than the reply holds, runs past the
        // dataset, or leaves the offset where it was would read past the
        // reply or never end.
        const uint32_t len = rsp.chunk_len;
        // offset grows by at most total - offset, so it never passes total and that subtraction
        // cannot wrap; a first reply with total 0 must carry no bytes, and the loop ends after
        // that one read.
        if (len > TELEMETRY_CHUNK_MAX || len > total - offset || (len == 0 && offset < total)) {
            return collect_fail(ctxt, "Telemetry read chunk length " + std::to_string(len) + " at offset " +
                                          std::to_string(offset) + " does not fit the dataset of " +
                                          std::to_string(total) + " bytes");
        }
        for (uint32_t i = 0; i < len; i++) {
            const uint64_t n = static_cast<uint64_t>(offset) + i;
            // Bytes before TELEMETRY_HEADER_SIZE are dropped: the byte at offset
            // TELEMETRY_HEADER_SIZE + 5 lands in dst[5]. The sum is done in 64 bits so offset + i
            // cannot wrap.
            if (n >= TELEMETRY_HEADER_SIZE && n - TELEMETRY_HEADER_SIZE < dst_size) {
                dst[n - TELEMETRY_HEADER_SIZE] = rsp.data[i];
            }
        }
        offset += len;
    } while (offset < total);
    *payload_len = total > TELEMETRY_HEADER_SIZE ? total - TELEMETRY_HEADER_SIZE : 0;
    ctxt.status = 0;
    return 0;
}

void tarvok_pcie_link_counter_show_cb(pcie_trox_ctxt_s& ctxt) {
    uint32_t len = 0;
    // The result is not used here; the report reads the outcome from ctxt.status and ctxt.error
    // alone. A payload shorter than the record leaves the rest of the record as it was.
    tarvok_pcie_collect(ctxt, TELEMETRY_DATASET_TROX, ctxt.port, reinterpret_cast<uint8_t*>(&ctxt.trox),
                        sizeof(ctxt.trox), &len);
}

void tarvok_pcie_link_status_show_cb(pcie_ltssm_ctxt_s& ctxt) {
    uint32_t len = 0;
    tarvok_pcie_collect(ctxt, TELEMETRY_DATASET_LTSSM, ctxt.port, reinterpret_cast<uint8_t*>(&ctxt.ltssm),
                        sizeof(ctxt.ltssm), &len);
}

void tarvok_pcie_link_credit_show_cb(pcie_credit_ctxt_s& ctxt) {
    uint32_t len = 0;
    tarvok_pcie_collect(ctxt, TELEMETRY_DATASET_CREDIT, ctxt.port, reinterpret_cast<uint8_t*>(&ctxt.credit),
                        sizeof(ctxt.credit), &len);
}

// --- the views ---

namespace {

constexpr const char* k_ltssm_states[] = {
    "DETECT_QUIET", "START_COMMON_MODE", "CHECK_COMMON_MODE", "RECEIVER_DETECT", "NO_RECEIVER_LOOP",
    "POLLING_QUIET", "POLLING_ACTIVE", "POLLING_COMPLIANCE", "POLLING_CONFIGURATION", "CONFIGURATION_STEP1",
    "CONFIGURATION_STEP3", "CONFIGURATION_STEP5", "CONFIGURATION_STEP2", "CONFIGURATION_STEP4",
    "CONFIGURATION_STEP6", "CONFIGURATION_IDLE", "RX_L0_TX_L0", "RX_L0_TX_L0_IDLE", "RX_L0_TX_L0s",
    "RX_L0_TX_L0s_FTS", "RX_L0s_TX_L0", "RX_L0s_TX_L0_IDLE", "RX_L0s_TX_L0s", "RX_L0s_TX_L0s_FTS", "L1_ENTRY",
    "L1_IDLE", "L1_WAIT", "L1", "L23_STALL", "L23_ENTRY", "L23_IDLE", "L23_READY", "RECOVERY_LOCK",
    "RECOVERY_CONFIGURATION", "RECOVERY_IDLE", "TRAINING_BIT", "RCVD_LOOPBACK", "RCVD_LOOPBACK_IDLE",
    "RCVD_RESET_IDLE", "RCVD_DISABLE_ENTRY", "RCVD_DISABLE_IDLE", "RCVD_DISABLE", "DETECT_IDLE", "L23_WAIT",
    "RX_L0s_SKP_TX_L0", "RX_L0s_SKP_TX_L0_IDLE", "RX_L0s_SKP_TX_L0s", "RX_L0s_SKP_TX_L0s_FTS",
    "CONFIGURATION_STEP2b", "RECOVERY_SPEED", "POLLING_COMPLIANCE_IDLE", "RCVD_LOOPBACK_SPEED",
    "RECOVERY_EQUALIZATION0", "RECOVERY_EQUALIZATION1", "RECOVERY_EQUALIZATION2", "RECOVERY_EQUALIZATION3", "L1_1",
    "L1_2_ENTRY", "L1_2_IDLE", "L1_2_EXIT", "L1_CXLIO_PREIDLE", "L23_CXLIO_PREIDLE",
};
// Ties the table to 62 names, so adding or dropping a name breaks the build instead of shifting
// every later state.
static_assert(std::size(k_ltssm_states) == 62);
constexpr const char* k_link_speeds[] = {"Gen1", "Gen2", "Gen3", "Gen4", "Gen5", "Gen6"};
constexpr const char* k_link_widths[] = {"x0", "x1", "x2", "x4", "x8", "x12", "x16"};

// The card's index into a table of names: "-" past its end.
template <size_t N>
const char* name_of(const char* const (&names)[N], uint32_t index) {
    // N is the array's own length, so a speed index of 6 or more, or a width index of 7 or more,
    // prints "-" rather than reading past the table.
    return index < N ? names[index] : "-";
}

constexpr const char* k_trox_legend =
    "\nLegend:\n\n"
    "Source:\n"
    "RXTL-TX : RX TL buffer occupancy (TX core clock) RXTL-LC : RX TL TLP counts, bandwidth (Link clk)\n"
    "TXTL-LC : TX TL TLP sends, FC stalls (Link clk) RCB-TX  : Read completion buf (TX clk)\n"
    "RCB-LC  : Read completion buf (Link clk)         RXIDE-TX: Receive IDE forwarding, errors (TX clk)\n"
    "TXIDE-LC: Transmit IDE forwarding (Link clk)     RXDL-TX : Receive DL DLLPs, TLPs, CRC (TX clk)\n"
    "RXDL-LC : Receive DL event indicators (Link clk) TXDL-TX : TX DL replay counts, buf (TX clk)\n"
    "TXDL-LC : TX replay buf fill levels (Link clk)   LC-TX   : Link controller state, transitions (TX clk)\n"
    "ZORL-MEXA: ZORL MEXA fabric aggregate            ZORL-DL : ZORL data link fabric aggregate\n"
    "\nNote: LC-TX events with _Cnt_By_80ns in their name are 80 ns cycle counts;\n"
    "      multiply value by 80 to convert to nanoseconds.\n"
    "\nOverflow:\n"
    "T : counter has overflowed (wrapped); value may be understated\n"
    "F : counter has not overflowed\n\n";

constexpr const char* k_credit_legend =
    "\nLegend:\n\n"
    "PD  : Posted data credits available\n"
    "PH  : Posted header credits available\n"
    "NPD : Non-Posted data credits available\n"
    "NPH : Non-Posted header credits available\n"
    "CplD: Completion data credits available\n"
    "CplH: Completion header credits available\n";

// One line of a table; a TROX name is at most 63 characters, the widest
// line well inside the buffer.
__attribute__((format(printf, 1, 2))) std::string line_format(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts a longer line at 511 characters and always ends it with a nul, so the copy
    // into the string stops inside the buffer.
    vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    return line;
}

// One card's block: its heading, then the table between rules of width.
void telemetry_block(const card_s& card, int width, const std::string& header, const std::string& rows) {
    printf("\nNIC : %s (%s)\n\n", card.uuid.c_str(), card.bdf.c_str());
    print_separator(width, stdout);
    fputs(header.c_str(), stdout);
    print_separator(width, stdout);
    fputs(rows.c_str(), stdout);
    print_separator(width, stdout);
    fputs("\n", stdout);
}

void trox_block(const pcie_trox_ctxt_s& c) {
    std::string rows;
    // count comes from the card, so it is capped at the record's capacity before entries is
    // indexed.
    const uint32_t n = std::min(c.trox.count, PCIE_TROX_ENTRY_MAX);
    for (uint32_t i = 0; i < n; i++) {
        const pcie_trox_entry_s& e = c.trox.entries[i];
        const unsigned long value = e.value;
        const char* overflow = e.overflow ? "T" : "F";
        // Entries that are not events are fabric aggregates: any kind other than MEXA is labelled
        // ZORL-DL, with "-" in place of sub-port and event.
        if (e.kind != PCIE_TROX_KIND_EVENT) {
            const char* source = e.kind == PCIE_TROX_KIND_MEXA ? "ZORL-MEXA" : "ZORL-DL";
            rows += line_format("%-10s  %-8s  %-40s  %-20lu  %-8s\n", source, "-", "-", value, overflow);
            continue;
        }
        const char* name = trox_event_name(e.source, e.event_id);
        // An event the source does not name shows only when it counted.
        if (!name && e.value == 0) continue;
        // A named event shows in its display form; an unnamed one with a non-zero count shows as
        // "#" and its id, such as "#17".
        const std::string shown = name ? trox_event_display_name(name) : "#" + std::to_string(e.event_id);
        rows += line_format("%-10s  %-8u  %-40s  %-20lu  %-8s\n", trox_source_label(e.source),
                            static_cast<unsigned>(e.sub_port), shown.c_str(), value, overflow);
    }
    // 94 is the width of the header: five columns of 10, 8, 40, 20 and 8 characters plus four gaps
    // of two.
    telemetry_block(c.card, 94,
                    line_format("%-10s  %-8s  %-40s  %-20s  %-8s\n", "Source", "Sub-Port", "Event", "Value", "Overflow"),
                    rows);
}

void ltssm_block(const pcie_ltssm_ctxt_s& c) {
    std::string rows;
    const uint32_t n = std::min(c.ltssm.count, PCIE_LTSSM_ENTRY_MAX);
    for (uint32_t i = 0; i < n; i++) {
        const pcie_ltssm_entry_s& e = c.ltssm.entries[i];
        rows += line_format("%-25s  %-6s  %-6s  %-16u\n", name_of(k_ltssm_states, e.state),
                            name_of(k_link_speeds, e.speed), name_of(k_link_widths, e.width), e.duration_ns);
    }
    // 59 is the width of the header: columns of 25, 6, 6 and 16 characters plus three gaps of two.
    telemetry_block(c.card, 59,
                    line_format("%-25s  %-6s  %-6s  %-16s\n", "LTSSM State", "Speed", "Width", "Duration (ns)"), rows);
}

void credit_block(const pcie_credit_ctxt_s& c) {
    const pcie_credit_record_s& k = c.credit;
    // Each field goes through unsigned{} so that it matches %u; the braces refuse a narrowing
    // conversion at compile time.
    telemetry_block(c.card, 56,
                    line_format("%-8s  %-8s  %-8s  %-8s  %-8s  %-8s\n", "PD", "PH", "NPD", "NPH", "CplD", "CplH"),
                    line_format("%-8u  %-8u  %-8u  %-8u  %-8u  %-8u\n", unsigned{k.pd}, unsigned{k.ph}, unsigned{k.npd},
                                unsigned{k.nph}, unsigned{k.cpld}, unsigned{k.cplh}));
}

// A telemetry view: the selection (the port was checked with the flags), the
// legend before any worker starts, the workers against a fixed 600 ms whatever
// TARVOK_CMD_TIMEOUT says, then card by card its error text or its block.
template <class Ctx, class X>
int pcie_telemetry_view_run(X* cmd, void (*cb)(Ctx&), const char* legend, void (*block)(const Ctx&)) {
    return card_view_run<Ctx>(cmd, {
        .checks = [legend]() -> int32_t {
            // The LTSSM view passes no legend; this check returns 0 in every case, so printing the
            // legend never stops a run.
            if (legend) fputs(legend, stdout);
            return 0;
        },
        .work = {.cb = cb,
                 .fixed_timeout = true,
                 .timeout_ms = k_pcie_view_timeout_ms,
                 .fill = [port = cmd->pcie_port](Ctx& c) { c.port = port; }},
        .report = [cmd, block](const std::vector<std::shared_ptr<Ctx>>& ctxts) {
            card_report_s rep;
            for (const auto& ctxt : ctxts) {
                // A failed card adds its error text to the report and prints no block; a card that
                // succeeded prints its block right here, in the order of ctxts. card_run_result
                // then gives the command's result from the report, cmd->failed_cards and the
                // contexts.
                if (ctxt->status != 0) {
                    card_report_error(&rep, ctxt->error, {});
                } else {
                    block(*ctxt);
                }
            }
            return card_run_result(rep, cmd->failed_cards, ctxts, true);
        },
    });
}

}  // namespace

int ShowPcieInternalStatisticsTROXCommand::Run(const std::vector<std::string>& args) {
    return pcie_telemetry_view_run<pcie_trox_ctxt_s>(this, tarvok_pcie_link_counter_show_cb, k_trox_legend, trox_block);
}

int ShowPciePortStatusCommand::Run(const std::vector<std::string>& args) {
    return pcie_telemetry_view_run<pcie_ltssm_ctxt_s>(this, tarvok_pcie_link_status_show_cb, nullptr, ltssm_block);
}

int ShowPciePortLinkCreditCommand::Run(const std::vector<std::string>& args) {
    return pcie_telemetry_view_run<pcie_credit_ctxt_s>(this, tarvok_pcie_link_credit_show_cb, k_credit_legend,
                                                        credit_block);
}
