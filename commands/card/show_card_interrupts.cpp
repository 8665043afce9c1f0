#include "commands/card/show_card_interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/card_fork.h"
#include "app/card_run.h"
#include "app/output.h"
#include "app/runtime.h"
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

// The card's table, framed as on the screen, into out.
void intr_table_print(FILE* out, const card_s& card, const std::string& rows) {
    const std::string legend = "\nNIC : " + card.uuid + " (" + card.bdf + ")\n";
    table_s table{.legend = legend.c_str(),
                  .frame = 172,
                  .cols = {{"Time", -40}, {"Name", -65}, {"Count", -7}, {"Severity", -9}, {"Flags", -6},
                           {"Description", -45}},
                  .out = out};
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

std::string card_intr_rows(const card_intr_view_s& intr) {
    const std::string name(intr.name);
    std::string desc(intr.desc.substr(0, k_desc_col));
    char row[256];
    snprintf(row, sizeof(row), "%-40s%-65s%-7u%-9s%-6s%-45s\n", intr_time_text(intr.rec).c_str(), name.c_str(),
             static_cast<uint32_t>(intr.rec.count), intr_severity_text(intr.rec.severity),
             intr_flags_text(intr.rec).c_str(), desc.c_str());
    std::string rows = row;
    for (size_t at = k_desc_col; at < intr.desc.size(); at += k_desc_col) {
        desc.assign(intr.desc.substr(at, k_desc_col));
        snprintf(row, sizeof(row), "%-127s%-45s\n", "", desc.c_str());
        rows += row;
    }
    return rows;
}

namespace {

constexpr card_fork_opts_s k_intr_fork_opts{.max_block = k_intr_result_max};

// The child's side: the card's interrupts as records in blocks[1], the API's
// text in blocks[0].
card_fork_fn card_interrupts_query(card_interrupts_ctxt_s& ctxt) {
    return [&ctxt](std::string (&blocks)[2]) {
        jvx_card_interrupt_get_req_s req;
        req.handle = {ctxt.card.uuid, ctxt.card.bdf};
        req.all = ctxt.cmd->all;
        req.cb = print_card_interrupts;
        req.cb_ctxt = &blocks[1];
        jvx_card_interrupt_get_rsp_s rsp;
        const jvx_status_e status = jvx_card_interrupts_get(&req, &rsp);
        blocks[0] = std::move(rsp.error);
        return status == JVX_STATUS_OK ? 0 : -1;
    };
}

// The runner's step, in its own thread: a child starts from the tree of the
// thread that forked it, so linked once there, its pages are shared with
// every child until one records a hit, instead of each child making and
// filling its own.
card_fork_fn card_interrupts_fork(card_interrupts_ctxt_s& ctxt) {
    intr_tree_tls_init();
    return card_interrupts_query(ctxt);
}

// The worker's step: what the child sent.
void card_interrupts_take(card_interrupts_ctxt_s& ctxt, card_fork_result_s& r) {
    ctxt.records = std::move(r.blocks[1]);
    ctxt.status = r.status == 0 && card_intr_records_parse(ctxt.records, &ctxt.intrs) ? 0 : -1;
    // Whatever the reason (the child's text in blocks[0], the pipe's, a
    // result that does not parse), the user is told one thing.
    if (ctxt.status != 0) ctxt.error = card_intr_failed_text(ctxt.card);
}

}  // namespace

void card_interrupts_row(out_fields_s& out, const card_interrupts_ctxt_s& c) {
    if (out.json) {
        json_put(out.json, "id", c.card.uuid);
        // No interrupt: the empty list, as an empty string.
        if (c.intrs.empty()) json_put(out.json, "interrupts", "");
        for (const card_intr_view_s& intr : c.intrs) {
            json_obj_s* o = json_push_obj(out.json, "interrupts");
            json_put(o, "name", intr.name);
            json_put(o, "severity", intr_severity_text(intr.rec.severity));
            json_put(o, "count", std::to_string(intr.rec.count));
            json_put(o, "flag", intr_flags_text(intr.rec));
            json_put(o, "description", intr.desc);
            json_put(o, "timestamp", intr_time_text(intr.rec));
        }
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
                           .fork = {.query = card_interrupts_fork,
                                    .opts = k_intr_fork_opts,
                                    .take = card_interrupts_take},
                           .fail_text = [](const card_interrupts_ctxt_s& c,
                                           int err) { return card_intr_failed_text(c.card); }},
                  .detail = true,
                  .row = card_interrupts_row,
              });
}
