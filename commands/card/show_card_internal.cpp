/*
 * Implements two internal views. The register view collects a card's CPLD register bytes chunk by
 * chunk over card IPC, each request naming the offset reached so far, and prints them as an offset
 * and value list. The DTB view fetches a device tree blob for each card. It comes from the card
 * service in two calls (size, then contents), or from a host file for the datapath memory kind.
 * The blob is written to a private file, decoded with fdtdump, printed, and the file removed. In
 * both views card_view_run runs the worker for each card and then the printing row function.
 */
#include "commands/card/show_card_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/jvx_card_svc.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "base/card_chunks.h"
#include "base/sys_util.h"
#include "base/text_field.h"
#include "cardmsg/jvx_card_svc_msg.h"

using Cobalt::detail::Command;

// --- register --cpld ---

namespace {

// Makes --cpld mandatory; it is the only register type flag this command has.
constexpr Cobalt::FlagRule k_register_rules[] = {
    Cobalt::Required("cpld", "ERROR - Please specify a register type flag (e.g., --cpld)\n"),
};

}  // namespace

void ShowCardInternalRegisterCommand::RegisterFlags() {
    Command::AddFlag(this, &cpld, "cpld", {.usage = "Show CPLD register"});
    Command::AddFlagRules(this, k_register_rules);
}

void show_card_cpld_register_get_cb(card_cpld_register_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!card_ipc_open_for(&ch, ctxt)) return;
    cpld_register_get_rsp_s rsp;
    int64_t len = 0;
    // Called once per chunk with the offset reached so far. It fills c with the reply's data, its
    // count, the data bytes actually received (room) and the more flag, and returns false to stop.
    auto step = [&](uint64_t offset, card_chunk_s* c) {
        // The request carries a 16-bit offset: a card that says "more" past
        // the end of that space is not followed further.
        if (offset > 0xffff) {
            ctxt.error = nic_msg_format(ctxt.card, "ERROR - CPLD_REGISTER_GET more data past offset 65535\n");
            return false;
        }
        // Cleared each time so that no byte of the previous chunk remains in the reply.
        rsp = cpld_register_get_rsp_s{};
        card_msg_result_s r;
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_cpld_register_get_msg,
                                       cpld_register_get_req_s{static_cast<uint16_t>(offset)}, &rsp, {}, &r);
        // What came past the record was dropped: the record holds the reply.
        len = r.len > static_cast<int64_t>(sizeof(rsp)) ? static_cast<int64_t>(sizeof(rsp)) : r.len;
        if (!ctxt.error.empty()) return false;
        c->data = rsp.data;
        c->len = rsp.count;
        // room counts the data bytes that actually arrived, header excluded, for comparison with
        // the card's count.
        c->room = static_cast<uint64_t>(len) - offsetof(cpld_register_get_rsp_s, data);
        c->more = rsp.flags & CPLD_REGISTER_FLAG_MORE;
        return true;
    };
    // Chunks are appended in arrival order, so a byte's index in registers equals its offset; the
    // third argument is not needed.
    auto sink = [&](const uint8_t* data, uint64_t n, uint64_t) {
        ctxt.registers.insert(ctxt.registers.end(), data, data + n);
    };
    const card_chunks_result_s r = card_chunks_get({.chunk_max = CPLD_REGISTER_DATA_MAX}, step, sink);
    if (r.ok()) return;
    ctxt.status = -1;
    // The card's count is held to the bytes that arrived.
    if (r.fault == CARD_CHUNKS_LONG) {
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - CPLD_REGISTER_GET IPC response size " + std::to_string(len) +
                                                   " doesn't match expected size " +
                                                   std::to_string(offsetof(cpld_register_get_rsp_s, data) + r.len) +
                                                   "\n");
    } else if (r.fault == CARD_CHUNKS_EMPTY) {
        // A card that says "more" and sends nothing would be asked forever.
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - CPLD_REGISTER_GET no data at offset " +
                                                   std::to_string(r.done) + "\n");
    }
}

