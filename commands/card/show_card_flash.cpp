/*
 * Implements the three show card flash views and the four protection workers. Each Run hands
 * card_view_run a worker callback and a row function: the worker fills a per-card context over
 * card IPC, and the row function then prints that context as text or JSON. The partition worker
 * opens its own channel, asks for the partition count, then makes one INFO exchange per shown
 * index. The protection workers make a single card_ipc_request and record the outcome in the
 * context's status and error fields. Row functions only read the context the worker left.
 */
#include "commands/card/show_card_flash.h"

#include <cstdio>
#include <cstring>

#include "api/jvx_common.h"
#include "app/card_flags.h"
#include "app/card_ipc.h"
#include "app/card_run.h"
#include "app/runtime.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// Width of the partition table; the header row and the closing separator both use it, so they line
// up.
constexpr int k_partition_frame = 135;

// True for an index whose bit is set in FLASH_PARTITION_VIEW_SKIP. Indexes above
// FLASH_PARTITION_FPGA_GOLD_CFG are never skipped, which also keeps the shift within the mask. For
// example, with bit 2 set, index 2 gets no INFO exchange and no row.
bool partition_skipped(unsigned index) {
    return index <= FLASH_PARTITION_FPGA_GOLD_CFG && (FLASH_PARTITION_VIEW_SKIP >> index & 1);
}

// A table of its own per card in text (its header also without a
// partition), the array "partition" in JSON.
void card_flash_partition_row(out_fields_s& out, const card_flash_partition_get_ctxt_s& c) {
    table_s table{.frame = k_partition_frame,
                  .cols = {{"Id", -15}, {"Name", -20}, {"Type", -20}, {"Size", -15}, {"Running", -15},
                           {"Startup", -15}, {"Version", -15}}};
    out_field(out, nullptr, "id", c.card.uuid);
    if (out_is_text(out)) {
        printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
        table_header(table);
    }
    // Rows follow the order of c.partitions, which is index order with the skipped indexes left
    // out.
    const out_list_s list = out_list(out, {.key = "partition", .table = &table});
    for (const flash_partition_info_s& p : c.partitions) {
        out_item(out, list, [&] {
            out_field(out, "Id", "id", out_val_s::num(p.id).quoted());
            out_field(out, "Name", "name", jvx_text_field(p.name));
            out_field(out, "Size", "size", out_val_s::num(p.size).quoted());
            out_field(out, "Type", "image_type", jvx_text_field(p.image_type));
            out_field(out, "Running", "running", flash_slot_str(p.running));
            out_field(out, "Startup", "startup", flash_slot_str(p.startup));
            out_field(out, "Version", "version", jvx_text_field(p.version));
        });
    }
    if (out_is_text(out)) {
        print_separator(k_partition_frame, stdout);
        fputs("\n", stdout);
    }
}

using flash_protect_msg_s = card_msg_def_s<flash_protect_req_s, flash_protect_rsp_s>;

// One protection message: the request word out, the status word (and for a
// read the registers) back.
flash_protect_rsp_s flash_protect_exchange(card_flash_reg_ctxt_s& ctxt, const flash_protect_msg_s& msg, uint32_t op) {
    // Zeroed so that a failed exchange returns all-zero registers rather than uninitialised ones.
    flash_protect_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, msg, flash_protect_req_s{op}, &rsp);
    // The status follows the error text alone: empty means 0, anything else means -1.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    return rsp;
}

void flash_protect_read(card_flash_reg_ctxt_s& ctxt, const flash_protect_msg_s& msg) {
    const flash_protect_rsp_s rsp = flash_protect_exchange(ctxt, msg, FLASH_PROTECT_READ);
    // Registers are copied only on success; on failure reg1 and reg2 keep their earlier values,
    // which are zero in a fresh context.
    if (ctxt.status == 0) ctxt.reg1 = rsp.reg1, ctxt.reg2 = rsp.reg2;
}

uint32_t flash_protect_op(const card_flash_reg_ctxt_s& ctxt) {
    return ctxt.enable ? FLASH_PROTECT_ENABLE : FLASH_PROTECT_DISABLE;
}

// The '#' flag gives nonzero values a 0x prefix, so 26 becomes "0x1a".
std::string hex_alt(unsigned v) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%#x", v);  // 0 stays "0"
    return buf;
}

}  // namespace

// Falls back to "NA" when flash_slot_letter has no letter for the slot.
const char* flash_slot_str(uint32_t slot) {
    const char* letter = flash_slot_letter(slot);
    return letter ? letter : "NA";
}

