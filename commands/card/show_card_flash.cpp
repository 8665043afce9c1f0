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

constexpr int k_partition_frame = 135;

bool partition_skipped(unsigned index) {
    return index <= FLASH_PARTITION_FPGA_GOLD_CFG && (FLASH_PARTITION_VIEW_SKIP >> index & 1);
}

void print_card_flash_partition(const card_flash_partition_get_ctxt_s& c) {
    printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    table_s table{.frame = k_partition_frame,
                  .cols = {{"Id", -15}, {"Name", -20}, {"Type", -20}, {"Size", -15}, {"Running", -15},
                           {"Startup", -15}, {"Version", -15}}};
    table_header(table);
    for (const flash_partition_info_s& p : c.partitions) {
        table_row(table, {std::to_string(p.id), jvx_text_field(p.name), jvx_text_field(p.image_type),
                          std::to_string(p.size), flash_slot_str(p.running), flash_slot_str(p.startup),
                          jvx_text_field(p.version)});
    }
    print_separator(k_partition_frame, stdout);
    fputs("\n", stdout);
}

void put_card_flash_partition_json(json_obj_s* obj, const card_flash_partition_get_ctxt_s& c) {
    json_put(obj, "id", c.card.uuid);
    if (c.partitions.empty()) {
        json_put(obj, "partition", "");
        return;
    }
    for (const flash_partition_info_s& p : c.partitions) {
        json_obj_s* part = json_push_obj(obj, "partition");
        json_put(part, "id", std::to_string(p.id));
        json_put(part, "name", jvx_text_field(p.name));
        json_put(part, "size", std::to_string(p.size));
        json_put(part, "image_type", jvx_text_field(p.image_type));
        json_put(part, "running", flash_slot_str(p.running));
        json_put(part, "startup", flash_slot_str(p.startup));
        json_put(part, "version", jvx_text_field(p.version));
    }
}

// One protection message: the request word out, the status word (and for a
// read the registers) back.
flash_protect_rsp_s flash_protect_exchange(card_flash_reg_ctxt_s& ctxt, const card_msg_s& msg, uint32_t op) {
    flash_protect_rsp_s rsp{};
    const flash_protect_req_s req{op};
    memcpy(&rsp, &req, sizeof(req));
    ctxt.error = card_ipc_request(ctxt.card, msg, &rsp, sizeof(req));
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    return rsp;
}

void flash_protect_read(card_flash_reg_ctxt_s& ctxt, const card_msg_s& msg) {
    const flash_protect_rsp_s rsp = flash_protect_exchange(ctxt, msg, FLASH_PROTECT_READ);
    if (ctxt.status == 0) ctxt.reg1 = rsp.reg1, ctxt.reg2 = rsp.reg2;
}

uint32_t flash_protect_op(const card_flash_reg_ctxt_s& ctxt) {
    return ctxt.enable ? FLASH_PROTECT_ENABLE : FLASH_PROTECT_DISABLE;
}

std::string hex_alt(unsigned v) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%#x", v);  // 0 stays "0"
    return buf;
}

}  // namespace

const char* flash_slot_str(uint32_t slot) {
    const char* letter = flash_slot_letter(slot);
    return letter ? letter : "NA";
}

void get_card_flash_partition_cb(card_flash_partition_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    ctxt.status = -1;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    if (!ctxt.error.empty()) return;

    flash_partition_req_s req{};
    req.kind = FLASH_PARTITION_COUNT;
    flash_partition_count_rsp_s count{};
    ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_flash_partition_count_msg, req, &count);
    if (!ctxt.error.empty()) return;
    ctxt.count = count.count;
    ctxt.partitions.reserve(ctxt.count);
    for (unsigned i = 0; i < ctxt.count; i++) {
        if (partition_skipped(i)) continue;
        if (card_worker_abandoned()) return;
        req.index = static_cast<uint8_t>(i);
        req.kind = FLASH_PARTITION_INFO;
        flash_partition_info_rsp_s info{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_flash_partition_info_msg, req, &info);
        if (!ctxt.error.empty()) return;
        ctxt.partitions.push_back(info.info);
    }
    ctxt.status = 0;
}

void get_card_flash_status_reg_cb(card_flash_reg_ctxt_s& ctxt) { flash_protect_read(ctxt, k_flash_status_reg_get_msg); }

void get_card_write_protect_cb(card_flash_reg_ctxt_s& ctxt) { flash_protect_read(ctxt, k_flash_write_protect_get_msg); }

void set_card_flash_status_reg_cb(card_flash_reg_ctxt_s& ctxt) {
    flash_protect_exchange(ctxt, k_flash_status_reg_update_msg, flash_protect_op(ctxt));
}

void set_card_write_protect_cb(card_flash_reg_ctxt_s& ctxt) {
    flash_protect_exchange(ctxt, k_flash_write_protect_update_msg, flash_protect_op(ctxt));
}

namespace {

// A table of its own per card in text, an array of partitions in JSON: the
// two are written apart.
void card_flash_partition_row(out_fields_s& out, const card_flash_partition_get_ctxt_s& c) {
    if (out.json) {
        put_card_flash_partition_json(out.json, c);
    } else {
        print_card_flash_partition(c);
    }
}

void card_flash_status_reg_row(out_fields_s& out, const card_flash_reg_ctxt_s& c) {
    out_field(out, "Id", "id", c.card.uuid);
    out_field(out, "PCIe BDF", "bdf", c.card.bdf);
    if (out.json) {
        out_field(out, nullptr, "status_reg_1", std::to_string(c.reg1));
        out_field(out, nullptr, "status_reg_2", std::to_string(c.reg2));
    } else {
        out_field(out, "Status Reg 1", nullptr, hex_alt(c.reg1));
        out_field(out, "Status Reg 2", nullptr, hex_alt(c.reg2));
    }
}

void card_write_protect_row(out_fields_s& out, const card_flash_reg_ctxt_s& c) {
    out_field(out, "Id", "id", c.card.uuid);
    out_field(out, "PCIe BDF", "bdf", c.card.bdf);
    out_field(out, "Write Protect Status", nullptr, c.reg1 ? "Enabled" : "Disabled");
    out_field(out, nullptr, "write_protect", c.reg1 ? "enabled" : "disabled");
}

}  // namespace

void ShowCardFlashPartitionCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show NIC flash partition information in json format"});
}

int ShowCardFlashPartitionCommand::Run(const std::vector<std::string>& args) {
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

void ShowCardFlashCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowCardFlashPartitionCommand>{}());
    node->AddCommand(Convert<ShowCardFlashStatusRegisterCommand>{}());
    node->AddCommand(Convert<ShowCardFlashWriteProtectCommand>{}());
}