namespace {

// Each byte is listed under its index: the byte at index 2 holding 165 prints as "  0x2        :
// 0xa5".
void print_card_cpld_register_get(out_fields_s& out, const card_cpld_register_get_ctxt_s& c) {
    std::string text = "CPLD registers : \n";
    char line[64];
    snprintf(line, sizeof(line), "  %-10s : %s\n", "Register", "Value");
    text += line;
    snprintf(line, sizeof(line), "  %-10s : %s\n", "--------", "-----");
    text += line;
    for (size_t i = 0; i < c.registers.size(); i++) {
        snprintf(line, sizeof(line), "  0x%-8zx : 0x%02x\n", i, c.registers[i]);
        text += line;
    }
    text += std::string(85, '-') + "\n\n";
    // The whole block is assembled first and then goes out in a single fwrite.
    fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int ShowCardInternalRegisterCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_cpld_register_get_ctxt_s>(this, {
        .work = {.cb = show_card_cpld_register_get_cb, .timeout_s = 10},
        .errors = {.blank_after = true, .error_tail = "\n"},
        .detail = true,
        .card_head = true,
        .row = print_card_cpld_register_get,
    });
}

// --- dtb ---

namespace {

constexpr std::string_view k_dtb_kinds[] = {"device", "catalog", "datapath-memory", "p4-table"};

// Checked after the selection, whose errors come first.
constexpr Cobalt::FlagRule k_dtb_rules[] = {
    Cobalt::Exclusive(k_dtb_kinds, "ERROR - Incorrect usage, only one of the \"device\", \"catalog\", "
                                   "\"datapath-memory\", \"p4-label\", and \"p4-table\"options is supported at a time\n"),
    Cobalt::OneRequired(k_dtb_kinds, "ERROR - Incorrect usage, missing mandatory inputs\n").Help(),
};

}  // namespace

void ShowCardInternalDTBCommand::RegisterFlags() {
    Command::AddFlag(this, &device, "device", {.usage = "Show PF/VF device information on the card"});
    Command::AddFlag(this, &catalog, "catalog", {.usage = "Show catalog information the card"});
    Command::AddFlag(this, &datapath_memory, "datapath-memory",
                     {.usage = "Show P4 pipeline/datapath memory regions on the card"});
    Command::AddFlag(this, &p4_table, "p4-table", {.usage = "Show P4 table information on the card"});
}

// Makes two calls to the service: the first, without a buffer, returns the size; the second fills
// a buffer of exactly that size.
void card_dtb_get(card_dtb_get_ctxt_s& ctxt, uint32_t type) {
    ctxt.blob.clear();
    jvx_card_dtb_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, type};
    jvx_card_dtb_get_rsp_s rsp;
    if (jvx_card_dtb_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);
        return;
    }
    ctxt.status = 0;
    // A zero size counts as success with an empty blob.
    if (rsp.size == 0) return;
    // The size is the card's word: no buffer of any size it names.
    if (rsp.size > CARD_DTB_MAX_SIZE) {
        ctxt.status = -1;
        ctxt.error =
            nic_msg_format(ctxt.card, "ERROR - Failed to allocate DTB buffer of size " + std::to_string(rsp.size) + "\n");
        return;
    }
    ctxt.blob.assign(rsp.size, 0);
    jvx_card_dtb_get_req_s get{{ctxt.card.uuid, ctxt.card.bdf}, type, rsp.size, ctxt.blob.data()};
    jvx_card_dtb_get_rsp_s got;
    if (jvx_card_dtb_get(&get, &got) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(got.error);
        // Cleared so that a failed second call leaves no partly filled blob.
        ctxt.blob.clear();
    }
}

namespace {

// Each kind passes card_dtb_get its own type code.
void show_card_device_dtb_cb(card_dtb_get_ctxt_s& ctxt) { card_dtb_get(ctxt, 1); }
void show_card_catalog_dtb_cb(card_dtb_get_ctxt_s& ctxt) { card_dtb_get(ctxt, 2); }
void show_card_p4_table_dtb_cb(card_dtb_get_ctxt_s& ctxt) { card_dtb_get(ctxt, 4); }

// Written to a file of its own in the operational directory, decoded there
// by fdtdump (no shell: the name holds card text), printed, removed.
int card_dtb_decode_print(const card_dtb_get_ctxt_s& c, const char* kind, const std::string& time_text) {
    const std::string dir = oper_dir_get();
    std::string err;
    const int32_t rc = oper_dir_make(&err);
    if (rc != 0) {
        fputs(err.c_str(), stderr);
        fputs(nic_msg_format(c.card, "ERROR - Failed to create oper directory for DTB\n").c_str(), stderr);
        return rc;
    }
    // Spaces and colons are replaced, so BDF "0000:3b:00.0" with kind device gives
    // "0000-3b-00.0_<time>_device.dtb".
    std::string name = c.card.bdf + "_" + time_text + "_" + kind + ".dtb";
    for (char& ch : name) {
        if (ch == ' ') ch = '_';
        if (ch == ':') ch = '-';
    }
    const std::string path = dir + "/" + name;
    // Created here and nowhere else, never through a planted link.
    const int fd = open_nofollow(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || fd_write_all(fd, c.blob.data(), c.blob.size()) != 0) {
        if (fd >= 0) {
            close(fd);
            // A partly written file is removed before the error is reported.
            unlink(path.c_str());
        }
        fputs(nic_msg_format(c.card, "ERROR - Failed to create DTB file\n").c_str(), stderr);
        return -1;
    }
    close(fd);
    run_result_s r = run_argv({"fdtdump", path});
    // One trailing newline is dropped; each branch below adds its own.
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    // The decoded tree holds the card's names and strings as they came.
    if (r.status == 0) {
        printf("NIC %s (%s)\n", c.card.uuid.c_str(), c.card.bdf.c_str());
        text_safe_lines_write(r.out, stdout);
        fputs("\n", stdout);
    } else {
        fputs(nic_msg_format(c.card, "ERROR - Failed to decode DTB\n").c_str(), stderr);
        text_safe_lines_write(r.out, stderr);
        fputs("\n", stderr);
    }
    fputs("\n", stdout);
    // Removed whether or not decoding succeeded; the return value is fdtdump's status.
    unlink(path.c_str());
    return r.status;
}

}  // namespace

