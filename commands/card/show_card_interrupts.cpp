#include "commands/card/show_card_interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/runtime/card_fork.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "sdk/rtos-shared/src/lib/asicpd/ostrel/asicerror/intr_tree.h"

using Cobalt::detail::Command;

namespace {

// Every bit of every leaf set (a chip that reads all ones) lists 9558
// interrupts of at most 70 + 271 characters.
constexpr uint64_t k_intr_result_max = 8u << 20;
constexpr size_t k_intr_name_max = 256;
constexpr size_t k_intr_desc_max = 1024;
constexpr size_t k_desc_col = 45;

const char* intr_severity_text(uint32_t code) {
    switch (code) {
        case 1: return "HW_RMA";
        case 2: return "FATAL";
        case 3: return "ERROR";
        case 4: return "INFO";
        default: return "NONE";
    }
}

std::string intr_flags_text(const card_intr_rec_s& rec) {
    char buf[12];
    snprintf(buf, sizeof(buf), "%s/%s/%s", rec.ignore_first_hit ? "T" : "F", rec.ignored ? "T" : "F",
             rec.clear_by_zero ? "T" : "F");
    return buf;
}

// "[2026-12-12 05:57:17.000]", local time.
std::string intr_time_text(const card_intr_rec_s& rec) {
    struct tm t {};
    const time_t sec = static_cast<time_t>(rec.last_hit_sec);
    localtime_r(&sec, &t);
    char buf[30];
    size_t n = strftime(buf, sizeof(buf), "[%Y-%m-%d %H:%M:%S", &t);
    snprintf(buf + n, sizeof(buf) - n, ".%03lu]", static_cast<unsigned long>(rec.last_hit_nsec / 1000000));
    return buf;
}

// The table's columns; the description is continued under itself.
table_s intr_table(FILE* out, const char* legend) {
    return {.legend = legend,
            .frame = 172,
            .cols = {{"Time", -40}, {"Name", -65}, {"Count", -7}, {"Severity", -9}, {"Flags", -6},
                     {"Description", -45, -45, nullptr, true}},
            .out = out};
}

// The card's table, framed as on the screen, into out.
void intr_table_print(FILE* out, const card_s& card, const std::string& rows) {
    const std::string legend = "\nNIC : " + card.uuid + " (" + card.bdf + ")\n";
    table_s table = intr_table(out, legend.c_str());
    table_header(table);
    fwrite(rows.data(), 1, rows.size(), out);
    fputs("\n", out);
}

// The copy of the table in dir: never through a link, never onto anything but
// a regular file of its own. A file that cannot be made is skipped quietly.
void intr_table_save(const std::string& dir, const card_s& card, const std::string& rows) {
    if (dir_create(dir, nullptr) != 0) return;
    const std::string path = dir + "/interrupts_" + card.bdf + "_" + current_time_str() + "_" +
                             std::to_string(getpid()) + ".txt";
    int fd = root_file_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
    if (fd < 0) return;
    FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return;
    }
    intr_table_print(f, card, rows);
    fclose(f);
}

std::string card_intr_failed_text(const card_s& card) {
    return nic_msg_format(card, "ERROR - Failed to get interrupts\n");
}

}  // namespace

