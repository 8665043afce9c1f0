/*
 * Reads each selected card's requested firmware log kinds in card workers, then prints every
 * result once all workers are done. Run turns the flags into a per-kind request mask, creates
 * --out-dir and passes the mask, the shared time stamp and the cron setting to the workers.
 * card_logs_report writes each card's logs either to stdout or into one file per kind, named by
 * card_log_file_name and written by card_log_file_write. On stdout, the non-persistent log is also
 * saved in the operational directory.
 */
#include "commands/card/show_card_logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "base/text_field.h"
#include "commands/card/card_logs.h"

using Cobalt::detail::Command;

void ShowCardLogsCommand::RegisterFlags() {
    Command::AddFlag(this, &persistent, "persistent", {.shorthand = "p", .usage = "Show persistent logs"});
    Command::AddFlag(this, &non_persistent, "non-persistent", {.usage = "Show non-persistent logs"});
    Command::AddFlag(this, &secure_monitor, "secure-monitor", {.shorthand = "s", .usage = "Show secure monitor logs"});
    Command::AddFlag(this, &boot_fault, "boot-fault", {.shorthand = "f", .usage = "Show boot fault logs"});
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show persistent and non-persistent logs"});
    Command::AddFlag(this, &out_dir, "out-dir",
                     {.shorthand = "o", .usage = "Specify directory to dump logs", .value_name = "directory-path"});
}

std::string card_log_file_name(const std::string& dir, const std::string& id, const std::string& time_text, bool cron,
                               uint32_t kind) {
    const char* prefix = kind == CARD_LOG_SECURE_MONITOR ? "secure_monitor_log_"
                         : kind == CARD_LOG_BOOT_FAULT   ? "boot_fault_log_"
                         : kind == CARD_LOG_PERSISTENT   ? "persistent_log_"
                                                         : "log_";
    // Example: kind persistent, id "0000:3b:00.0" and cron give "persistent_log_0000-3b-00.0.log";
    // without cron the time text is added before ".log", with its blanks and colons replaced as
    // well.
    std::string name = prefix + id + (cron ? ".log" : "_" + time_text + ".log");
    // Only the name is made blank- and colon-free: the directory is the one
    // the user named (and created).
    for (char& c : name) {
        if (c == ' ') c = '_';
        if (c == ':') c = '-';
    }
    return dir + "/" + name;
}

namespace {

// One log kind of one card into its file: the error, or the log under its
// heading. A cron job appends and adds nothing for an empty log.
bool card_log_file_write(const card_logs_ctxt_s& ctxt, uint32_t kind, const std::string& path, bool cron) {
    std::string why;
    // A cron run appends to the kind's one fixed file; any other run truncates its own
    // time-stamped file.
    const int fd = root_file_open(path, O_WRONLY | O_CREAT | (cron ? O_APPEND : O_TRUNC), 0644, &why);
    if (fd < 0) {
        fputs(nic_msg_format(ctxt.card, "ERROR - Failed to open log file\n").c_str(), stderr);
        // Only a failed open returns false, which makes the caller skip that kind's status line.
        return false;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return true;
    }
    // A kind that failed to read puts its error into the file instead of the log.
    if (ctxt.kind_status[kind] != 0) {
        fputs((nic_msg_format(ctxt.card, "ERROR - " + ctxt.kind_error[kind]) + "\n").c_str(), f);
    } else if (!ctxt.text[kind].empty() || !cron) {
        fprintf(f, "NIC : %s (%s)\n\nCard %s logs:\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str(),
                card_log_kind_name(kind));
        card_log_write(ctxt, kind, ctxt.text[kind],
                       [f](std::string_view piece) { fwrite(piece.data(), 1, piece.size(), f); });
        fputc('\n', f);
    }
    fclose(f);
    return true;
}

// A log on a terminal: the card's text is data, so control bytes other than
// line ends and tabs are shown as \xNN.
void card_log_print(const card_logs_ctxt_s& ctxt, uint32_t kind, std::string_view text) {
    card_log_write(ctxt, kind, text, [](std::string_view piece) { text_safe_lines_write(piece, stdout); });
}

// Everything the command prints once its workers have run: the failed
// cards' texts, the kinds' errors, then each card's logs on stdout or into
// their files. The result: the first missed deadline's error number, else the
// first failed kind's status; -1 when the selection could not read a card.
int card_logs_report(const ShowCardLogsCommand& cmd, const std::vector<std::shared_ptr<card_logs_ctxt_s>>& ctxts,
                     int first_join_err) {
    // Any deadline error from the workers outranks every kind status collected below.
    int result = first_join_err;
    for (const auto& c : ctxts) {
        if (c->status != 0) fputs(c->error.c_str(), stderr);
    }
    bool written = false;
    for (const auto& c : ctxts) {
        if (c->status != 0) continue;
        for (uint32_t kind = 0; kind < CARD_LOG_KINDS; kind++) {
            // Only requested kinds that failed count; a failed kind with an empty error text still
            // sets the result but prints nothing.
            if (!c->requested[kind] || c->kind_status[kind] == 0) continue;
            if (!c->kind_error[kind].empty()) {
                // One blank line goes to stdout before the first kind error, which itself goes to
                // stderr.
                if (!written) fputs("\n", stdout);
                written = true;
                fputs(nic_msg_format(c->card, "ERROR - " + c->kind_error[kind]).c_str(), stderr);
            }
            if (result == 0) result = c->kind_status[kind];
        }
    }
    fputs("\n", stdout);

    for (auto& c : ctxts) {
        // A card whose worker missed the deadline has nothing to show.
        if (c->status != 0) continue;
        // With --out-dir each requested kind goes to its own file, and stdout only gets a
        // Successful/Unsuccessful line naming that file.
        if (!cmd.out_dir.empty()) {
            for (uint32_t kind = 0; kind < CARD_LOG_KINDS; kind++) {
                if (!c->requested[kind]) continue;
                const std::string path = card_log_file_name(cmd.out_dir, c->card.bdf, cmd.time_text, cmd.cron_job, kind);
                if (!card_log_file_write(*c, kind, path, cmd.cron_job)) continue;
                printf("NIC %s (%s) : %s (%s)\n", c->card.uuid.c_str(), c->card.bdf.c_str(),
                       c->kind_status[kind] != 0 ? "Unsuccessful" : "Successful", path.c_str());
            }
            continue;
        }
        printf("NIC : %s (%s)\n\n", c->card.uuid.c_str(), c->card.bdf.c_str());
        for (uint32_t kind = 0; kind < CARD_LOG_KINDS; kind++) {
            if (!c->requested[kind]) continue;
            std::string& text = c->text[kind];
            // One NUL byte is dropped from the text, and the shown part then stops at any later
            // NUL.
            const size_t nul = text.find('\0');
            if (nul != std::string::npos) text.erase(nul, 1);
            if (c->kind_status[kind] == 0) {
                printf("Card %s logs:\n\n", card_log_kind_name(kind));
                card_log_print(*c, kind, std::string_view(text).substr(0, text.find('\0')));
                fputs("\n", stdout);
                print_separator(100, stdout);
                fputs("\n", stdout);
            }
            // Only the non-persistent kind is also kept as a file in the operational directory,
            // even when it failed; the file then holds its error.
            if (kind != CARD_LOG_NON_PERSISTENT) continue;
            const std::string dir = oper_dir_get();
            std::string err;
            const int32_t rc = oper_dir_make(&err);
            if (rc != 0) {
                fputs(err.c_str(), stderr);
                // Failing to make the operational directory ends the report with that code, so any
                // cards after this one are not shown.
                return rc;
            }
            card_log_file_write(*c, kind, card_log_file_name(dir, c->card.bdf, cmd.time_text, cmd.cron_job, kind),
                                cmd.cron_job);
        }
    }
    // Unreadable cards from the selection make the result -1, whatever was shown.
    return cmd.failed_cards.empty() ? result : -1;
}

}  // namespace

