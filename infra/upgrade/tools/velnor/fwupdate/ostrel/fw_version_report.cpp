#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_version_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/sys_util.h"
#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_json_view.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

namespace {

// Boards built without the gold (recovery) firmware set.
constexpr uint32_t k_boards_without_gold[] = {0x00010001, 0x00010002, 0x00010003,
                                              0x00010004, 0x00020001, 0x00020002};

// Firmware with an A and a B bank.
bool banked(const std::string& name) {
    return name == "suc" || name == "soc" || name == "dtb" || name == "fw_cfg" || name == "cpld";
}

// The bank an entry shows: the one the SUC runs, or the other one.
bool bank_is_b(const fw_session_s& ses, bool running) {
    const bool suc_a = ses.card_info.suc_running == "A";
    return running ? !suc_a : suc_a;
}

// The metadata members as they sit inside an entry: the processor's
// indented print of the object less its braces, five blanks further in.
std::string members_indented(std::string_view printed) {
    std::vector<std::string_view> lines;
    while (!printed.empty()) {
        const size_t nl = printed.find('\n');
        lines.push_back(printed.substr(0, nl));
        printed.remove_prefix(nl == std::string_view::npos ? printed.size() : nl + 1);
    }
    std::string out;
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        if (i > 1) out += '\n';
        out += "     ";
        out += lines[i];
    }
    return out;
}

// The filter that leaves a partition's metadata members as the report shows
// them.
constexpr const char* k_members_filter = "del(.verify) | del(.metadata_version)";
// A metadata file larger than this (the card sends at most 852 bytes) has a
// processor of its own.
constexpr size_t k_shared_max_bytes = 16 << 10;
// How long the shared processor may take over one file, its start included.
constexpr int k_answer_ms = 10000;

// One JSON processor for every metadata file the process reads, all cards'
// alike: kept running and given one file after another on its input, in
// place of a processor per file, each of which costs tens of milliseconds to
// start (a card has five to eleven files). It is given only a file it reads
// as one object, which it cannot refuse: a file it might refuse has a
// processor of its own, as before, whose complaints and status are what the
// report has always shown.
struct members_filter_s {
    std::mutex lock;
    run_coproc_s jq{{program_path("jq"), "-r", "--unbuffered", k_members_filter}, {.err_null = true}};
    bool usable = true;  // false once it failed: every file then has a processor of its own
    bool used = false;   // a file was given to it

    // Started ahead and never given a file (the cards failed, or the command
    // line was refused): nothing of it is wanted, not even its own end.
    ~members_filter_s() {
        if (!used) jq.end_now();
    }
};

members_filter_s& members_filter() {
    static members_filter_s filter;
    return filter;
}

// Started while the card is asked for its versions, so that its start does
// not hold up the first file.
void members_filter_warm() {
    members_filter_s& f = members_filter();
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.usable && !f.jq.start()) f.usable = false;
}

bool members_filter_usable() {
    members_filter_s& f = members_filter();
    std::lock_guard<std::mutex> hold(f.lock);
    return f.usable;
}

// The length of the processor's print of one object at the start of text:
// "{}" or "{" to the first line that is "}" alone (member lines are
// indented, and a line feed inside a string is escaped), each with its line
// end; 0 while it is not all there. What cannot start such a print is taken
// whole, and as more than an answer.
size_t printed_object_length(std::string_view text) {
    if (text.starts_with("{}\n")) return 3;
    for (const std::string_view start : {"{}\n", "{\n"}) {
        if (start.starts_with(text)) return 0;
    }
    if (!text.starts_with("{\n")) return SIZE_MAX;
    const size_t end = text.find("\n}\n");
    return end == std::string_view::npos ? 0 : end + 3;
}