void ShowCardInterruptsCommand::RegisterFlags() {
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show all interrupts"});
    Command::AddFlag(
        this, &out_dir, "out-dir",
        {.shorthand = "o", .usage = "Specify directory to save interrupts output", .value_name = "directory-path"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show interrupts in json format"});
}

void print_card_interrupts(const jvx_card_interrupt_info_s* info, void* ctxt) {
    std::string& out = *static_cast<std::string*>(ctxt);
    card_intr_rec_s rec{};
    rec.count = info->count;
    rec.last_hit_sec = info->last_hit_sec;
    rec.last_hit_nsec = info->last_hit_nsec;
    rec.severity = info->severity;
    rec.name_len = static_cast<uint32_t>(info->name.size());
    rec.desc_len = static_cast<uint32_t>(info->desc.size());
    rec.ignore_first_hit = info->ignore_first_hit;
    rec.ignored = info->ignored;
    rec.clear_by_zero = info->clear_by_zero;
    out.append(reinterpret_cast<const char*>(&rec), sizeof(rec));
    out.append(info->name);
    out.append(info->desc);
}

bool card_intr_records_parse(const std::string& records, std::vector<card_intr_view_s>* out) {
    size_t at = 0;
    while (at < records.size()) {
        card_intr_view_s v;
        if (records.size() - at < sizeof(v.rec)) return false;
        memcpy(&v.rec, records.data() + at, sizeof(v.rec));
        at += sizeof(v.rec);
        if (v.rec.name_len > k_intr_name_max || v.rec.desc_len > k_intr_desc_max ||
            records.size() - at < static_cast<size_t>(v.rec.name_len) + v.rec.desc_len) {
            return false;
        }
        v.name = std::string_view(records).substr(at, v.rec.name_len);
        at += v.rec.name_len;
        v.desc = std::string_view(records).substr(at, v.rec.desc_len);
        at += v.rec.desc_len;
        out->push_back(v);
    }
    return true;
}

// The table's count is its low 32 bits.
void card_intr_fields(out_fields_s& out, const card_intr_view_s& intr) {
    out_field(out, "Name", "name", intr.name);
    out_field(out, "Severity", "severity", intr_severity_text(intr.rec.severity));
    out_field(out, "Count", "count", out_val_s::num(static_cast<uint32_t>(intr.rec.count)),
              out_val_s::num(intr.rec.count).quoted());
    out_field(out, "Flags", "flag", intr_flags_text(intr.rec));
    out_field(out, "Description", "description", intr.desc);
    out_field(out, "Time", "timestamp", intr_time_text(intr.rec));
}

std::string card_intr_rows(const card_intr_view_s& intr) {
    table_s table = intr_table(stdout, nullptr);
    out_fields_s out{.table = &table};
    card_intr_fields(out, intr);
    out.cells.resize(table.cols.size());
    return table_row_text(table, out.cells);
}

namespace {

constexpr card_fork_opts_s k_intr_fork_opts{.max_block = k_intr_result_max};

// The child's side: the card's interrupts as records in blocks[1], the API's
// text in blocks[0].
card_fork_fn card_interrupts_query(card_interrupts_ctxt_s& ctxt) {
    return [&ctxt](std::string (&blocks)[2]) {
        jvx_card_interrupt_get_req_s req;
        // The resource function as this run's selection found it: the child
        // need not scan the PCI tree again for it.
        req.handle = {ctxt.card.uuid, ctxt.card.bdf, ctxt.card.rsc_bdf};
        req.all = ctxt.cmd && ctxt.cmd->all;
        req.cb = print_card_interrupts;
        req.cb_ctxt = &blocks[1];
        jvx_card_interrupt_get_rsp_s rsp;
        const jvx_status_e status = jvx_card_interrupts_get(&req, &rsp);
        blocks[0] = std::move(rsp.error);
        return status == JVX_STATUS_OK ? 0 : -1;
    };
}

// The runner's step, in its own thread: the children start from the
// process's one tree, linked once before the first fork, so its pages are
// shared with every child until one records a hit, instead of each child (or
// each forking thread) making and filling its own. The list of the leaf
// registers' pages likewise is made once here, not sorted again in every
// child.
card_fork_fn card_interrupts_fork(card_interrupts_ctxt_s& ctxt) {
    intr_tree_fork_prepare();
    intr_leaf_pages();
    return [query = card_interrupts_query(ctxt)](std::string (&blocks)[2]) {
        intr_tree_fork_adopt();
        return query(blocks);
    };
}

// The worker's step: what the child sent.
void card_interrupts_take(card_interrupts_ctxt_s& ctxt, card_fork_result_s& r) {
    ctxt.api_error = std::move(r.blocks[0]);
    ctxt.records = std::move(r.blocks[1]);
    ctxt.status = r.status == 0 && card_intr_records_parse(ctxt.records, &ctxt.intrs) ? 0 : -1;
    // Whatever the reason (the child's text in blocks[0], the pipe's, a
    // result that does not parse), the user is told one thing.
    if (ctxt.status != 0) ctxt.error = card_intr_failed_text(ctxt.card);
}

}  // namespace

const card_work_fork_s<card_interrupts_ctxt_s> k_card_interrupts_fork{
    .query = card_interrupts_fork, .opts = k_intr_fork_opts, .take = card_interrupts_take};

// The text's table also goes to a file, so its rows are made first.
void card_interrupts_row(out_fields_s& out, const card_interrupts_ctxt_s& c) {
    if (!out_is_text(out)) {
        out_field(out, nullptr, "id", c.card.uuid);
        const out_list_s list = out_list(out, {.key = "interrupts"});
        for (const card_intr_view_s& intr : c.intrs) out_item(out, list, [&] { card_intr_fields(out, intr); });
        return;
    }
    std::string rows;
    for (const card_intr_view_s& intr : c.intrs) rows += card_intr_rows(intr);
    intr_table_save(c.cmd->out_dir.empty() ? oper_dir_get() : c.cmd->out_dir, c.card, rows);
    intr_table_print(stdout, c.card, rows);
    fflush(stdout);
}

int ShowCardInterruptsCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_interrupts_ctxt_s>(
        this, {
                  .work = {.timeout_s = 10,
                           .fork = k_card_interrupts_fork,
                           .fail_text = [](const card_interrupts_ctxt_s& c,
                                           int err) { return card_intr_failed_text(c.card); }},
                  .detail = true,
                  .row = card_interrupts_row,
              });
}
