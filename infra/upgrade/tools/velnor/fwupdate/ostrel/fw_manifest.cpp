/*
 * Reads manifest and other JSON values through jq. Each query first tries a per-thread cached
 * fw_json_view_s, built from `jq -c .` output and checked against the file's identity, and only
 * runs jq with the key and a suffix when the view cannot answer. value_lookup adds a fallback from
 * the given file to the work directory's MANIFEST, and treats empty text or "null" as absent. The
 * rest wraps tar (listing, sizing, hashing, extracting, unpacking) from argument vectors, checking
 * member names with fw_member_name_ok first. Extracting and unpacking drop the thread's views.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/root_dir.h"
#include "base/sys_util.h"
#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_json_view.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"

namespace {

// A manifest larger than this is read key by key by the processor instead
// of being held in memory.
constexpr off_t k_view_max_bytes = 16 << 20;

// Trailing slashes are stripped, so a workdir of "/w/" with "MANIFEST" gives "/w/MANIFEST".
std::string work_file(const fw_session_s& ses, const char* name) {
    std::string dir = ses.workdir;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir + "/" + name;
}

// One staged manifest as last seen: the file's identity and its view (empty
// when the processor could not print it as one value).
struct manifest_view_s {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool usable = false;
    fw_json_view_s view;
};

// MANIFEST and ASIC_MANIFEST, and room for a caller's own file. Kept per
// thread rather than per session: a view is taken again whenever its file's
// identity, size or times change, so one left by an earlier session is never
// stale; the readers are handed a path, not a session; and no worker waits on
// another's parse.
thread_local std::vector<std::unique_ptr<manifest_view_s>> t_views;
constexpr size_t k_views_kept = 4;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A path the processor cannot take for an option.
std::string jq_file_arg(const std::string& file) {
    // A relative path gets "./", so "-x.json" becomes "./-x.json". Empty and absolute paths are
    // unchanged.
    if (file.empty() || file[0] == '/') return file;
    std::string arg = "./";
    arg += file;
    return arg;
}

// A file that is not regular, cannot be stat'ed or is over 16 MiB gets no view, so jq answers. A
// cached view is reused only when device, inode, size, mtime and ctime all match. A failed jq run
// or parse is cached too, as unusable, so an unchanged file is not printed again. The pointer
// stays valid until that entry is rebuilt or evicted, or manifest_cache_drop runs.
const fw_json_view_s* view_of(const std::string& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > k_view_max_bytes) return nullptr;
    manifest_view_s* v = nullptr;
    for (auto& e : t_views) {
        if (e->path == file) v = e.get();
    }
    if (v && v->dev == st.st_dev && v->ino == st.st_ino && v->size == st.st_size && same_time(v->mtime, st.st_mtim) &&
        same_time(v->ctime, st.st_ctim)) {
        return v->usable ? &v->view : nullptr;
    }
    if (!v) {
        // With four views kept, the oldest entry at the front is evicted to make room for the new
        // file.
        if (t_views.size() >= k_views_kept) t_views.erase(t_views.begin());
        t_views.push_back(std::make_unique<manifest_view_s>());
        v = t_views.back().get();
        v->path = file;
    }
    v->dev = st.st_dev;
    v->ino = st.st_ino;
    v->size = st.st_size;
    v->mtime = st.st_mtim;
    v->ctime = st.st_ctim;
    std::string text;
    // The view is usable only when jq exits 0 and parse accepts its whole output.
    v->usable = fw_shell_exec_capture({program_path("jq"), "-c", ".", jq_file_arg(file)}, text) == 0 && v->view.parse(std::move(text));
    return v->usable ? &v->view : nullptr;
}

const char* suffix_of(fw_json_ask_e what) {
    switch (what) {
        case FW_JSON_LENGTH: return " | length";
        case FW_JSON_KEYS: return " | keys | join(\" \") | tostring";
        default: return " | tostring";
    }
}

// What `jq -r '<key><suffix>' <file>` prints (less one line end), and 0 when
// it exits 0, else 255.
int32_t jq_query(const std::string& key, fw_json_ask_e what, const std::string& file, std::string& out) {
    // Both paths use the same key and suffix, so an answer from the view and one from the
    // processor are meant to print the same text.
    if (const fw_json_view_s* v = view_of(file)) {
        if (auto answer = v->ask(key, what)) {
            out = std::move(*answer);
            return 0;
        }
    }
    return fw_shell_exec_capture({program_path("jq"), "-r", key + suffix_of(what), jq_file_arg(file)}, out);
}

bool absent(const std::string& v) { return v.empty() || v == "null"; }

// The value lookup of every reader but the length: the given file, then
// the work directory's MANIFEST.
sdk::sdk_ret_t value_lookup(const fw_session_s& ses, const std::string& key, const std::string& file,
                            fw_json_ask_e what, bool traced, std::string& value) {
    if (fw_file_exists(file)) jq_query(key, what, file, value);
    if (!absent(value)) return sdk::SDK_RET_OK;
    const std::string manifest = fw_work_manifest(ses);
    if (fw_file_exists(manifest)) {
        const int32_t rc = jq_query(key, what, manifest, value);
        // A nonzero status from the fallback query is returned as the sdk status, and value then
        // holds what that query printed.
        if (rc != 0) {
            if (traced) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get the values for %s",
                               text_safe(key + suffix_of(what)).c_str());
            }
            return static_cast<sdk::sdk_ret_t>(rc);
        }
    }
    if (absent(value)) {
        if (traced) FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "manifest value %s not found", text_safe(key + suffix_of(what)).c_str());
        return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}

// Unknown algorithms give nullptr, and fw_hash_algo_ok uses that as its test.
const char* hash_program(const std::string& algo) {
    if (algo == "md5") return "md5sum";
    if (algo == "sha256") return "sha256sum";
    if (algo == "sha512") return "sha512sum";
    return nullptr;
}

// tar writes the member to standard output; the name is never a pattern.
std::vector<std::string> tar_member_argv(const std::string& package, const std::string& member) {
    return {"tar", "-xOf", package, "--no-wildcards", "--", member};
}

}  // namespace

std::string fw_work_manifest(const fw_session_s& ses) { return work_file(ses, "MANIFEST"); }
std::string fw_work_asic_manifest(const fw_session_s& ses) { return work_file(ses, "ASIC_MANIFEST"); }

// Only the calling thread's views are cleared, since t_views is thread_local.
void manifest_cache_drop() { t_views.clear(); }

int32_t fw_json_query(const std::string& key, fw_json_ask_e what, const std::string& file, std::string& out) {
    return jq_query(key, what, file, out);
}

sdk::sdk_ret_t manifest_values_get(const fw_session_s& ses, std::string key, std::string file, std::string& value) {
    return value_lookup(ses, key, file, FW_JSON_TOSTRING, true, value);
}

sdk::sdk_ret_t manifest_string_get(const fw_session_s& ses, std::string key, std::string file, std::string& value) {
    return value_lookup(ses, key, file, FW_JSON_TOSTRING, false, value);
}

// Unlike value_lookup, the fallback to MANIFEST runs even when that file is missing, and then
// returns the failed query's status. strtol reads the leading integer, so a number's length "3.5"
// gives 3, and non-numeric text gives 0.
sdk::sdk_ret_t manifest_length_get(const fw_session_s& ses, std::string key, std::string file, int32_t& length) {
    std::string text;
    if (fw_file_exists(file)) jq_query(key, FW_JSON_LENGTH, file, text);
    if (absent(text)) {
        const int32_t rc = jq_query(key, FW_JSON_LENGTH, fw_work_manifest(ses), text);
        if (rc != 0) return static_cast<sdk::sdk_ret_t>(rc);
        if (absent(text)) return sdk::SDK_RET_ERR;
    }
    length = static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t manifest_keys_get(const fw_session_s& ses, std::string key, std::string file,
                                 std::vector<std::string>& keys) {
    keys.clear();
    std::string text;
    sdk::sdk_ret_t rc = value_lookup(ses, key, file, FW_JSON_KEYS, false, text);
    if (rc != sdk::SDK_RET_OK) return rc;
    // The keys text is split on each single space: "a b" gives {"a", "b"}.
    for (size_t start = 0;;) {
        const size_t blank = text.find(' ', start);
        keys.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return sdk::SDK_RET_OK;
}

std::string fw_json_quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// ".bitfiles" with index 2 gives ".bitfiles[2]".
std::string manifest_key_index(std::string key, uint32_t i) {
    key += '[';
    key += std::to_string(i);
    key += ']';
    return key;
}

// A plain word gives ".name"; anything else gives ["quoted"], including an empty name, which gives
// [""]. These are the two member-step forms ask reads back, so "x y" becomes ["x y"] and
// round-trips.
std::string manifest_key_member(const std::string& name) {
    bool word = !name.empty() && (isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name) word = word && (isalnum(static_cast<unsigned char>(c)) || c == '_');
    std::string step(1, word ? '.' : '[');
    step += word ? name : fw_json_quote(name);
    if (!word) step += ']';
    return step;
}

bool fw_member_name_ok(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '-') return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    // Walks the '/'-separated components and refuses any that is exactly "..": "a/../b" and "a/.."
    // fail, while "a..b" passes.
    for (size_t start = 0;;) {
        const size_t slash = name.find('/', start);
        if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool fw_hash_algo_ok(const std::string& algo) { return hash_program(algo) != nullptr; }

bool tar_member_digest(const std::string& package, const std::string& member, const std::string& algo,
                       std::string& digest) {
    digest.clear();
    const char* program = hash_program(algo);
    std::string out;
    // tar's own status counts: a member it cannot find must not pass for
    // the digest of empty input.
    if (!program || !fw_member_name_ok(member) ||
        fw_pipeline_exec_capture({tar_member_argv(package, member), {program}}, out) != 0) {
        return false;
    }
    // The digest is the first field the program prints: "d41d8... -" gives "d41d8...".
    digest = out.substr(0, out.find_first_of(" \t\n"));
    return true;
}

std::string tar_member_hash_get(const fw_session_s& ses, const std::string& package, const std::string& member, const std::string& algo) {
    std::string digest;
    if (!tar_member_digest(package, member, algo, digest)) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get hash for algo %s", text_safe(algo).c_str());
    }
    return digest;
}

bool tar_members_get(const std::string& package, std::vector<std::string>& members) {
    members.clear();
    std::string listing;
    if (fw_shell_exec_capture({"tar", "-tf", package}, listing) != 0) return false;
    // Each line is one member. A final newline adds no empty entry, because the loop stops at the
    // listing's end.
    for (size_t pos = 0; pos < listing.size();) {
        size_t end = listing.find('\n', pos);
        if (end == std::string::npos) end = listing.size();
        members.push_back(listing.substr(pos, end - pos));
        pos = end + 1;
    }
    return true;
}

sdk::sdk_ret_t tar_member_size_get(const std::string& package, const std::string& member, uint32_t& size) {
    std::string listing;
    if (!fw_member_name_ok(member) ||
        fw_shell_exec_capture({"tar", "-tvf", package, "--no-wildcards", "--", member}, listing) != 0) {
        return sdk::SDK_RET_ERR;
    }
    // "-rw-r--r-- owner/group SIZE date time name": the third column of the
    // first line (a member archived twice is listed twice).
    const char* p = listing.c_str();
    // Skips two blank-separated columns (mode, then owner/group) on the first line, leaving p on
    // the size. An empty listing leaves p at the end, and the size is 0.
    for (int col = 0; col < 2; col++) {
        while (*p && *p != ' ' && *p != '\n') p++;
        while (*p == ' ') p++;
    }
    size = static_cast<uint32_t>(strtoul(p, nullptr, 10));
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t tar_member_extract(const std::string& package, const std::string& member, const std::string& path) {
    if (!fw_member_name_ok(member)) return sdk::SDK_RET_ERR;
    // The thread's views are dropped before the write, so the next query rebuilds them from the
    // files as they are after extraction.
    manifest_cache_drop();
    const int fd = root_file_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
    if (fd < 0) return sdk::SDK_RET_ERR;
    // The output file is closed whatever tar's status, and only status 0 counts as success.
    const run_result_s r = run_pipeline_to_fd({tar_member_argv(package, member)}, fd);
    close(fd);
    return r.status == 0 ? sdk::SDK_RET_OK : sdk::SDK_RET_ERR;
}

sdk::sdk_ret_t fw_package_unpack(const fw_session_s& ses, const std::string& package) {
    const root_dir_s work = fw_workdir(ses);
    if (!work || package.empty()) return sdk::SDK_RET_ERR;
    // tar starts in the work directory: a relative package path is taken
    // from where the command was started.
    std::string from = package;
    // A relative package path is made absolute from the current directory, because tar runs with
    // the work directory's handle as its directory.
    if (from[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd) return sdk::SDK_RET_ERR;
        from = std::string(cwd) + "/" + from;
        free(cwd);
    }
    manifest_cache_drop();
    const int32_t rc = run_argv_pieces({"tar", "-xf", from, "--no-same-owner", "--no-same-permissions"}, 4096,
                                       [](std::string_view) {}, nullptr, {.dir_fd = work.fd()});
    // Both tar's status and work.links_inside() must hold for success.
    return rc == 0 && work.links_inside() ? sdk::SDK_RET_OK : sdk::SDK_RET_ERR;
}

sdk::sdk_ret_t package_revision_get(const fw_session_s& ses, bool from_manifest, std::string& rev) {
    if (!from_manifest) {
        // Without the manifest, the revision follows the running image's rev3 flag.
        rev = ses.secure_image_info.rev3 ? "rev3" : "rev2";
        return sdk::SDK_RET_OK;
    }
    std::string version;
    const sdk::sdk_ret_t rc = manifest_string_get(ses, ".package_version", fw_work_manifest(ses), version);
    if (rc != sdk::SDK_RET_OK) return rc;
    // Only "2" and "3" are accepted and become "rev2" or "rev3"; any other text is refused and
    // leaves rev unchanged.
    if (version == "2" || version == "3") {
        rev = "rev";
        rev += version;
        return sdk::SDK_RET_OK;
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown package version %s", text_safe(version).c_str());
    return sdk::SDK_RET_INVALID_ARG;
}

int32_t tar_member_jq(const std::string& package, const std::string& member, const std::vector<std::string>& jq,
                      std::string& out) {
    if (!fw_member_name_ok(member) || jq.empty()) return sdk::SDK_RET_ERR;
    std::vector<std::string> filter = jq;
    // Only the command's first word is resolved through program_path; the remaining arguments are
    // passed to the processor as given.
    filter[0] = program_path(filter[0]);
    return fw_pipeline_exec_capture({tar_member_argv(package, member), std::move(filter)}, out);
}