// A metadata file the card's answer left in root's per-card directory, when
// it is a regular file there (never a link, never a FIFO to wait on): true,
// with its text when that is at most max bytes (else text empty).
bool metadata_file_read(const rfc_client_s& rc, const std::string& name, size_t max, std::string& text) {
    text.clear();
    const int fd = rfc_with_oper_dir(
        rc, [&](const root_dir_s& dir) { return dir ? dir.file_open(name, O_RDONLY, 0, nullptr) : -1; });
    if (fd < 0) return false;
    char buf[4096];
    for (ssize_t n; text.size() <= max && (n = read(fd, buf, sizeof(buf))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text.assign(max + 1, '\0');  // unread: the processor reads it itself
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (text.size() > max) text.clear();
    return true;
}

// What `jq -r '<filter>' <path>` prints, less one line end: 0, or the
// processor's failure (255) after what it said on standard error.
int32_t metadata_members_print(const std::string& path, const std::string& text, std::string& printed) {
    if (fw_json_one_object(text)) {
        members_filter_s& f = members_filter();
        std::lock_guard<std::mutex> hold(f.lock);
        f.used = true;
        // The processor reads its input a line at a time.
        if (f.usable && f.jq.exchange(text + '\n', printed_object_length, printed, k_answer_ms)) {
            printed.pop_back();
            return 0;
        }
        f.usable = false;
    }
    return fw_shell_exec_capture({program_path("jq"), "-r", k_members_filter, path}, printed);
}

// metadata_members_print, its failure traced.
sdk::sdk_ret_t metadata_members_traced(const fw_session_s& ses, const std::string& path, const std::string& text, std::string& printed) {
    const auto jq = static_cast<sdk::sdk_ret_t>(metadata_members_print(path, text, printed));
    if (jq != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to remove verify, metadata_version keys from %s, err %u",
                       path.c_str(), jq);
    }
    return jq;
}

void metadata_file_remove(const rfc_client_s& rc, const std::string& name) {
    rfc_with_oper_dir(rc, [&](const root_dir_s& dir) {
        if (dir) dir.file_remove(name);
    });
}

// The metadata files of one report that the shared processor prints, given
// to it together once the report is done (or a file of the same name is
// about to be written again), in place of one exchange per file, each of
// which waits on the processor and on the other cards' exchanges: every file
// stays in the card directory until its members are in the report.
struct metadata_batch_s {
    struct file_s {
        std::string name;  // in the card directory
        std::string text;
        size_t at;         // where its members go in the report, as it was before any went in
        bool trimmed;      // the report's entry ends on it: its last line end goes
    };
    std::vector<file_s> files;

    bool has(const std::string& name) const {
        return std::any_of(files.begin(), files.end(), [&](const file_s& f) { return f.name == name; });
    }
};

// Where one printed object ends in a batch's answer, after the objects
// before it: its length, 0 while not all there, SIZE_MAX for what cannot be
// one.
size_t printed_objects_length(std::string_view text, size_t objects) {
    size_t at = 0;
    for (size_t i = 0; i < objects; i++) {
        const size_t n = printed_object_length(text.substr(at));
        if (n == 0 || n == SIZE_MAX) return n;
        at += n;
    }
    return at;
}

// Puts the batch's members into the report and removes its files: from one
// exchange with the shared processor, or, when that fails, each file through
// a processor of its own as before. 0 or the first failing file's status,
// after its trace; that file and those after it stay in the directory.
sdk::sdk_ret_t metadata_batch_flush(const fw_session_s& ses, metadata_batch_s& batch, std::string& out) {
    std::vector<metadata_batch_s::file_s> files;
    files.swap(batch.files);
    if (files.empty()) return sdk::SDK_RET_OK;
    std::vector<std::string> printed(files.size());
    bool shared = false;
    {
        members_filter_s& f = members_filter();
        std::lock_guard<std::mutex> hold(f.lock);
        f.used = true;
        std::string request, answer;
        for (const auto& file : files) (request += file.text) += '\n';
        const auto whole = [n = files.size()](std::string_view text) { return printed_objects_length(text, n); };
        shared = f.usable && f.jq.exchange(request, whole, answer, k_answer_ms);
        if (shared) {
            std::string_view rest = answer;
            for (std::string& one : printed) {
                const size_t n = printed_object_length(rest);
                one.assign(rest.substr(0, n));
                rest.remove_prefix(n);
            }
        } else {
            f.usable = false;
        }
    }
    std::vector<std::string> members(files.size());
    sdk::sdk_ret_t rc = sdk::SDK_RET_OK;
    size_t done = 0;
    for (; done < files.size(); done++) {
        const auto& file = files[done];
        if (!shared) {
            // No text: the file's own processor reads it.
            rc = metadata_members_traced(ses, ses.rfc.dev_oper_dir + file.name, "", printed[done]);
            if (rc != sdk::SDK_RET_OK) break;
            printed[done] += '\n';  // the capture took the processor's last line break
        }
        members[done] = members_indented(printed[done]);
        if (!file.trimmed) members[done] += '\n';
        metadata_file_remove(ses.rfc, file.name);
    }
    // As when each file was printed in turn: the one refused stays for a
    // look, those after it would not have been fetched.
    for (size_t i = done + 1; i < files.size(); i++) metadata_file_remove(ses.rfc, files[i].name);
    // Later files first: an earlier one's offset holds while the later go in.
    for (size_t i = done; i-- > 0;) out.insert(files[i].at, members[i]);
    return rc;
}

// One partition's metadata into the entry; 0 or the failing step's status.
sdk::sdk_ret_t metadata_append(const fw_session_s& ses, const std::string& name, const std::string& partition,
                               bool running, std::string& separator, std::string& out, metadata_batch_s& batch) {
    const std::string file = partition + ".txt";
    // The card writes the file afresh: what the batch holds of that name goes
    // into the report first.
    if (batch.has(file)) {
        const sdk::sdk_ret_t rc = metadata_batch_flush(ses, batch, out);
        if (rc != sdk::SDK_RET_OK) return rc;
    }
    const sdk::sdk_ret_t rc =
        rfc_partition_metadata(ses.rfc, flash_partition_from_name(partition.c_str()), ses.bdf.c_str(), running ? 1 : 0);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to get %s metadata information, err %u", name.c_str(), rc);
        return rc;
    }
    const char* label = nullptr;
    if (partition == "soc-zephyr" || partition == "soc-gold-zephyr") label = "os";
    if (partition == "soc-ubootspl" || partition == "soc-gold-ubootspl") label = "uboot_spl";
    if (label) {
        out += "   \"";
        out += label;
        out += "\": {\n";
    }
    const std::string path = ses.rfc.dev_oper_dir + file;
    std::string text;
    bool batched = false;
    if (metadata_file_read(ses.rfc, file, k_shared_max_bytes, text)) {
        if (fw_json_one_object(text) && members_filter_usable()) {
            batch.files.push_back({file, std::move(text), out.size(), false});
            batched = true;
        } else {
            // One processor's filter drops both keys; the line work of
            // trimming the braces and indenting is done here rather than by
            // more programs.
            std::string printed;
            const sdk::sdk_ret_t jq = metadata_members_traced(ses, path, text, printed);
            if (jq != sdk::SDK_RET_OK) return jq;
            printed += '\n';  // the capture took the processor's last line break
            out += members_indented(printed);
            out += '\n';
        }
    }
    if (label) {
        separator.assign(1, ',');
        out += "   },\n";
    }
    if (!batched) metadata_file_remove(ses.rfc, file);
    return sdk::SDK_RET_OK;
}

