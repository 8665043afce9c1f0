/*
 * Prints the per-card runner's output and writes its per-card files. card_report_error counts each
 * failed card and writes its error text. card_view_pass_s sends each card's fields to a table row,
 * a label block or JSON. It is built once, then card_begin and card_end are called for each shown
 * card, then end once. File writers open through root_file_open and always close the descriptor
 * themselves.
 */
#include "app/runtime/card_run.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/sys_util.h"

// The card is counted even when the pass is quiet or the text is empty. The header goes out only
// on the first written text: written goes 0→1 there, and later texts see 1.
void card_report_error(card_report_s* rep, const std::string& error, const card_error_pass_opts_s& opts) {
    rep->failed++;
    if (error.empty() || opts.quiet) return;
    if (rep->written++ == 0) {
        if (opts.blank_before_first) fputs("\n", stdout);
        if (opts.header) fputs(opts.header, opts.header_on_stderr ? stderr : stdout);
    }
    if (opts.on_stdout) {
        fputs(opts.text_prefix, stdout);
        fwrite(error.data(), 1, error.size(), stdout);
        fputs(opts.error_tail, stdout);
        return;
    }
    // stdout is flushed first so that a terminal shows both streams in order.
    fflush(stdout);
    fputs(opts.text_prefix, stderr);
    fwrite(error.data(), 1, error.size(), stderr);
    fputs(opts.error_tail, stderr);
}

// JSON wins; otherwise detail, or a table with no columns, gives the block per card. For example,
// json=false, detail=false and empty cols gives MODE_DETAIL. A streamed writer writes the
// document's opening to stdout here, at construction.
card_view_pass_s::card_view_pass_s(bool json, bool detail, const table_s& table, const char* detail_fmt,
                                   bool card_head, const std::string& card_tail, const json_print_s& json_how,
                                   bool json_streamed)
    : mode_(json ? MODE_JSON : (detail || table.cols.empty()) ? MODE_DETAIL : MODE_TABLE),
      table_(table),
      detail_fmt_(detail_fmt),
      card_head_(card_head),
      card_tail_(card_tail),
      json_how_(json_how) {
    if (json && json_streamed) {
        writer_.emplace(stdout, doc_.empty_as_list);
        writer_->doc_begin(doc_.root);
    }
}

out_fields_s& card_view_pass_s::card_begin(const std::string& uuid, const std::string& bdf) {
    // Reset so that no field target from the previous card carries over.
    out_ = {};
    switch (mode_) {
        case MODE_JSON:
            // A streamed item is written as it fills; otherwise a new object is added to doc_ and
            // printed only by end().
            if (writer_) {
                out_ = writer_->item_begin();
            } else {
                out_.json = json_nic_add(&doc_);
            }
            break;
        case MODE_TABLE: out_.table = &table_; break;
        case MODE_DETAIL:
            out_.fmt = detail_fmt_;
            if (card_head_) printf("NIC : %s (%s)\n\n", uuid.c_str(), bdf.c_str());
            break;
    }
    return out_;
}

// Pairs with card_begin: a table row is printed from the fields the row filled, a block gets its
// tail, and a streamed item is closed.
void card_view_pass_s::card_end() {
    if (mode_ == MODE_TABLE) out_row_print(out_);
    if (mode_ == MODE_DETAIL) fwrite(card_tail_.data(), 1, card_tail_.size(), stdout);
    if (writer_) writer_->item_end(out_);
}

// Table and detail modes print nothing here.
void card_view_pass_s::end() {
    if (writer_) {
        writer_->doc_end(json_how_.always, json_how_.line_after);
    } else if (mode_ == MODE_JSON) {
        json_doc_print(doc_, json_how_);
    }
}

void card_action_line_print(const std::string& line) { fwrite(line.data(), 1, line.size(), stdout); }

namespace {

// card_file_write's writing, into fd (closed).
int card_file_parts_write(int fd, std::initializer_list<std::string_view> parts, std::string* why) {
    std::vector<iovec> iov;
    iov.reserve(parts.size());
    for (std::string_view part : parts) iov.push_back({const_cast<char*>(part.data()), part.size()});
    // err is an error number, 0 when every part was written; fd is closed on both outcomes.
    const int32_t err = fd_writev_all(fd, iov.data(), static_cast<int>(iov.size()));
    if (err != 0 && why) *why = strerror(err);
    close(fd);
    return err;
}

}  // namespace

int card_file_write(const std::string& path, int flags, std::initializer_list<std::string_view> parts,
                    std::string* why) {
    std::string open_why;
    // flags add O_TRUNC or O_APPEND; why is touched only on failure.
    const int fd = root_file_open(path, O_WRONLY | O_CREAT | flags, 0644, &open_why);
    if (fd < 0) {
        if (why) *why = open_why;
        return -1;
    }
    return card_file_parts_write(fd, parts, why);
}

int card_file_write(const root_dir_s& dir, std::string_view name, int flags,
                    std::initializer_list<std::string_view> parts, std::string* why) {
    std::string open_why;
    // An invalid dir opens nothing and reports EBADF's text.
    const int fd = dir ? dir.file_open(name, O_WRONLY | O_CREAT | flags, 0644, &open_why) : -1;
    if (fd < 0) {
        if (why) *why = dir ? open_why : strerror(EBADF);
        return -1;
    }
    return card_file_parts_write(fd, parts, why);
}

std::shared_ptr<FILE> card_log_stream_open(const std::string& path) {
    // Root writes where it is told: never through a link, never into a FIFO or device.
    const int fd = root_file_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!f) {
        // Once fdopen succeeds, the FILE owns fd, and fclose runs when the last shared holder lets
        // go.
        if (fd >= 0) close(fd);
        fprintf(stderr, "ERROR - Failed to open log file %s, doesn't exist or not accessible\n", path.c_str());
        return nullptr;
    }
    return std::shared_ptr<FILE>(f, fclose);
}