// Reads the blob from the host configuration directory instead of the card service, under the same
// size cap.
void show_card_datapath_mem_dtb_cb(card_dtb_get_ctxt_s& ctxt) {
    // Stays at failure until the whole file has been read.
    ctxt.status = -1;
    ctxt.blob.clear();
    const std::string path = conf_dir_get() + "/" + ctxt.card.bdf + "/mem_reg.dtb";
    // Paths longer than 4095 characters are treated as unopenable; the 'e' mode flag is the glibc
    // close-on-exec extension.
    FILE* f = path.size() <= 4095 ? fopen(path.c_str(), "rbe") : nullptr;
    if (!f) {
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Failed to open file mem_reg.dtb\n");
        return;
    }
    long len = -1;
    // The size comes from seeking to the end and calling ftell; rewind then goes back to the start
    // for the read.
    if (fseek(f, 0, SEEK_END) != 0) {
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Failed to seek the file mem_reg.dtb size\n");
    } else if ((len = ftell(f)) < 0) {
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Invalid filemem_reg.dtb\n");
    } else if (static_cast<unsigned long>(len) > CARD_DTB_MAX_SIZE) {
        ctxt.error =
            nic_msg_format(ctxt.card, "ERROR - Failed to allocate DTB buffer of size " + std::to_string(len) + "\n");
    } else {
        rewind(f);
        ctxt.blob.assign(static_cast<size_t>(len), 0);
        const size_t got = fread(ctxt.blob.data(), 1, ctxt.blob.size(), f);
        if (got < ctxt.blob.size()) {
            ctxt.error = nic_msg_format(ctxt.card, "ERROR - Failed to read buffer of size " + std::to_string(len) +
                                                       ", read " + std::to_string(got) + " bytes\n");
            ctxt.blob.clear();
        } else {
            ctxt.status = 0;
        }
    }
    fclose(f);
}

int ShowCardInternalDTBCommand::Run(const std::vector<std::string>& args) {
    // Picks the first set flag in this order; with none set it falls through to p4-table, while
    // k_dtb_rules asks for exactly one flag.
    void (*cb)(card_dtb_get_ctxt_s&) = device            ? show_card_device_dtb_cb
                                       : catalog         ? show_card_catalog_dtb_cb
                                       : datapath_memory ? show_card_datapath_mem_dtb_cb
                                                         : show_card_p4_table_dtb_cb;
    // The kind text goes into the file name, where datapath-memory is shortened to datapath-mem.
    const char* kind = device ? "device" : catalog ? "catalog" : datapath_memory ? "datapath-mem" : "p4-table";
    // Taken once, so every card's file in this run shares the same time part and the files differ
    // only by BDF.
    time_text = current_time_str();
    return card_view_run<card_dtb_get_ctxt_s>(this, {
        // The option checks come after the selection, as its errors come first.
        .checks = [&] { return Cobalt::detail::CheckFlags(this, k_dtb_rules); },
        .work = {.cb = cb, .timeout_s = 10},
        .errors = {.blank_before_first = true, .blank_after = true},
        .detail = true,
        .row = [&](out_fields_s&, const card_dtb_get_ctxt_s& c) { card_dtb_decode_print(c, kind, time_text); },
    });
}