// The entry's partitions by the card's firmware tables, each appended in turn.
sdk::sdk_ret_t partitions_append(fw_session_s& ses, const std::string& name, bool running, std::string& separator,
                                 std::string& out, metadata_batch_s& batch) {
    std::string rev;
    package_revision_get(ses, false, rev);
    fw_tables_select_by_package_rev(ses.tables, rev);
    const std::vector<std::string>* files = fw_name_files_lookup(ses, *ses.tables, name);
    if (!files) return sdk::SDK_RET_INVALID_ARG;
    for (const std::string& file : *files) {
        if (file == "uboot" && name == "soc") continue;  // the SOC's own U-Boot carries no version of interest
        std::string partition;
        const auto mapped = fwfile_obj_to_partition.find({file, name});
        if (mapped != fwfile_obj_to_partition.end()) {
            partition = mapped->second;
        } else if (file == "device_config") {
            partition = "soc-dtb";
        } else if (file == "fw_cfg") {
            partition = "soc-fwcfg";
        } else if (file == "image" && name == "uboot_tpl") {
            partition = "soc-uboottpl";
        } else {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Invalid file %s fwname %s", file.c_str(), name.c_str());
            return sdk::SDK_RET_INVALID_ARG;
        }
        const sdk::sdk_ret_t rc = metadata_append(ses, name, partition, running, separator, out, batch);
        if (rc != sdk::SDK_RET_OK) return rc;
    }
    return sdk::SDK_RET_OK;
}

void version_line(std::string& out, const char* indent, const std::string& version) {
    out += indent;
    out += "\"version\": ";
    out += fw_json_quote(json_utf8(version));
    out += '\n';
}

}  // namespace

sdk::sdk_ret_t fw_image_versions_read(fw_session_s& ses) {
    const sdk::sdk_ret_t rc = rfc_version_info_get(ses.rfc, ses.bdf.c_str(), nullptr, &ses.image_versions);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get image version info for %s, err %u", ses.bdf.c_str(), rc);
    }
    return rc;
}

bool fw_board_without_gold(uint32_t board_id) {
    return std::find(std::begin(k_boards_without_gold), std::end(k_boards_without_gold), board_id) !=
           std::end(k_boards_without_gold);
}

