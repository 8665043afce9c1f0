#include "commands/card/show_card_hw_config.h"

#include <cstdio>
#include <cstring>

#include "app/runtime/card_run.h"

namespace {

// What a part read moves: the store's part, of which the record is the head.
constexpr uint64_t BOARDCFG_PART_READ_SIZE = 65536;

std::string num(const char* fmt, unsigned v) {
    char buf[32];
    snprintf(buf, sizeof(buf), fmt, v);
    return buf;
}

void card_config_info_row(out_fields_s& out, const card_config_info_get_ctxt_s& c) {
    const boardcfg_record_s& r = c.record;
    auto u = [&](const char* label, unsigned v) { out_field(out, label, nullptr, num("%u", v)); };
    out.fmt = "\n%-30s : %s\n";  // each block begins with an empty line
    out_field(out, "Card", nullptr, c.card.uuid);
    out.fmt = "%-30s : %s\n";
    out_field(out, "PCIe BDF", nullptr, c.card.bdf);
    u("Header version", r.hdr_version);
    u("Header size", r.hdr_size);
    u("Total size", r.total_size);
    out_field(out, "Magic", nullptr, num("0x%08x", r.magic));
    out_field(out, "CRC", nullptr, num("0x%08x", r.crc));
    u("Version", r.version);
    if (r.core_freq == 0) {
        out_field(out, "Config number", nullptr, "u-boot sets to board defaults");
    } else {
        out_field(out, "Name", nullptr, std::string(r.name, strnlen(r.name, sizeof(r.name))));
        u("Config number", r.config_num);
        out_field(out, "Core Frequency", nullptr, num("%10u", r.core_freq));
        out_field(out, "Stage Frequency", nullptr, num("%10u", r.stage_freq));
        out_field(out, "CPU Frequency", nullptr, num("%10u", r.cpu_freq));
    }
    if (r.version <= 1) return;
    u("Manfacturing config number", r.mfg_config_num);
    if (r.version <= 2) return;
    u("Console header", r.console_hdr);
    u("Signal check", r.signal_check);
    out_field(out, "Key name", nullptr, std::string(r.key_name, strnlen(r.key_name, sizeof(r.key_name))));
    if (r.version <= 3) return;
    u("DDR table offset", r.ddr_table_offset);
    u("DDR table size", r.ddr_table_size);
    if (r.version <= 4) return;
    u("Gold on stop", r.gold_on_stop);
    out_field(out, "No host interface on gold", nullptr, r.gold_no_host_if ? "Yes" : "No");
    u("Gold OOB", r.gold_oob);
    if (r.version <= 5) return;
    u("Board id", r.board_id);
    u("PCI vendor id", r.pci_vendor_id);
    u("PCI subvendor id", r.pci_subvendor_id);
    u("PCI subsystem id", r.pci_subsystem_id);
    if (r.version <= 6) return;
    u("Public key certificate offset", r.cert_offset);
    u("Public key certificate size", r.cert_size);
    if (r.version <= 10) return;
    u("Gold diag mode", r.gold_diag_mode);
    if (r.version <= 11) return;
    u("Secure mode", r.secure_mode);
    u("CPLD access", r.cpld_access);
    if (r.version <= 12) return;
    out.fmt = "%-30s : %s\n\n";
    u("VELNOR mode", r.velnor_mode);
}

}  // namespace

void handle_card_config_info_get_cb(card_config_info_get_ctxt_s& ctxt) {
    ctxt.status = 0;
    // The card's own store, on a channel of this worker's: the process-wide
    // channel reaches one card only, and would show its record under every name.
    boardcfg_ipc_chan_s ch;
    uint32_t nparts = 0;
    if (boardcfg_ipc_chan_open(&ch, ctxt.card.grell_bdf.c_str()) != 0 ||
        boardcfg_ipc_chan_nparts(&ch, &nparts) != 0) {
        ctxt.status = -1;
        ctxt.error = "Failed find number of board config parts\n";
        return;
    }
    for (uint32_t part = 0; part < nparts; part++) {
        // The whole part is read (and each of its chunks checked), of which
        // the record is the head: no buffer of the part is kept.
        boardcfg_record_s head{};
        if (boardcfg_ipc_chan_read_head(&ch, part, BOARDCFG_PART_READ_SIZE, reinterpret_cast<uint8_t*>(&head),
                                        sizeof(head)) == 0) {
            ctxt.record = head;
            ctxt.status = 0;
            ctxt.error.clear();
            return;
        }
        ctxt.status = -1;
        ctxt.error = "Failed to read board config for part id " + std::to_string(part) + "\n";
        // A failed exchange closed the channel; the next part needs it again.
        if (!ch.is_open && boardcfg_ipc_chan_open(&ch, ctxt.card.grell_bdf.c_str()) != 0) return;
    }
}

int ShowCardHardwareConfigCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_config_info_get_ctxt_s>(this, {
        .work = {.cb = handle_card_config_info_get_cb, .timeout_s = 10},
        .errors = {.blank_before_first = true, .blank_after_errors = true},
        .detail = true,
        .row = card_config_info_row,
    });
}