int ShowCardLogsCommand::Run(const std::vector<std::string>& args) {
    uint8_t requested[CARD_LOG_KINDS] = {};
    // With -p, -s or -f, each kind follows its own flag or --all, and non-persistent comes only
    // with --all. Otherwise --all requests every kind, and non-persistent is always requested.
    // Examples: no flags gives non-persistent only; "-p" gives persistent only; "-p -a" gives all
    // four.
    if (persistent || secure_monitor || boot_fault) {
        requested[CARD_LOG_PERSISTENT] = persistent || all;
        requested[CARD_LOG_NON_PERSISTENT] = all;
        requested[CARD_LOG_SECURE_MONITOR] = secure_monitor || all;
        requested[CARD_LOG_BOOT_FAULT] = boot_fault || all;
    } else {
        for (uint32_t kind = CARD_LOG_PERSISTENT; kind < CARD_LOG_KINDS; kind++) requested[kind] = all;
        requested[CARD_LOG_NON_PERSISTENT] = 1;
    }
    // Any value of the variable, even an empty one, makes this a cron run.
    cron_job = getenv("TARVOK_CRON_JOB") != nullptr;
    // Taken once, so every file of this run carries the same time text.
    time_text = current_time_str();

    std::string err;
    // The output directory is made before any card is read, so a bad path fails the run at once.
    if (!out_dir.empty() && dir_create(out_dir, &err) != 0) {
        fputs(err.c_str(), stderr);
        return -1;
    }
    // The first card whose worker missed the deadline gives the result.
    int first_join_err = 0;
    // The fill, fail_text and report lambdas capture requested and first_join_err by reference.
    return card_view_run<card_logs_ctxt_s>(this, {
        .work = {.cb = card_logs_get_cb,
                 .timeout_s = 180,
                 .fixed_timeout = true,
                 .fill = [&](card_logs_ctxt_s& c) { memcpy(c.requested, requested, sizeof(requested)); },
                 .fail_text = [&](const card_logs_ctxt_s& c, int e) {
                     if (!first_join_err) first_join_err = e;
                     return nic_msg_format(c.card, std::string("ERROR - ") + strerror(e));
                 }},
        .report = [&](const std::vector<std::shared_ptr<card_logs_ctxt_s>>& ctxts) {
            return card_logs_report(*this, ctxts, first_join_err);
        },
    });
}