namespace {

// firmware_info_json_append, the metadata files it reads left in batch.
sdk::sdk_ret_t entry_append(fw_session_s& ses, const std::string& name, std::string letter, bool running,
                            std::string& separator, std::string& out, metadata_batch_s& batch) {
    for (char& c : letter) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    out += separator;
    out += "\n \"";
    if (name == "goldfw") {
        out += "soc_gold";
    } else {
        out += name;
        if (!letter.empty()) {
            out += '_';
            out += letter;
        }
    }
    out += "\": {\n";

    sdk::sdk_ret_t rc = sdk::SDK_RET_OK;
    const rfc_image_version_info_u& v = ses.image_versions;
    if (name == "suc") {
        const bool b = bank_is_b(ses, running);
        out += "   \"boot\": {\n";
        version_line(out, "     ", v.suc[b ? 2 : 0]);
        out += "   },\n   \"os\": {\n";
        version_line(out, "     ", v.suc[b ? 3 : 1]);
        out += "   }\n";
    } else if (name == "cpld") {
        version_line(out, "   ", v.fpga[bank_is_b(ses, running) ? 3 : 1]);
    } else {
        rc = partitions_append(ses, name, running, separator, out, batch);
    }

    if (rc != sdk::SDK_RET_OK) {
        if (letter.empty()) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to get firmware information for %s, err %u", name.c_str(), rc);
        } else {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to get firmware information for %s-%s, err %u", name.c_str(),
                           letter.c_str(), rc);
        }
        return rc;
    }
    if (!batch.files.empty() && batch.files.back().at == out.size()) {
        // The entry ends on members still to come, which end with a line
        // end (and never with a comma): that line end goes.
        batch.files.back().trimmed = true;
    } else if (!out.empty() && out.back() == '\n') {
        out.pop_back();
        if (!out.empty() && out.back() == ',') out.pop_back();
    }
    out += "\n }";
    separator.assign(1, ',');
    return sdk::SDK_RET_OK;
}

}  // namespace

void fw_version_report_prepare() { members_filter_warm(); }

sdk::sdk_ret_t firmware_info_json_append(fw_session_s& ses, std::string name, std::string letter, bool running,
                                         std::string& separator, std::string& out) {
    metadata_batch_s batch;
    const sdk::sdk_ret_t rc = entry_append(ses, name, std::move(letter), running, separator, out, batch);
    const sdk::sdk_ret_t flushed = metadata_batch_flush(ses, batch, out);
    return rc != sdk::SDK_RET_OK ? rc : flushed;
}

sdk::sdk_ret_t firmware_get(fw_session_s& ses, bool all, std::string& out) {
    // Left unread (not hexadecimal), the board counts as one with a gold set.
    const uint32_t board = static_cast<uint32_t>(strtoul(ses.card_info.board_id.c_str(), nullptr, 16));
    members_filter_warm();
    const rfc_oper_dir_hold metadata_dir(ses.rfc);
    const sdk::sdk_ret_t rc = fw_image_versions_read(ses);
    if (rc != sdk::SDK_RET_OK) return rc;
    std::vector<std::string> names;
    if (!all) {
        if (ses.card_info.soc_running == "G") {
            names = {"uboot_tpl", "suc", "goldfw", "cpld"};
        } else {
            names = {"uboot_tpl", "suc", "soc", "dtb", "fw_cfg", "cpld"};
        }
    } else if (fw_board_without_gold(board)) {
        names = {"uboot_tpl", "suc", "soc", "dtb", "fw_cfg", "cpld"};
    } else {
        names = {"uboot_tpl", "suc", "soc", "goldfw", "dtb", "fw_cfg", "cpld"};
    }

    out += '{';
    std::string separator;
    std::string letter;
    const bool suc_a = ses.card_info.suc_running == "A";
    metadata_batch_s batch;
    for (const std::string& name : names) {
        sdk::sdk_ret_t entry;
        if (all && banked(name)) {
            entry = entry_append(ses, name, "A", suc_a, separator, out, batch);
            if (entry == sdk::SDK_RET_OK) entry = entry_append(ses, name, "B", !suc_a, separator, out, batch);
        } else {
            // uboot_tpl and goldfw keep the letter of the entry before them:
            // it names them only in a failure's trace.
            if (banked(name)) letter = ses.card_info.suc_running;
            entry = entry_append(ses, name, letter, true, separator, out, batch);
        }
        if (entry != sdk::SDK_RET_OK) {
            metadata_batch_flush(ses, batch, out);
            return entry;
        }
    }
    const sdk::sdk_ret_t flushed = metadata_batch_flush(ses, batch, out);
    if (flushed != sdk::SDK_RET_OK) return flushed;
    out += "}\n";
    return sdk::SDK_RET_OK;
}