void get_card_flash_partition_cb(card_flash_partition_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // Set to failure first so that every early return below reports it; only the end of the loop
    // sets 0.
    ctxt.status = -1;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    if (!ctxt.error.empty()) return;

    flash_partition_count_rsp_s count{};
    ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_flash_partition_count_msg,
                                   flash_partition_req_s{0, {}, FLASH_PARTITION_COUNT}, &count);
    if (!ctxt.error.empty()) return;
    ctxt.count = count.count;
    // count is a uint8_t, so at most 255 indexes are asked about, and each one fits the request's
    // uint8_t index.
    ctxt.partitions.reserve(ctxt.count);
    for (unsigned i = 0; i < ctxt.count; i++) {
        if (partition_skipped(i)) continue;
        // Checked before each exchange, so an abandoned worker stops at once, leaving status at -1
        // and keeping the partitions read so far.
        if (card_worker_abandoned()) return;
        flash_partition_info_rsp_s info{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_flash_partition_info_msg,
                                       flash_partition_req_s{static_cast<uint8_t>(i), {}, FLASH_PARTITION_INFO}, &info);
        if (!ctxt.error.empty()) return;
        // Pushed in index order; skipped indexes leave no gap, so partitions can hold fewer
        // entries than count.
        ctxt.partitions.push_back(info.info);
    }
    ctxt.status = 0;
}

void get_card_flash_status_reg_cb(card_flash_reg_ctxt_s& ctxt) { flash_protect_read(ctxt, k_flash_status_reg_get_msg); }

void get_card_write_protect_cb(card_flash_reg_ctxt_s& ctxt) { flash_protect_read(ctxt, k_flash_write_protect_get_msg); }

void set_card_flash_status_reg_cb(card_flash_reg_ctxt_s& ctxt) {
    // The reply is dropped; only status and error tell the caller the outcome.
    flash_protect_exchange(ctxt, k_flash_status_reg_update_msg, flash_protect_op(ctxt));
}

void set_card_write_protect_cb(card_flash_reg_ctxt_s& ctxt) {
    flash_protect_exchange(ctxt, k_flash_write_protect_update_msg, flash_protect_op(ctxt));
}

namespace {

void card_flash_status_reg_row(out_fields_s& out, const card_flash_reg_ctxt_s& c) {
    out_field(out, "Id", "id", c.card.uuid);
    out_field(out, "PCIe BDF", "bdf", c.card.bdf);
    // In hexadecimal in the table, in decimal in JSON.
    out_field(out, "Status Reg 1", "status_reg_1", hex_alt(c.reg1), out_val_s::num(c.reg1).quoted());
    out_field(out, "Status Reg 2", "status_reg_2", hex_alt(c.reg2), out_val_s::num(c.reg2).quoted());
}

void card_write_protect_row(out_fields_s& out, const card_flash_reg_ctxt_s& c) {
    out_field(out, "Id", "id", c.card.uuid);
    out_field(out, "PCIe BDF", "bdf", c.card.bdf);
    // Any nonzero reg1 counts as enabled; the text uses capitalised words and JSON lowercase ones.
    out_field(out, "Write Protect Status", "write_protect", c.reg1 ? "Enabled" : "Disabled",
              c.reg1 ? "enabled" : "disabled");
}

}  // namespace

void ShowCardFlashPartitionCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show NIC flash partition information in json format"});
}

int ShowCardFlashPartitionCommand::Run(const std::vector<std::string>& args) {
    // No table is given here because the row function prints its own header and separator for each
    // card.
    return card_view_run<card_flash_partition_get_ctxt_s>(this, {
        .work = {.cb = get_card_flash_partition_cb, .timeout_s = 10},
        .row = card_flash_partition_row,
    });
}

void ShowCardFlashStatusRegisterCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show card flash status register in json format"});
}

int ShowCardFlashStatusRegisterCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_flash_reg_ctxt_s>(this, {
        .work = {.cb = get_card_flash_status_reg_cb, .timeout_s = 10},
        .errors = {.error_tail = "\n"},
        .table = {.frame = 82, .cols = {{"Id", -40}, {"PCIe BDF", -15}, {"Status Reg 1", -15}, {"Status Reg 2", -12}}},
        .row = card_flash_status_reg_row,
    });
}

void ShowCardFlashWriteProtectCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show card flash write protect in json format"});
}

int ShowCardFlashWriteProtectCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_flash_reg_ctxt_s>(this, {
        .work = {.cb = get_card_write_protect_cb, .timeout_s = 10},
        .errors = {.error_tail = "\n"},
        .table = {.frame = 75, .cols = {{"Id", -40}, {"PCIe BDF", -15}, {"Write Protect Status", -20}}},
        .row = card_write_protect_row,
    });
}

// Adds the three views as subcommands of flash, in the order listed.
void ShowCardFlashCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowCardFlashPartitionCommand>{}());
    node->AddCommand(Convert<ShowCardFlashStatusRegisterCommand>{}());
    node->AddCommand(Convert<ShowCardFlashWriteProtectCommand>{}());
}
