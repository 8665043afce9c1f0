// Whether a package fits the card: chip, board policy, revoked builds.
#include <sstream>
#include <string_view>
#include <vector>

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"

namespace {

bool board_listed(const fw_session_s& ses, const std::string& manifest, const std::string& board_id) {
    const char* b = board_id.c_str();
    if (board_id == "unknown") {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_WARN, "Board id unknown, compatibility assumed");
        return true;
    }
    int32_t n = 0;
    if (manifest_length_get(ses, ".package_compat.boardid", manifest, n) != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length of .package_compat.boardid list");
        return false;
    }
    if (n <= 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Board id %s not found in MANIFEST", b);
        return false;
    }
    for (int32_t i = 0; i < n; i++) {
        std::string listed;
        manifest_values_get(ses, manifest_key_index(".package_compat.boardid", i), manifest, listed);
        if (listed == board_id) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Board id %s found in MANIFEST", b);
            return true;
        }
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Board id not %s found in MANIFEST", b);
    return false;
}

bool board_admitted(const fw_session_s& ses, const std::string& manifest, const std::string& board_id) {
    std::string policy;
    manifest_string_get(ses, ".package_compat.board_policy", manifest, policy);
    if (policy == "accept") {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Board policy accepted");
        std::string second;
        manifest_string_get(ses, ".package_compat.board_policy2", manifest, second);
        if (second == "null") return true;
        policy = second;
    }
    if (policy == "accept") {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Board policy accepted");
        return true;
    }
    if (policy == "match-boardid") return board_listed(ses, manifest, board_id);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Unknown policy %s", text_safe(policy).c_str());
    return false;
}

// A build number as decimal digits without leading zeros; empty when the
// text is not one (a bound "#" on one side, a sign, a fraction).
std::string decimal(const std::string& s) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return "";
    const size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? "0" : s.substr(first);
}

// a < b for two decimal() texts, of any length.
bool decimal_less(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A bound as the processor printed it with tojson: a number as is, a string
// in quotes. "null" for an absent bound.
std::string bound_text(const std::string& json) {
    if (json.size() >= 2 && json.front() == '"' && json.back() == '"') {
        const std::string inner = json.substr(1, json.size() - 2);
        // Escapes only ever stand for what no bound holds.
        return inner.find('\\') == std::string::npos ? inner : "?";
    }
    return json;
}

// The revoked-builds database below the configuration directory; the
// directory text may or may not end in "/".
std::string revoke_db_path(const fw_session_s& ses) {
    std::string dir = ses.conf_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir != "/") dir += '/';
    return dir + ses.asic_name + "/fwcompat-revoked.json";
}

// 0 when no range of the database revokes the build, else 255 after the
// refusal's detail. A database the processor cannot read refuses too: a
// revocation list must not fail open.
sdk::sdk_ret_t revocation_check(const fw_session_s& ses, const std::string& db, const std::string& board_id, const std::string& tree,
                                const std::string& build) {
    std::string out;
    // Board id and release tree are data, handed to the processor as
    // variables; each range comes back as two lines of JSON text.
    const int32_t rc = fw_shell_exec_capture(
        {"jq", "-r", "--arg", "board", board_id, "--arg", "tree", tree,
         ".[$board][$tree] // [] | if type == \"array\" then .[] else empty end | (.min | tojson), (.max | tojson)",
         db},
        out);
    if (rc != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to read firmware revoke db %s", db.c_str());
        return sdk::SDK_RET_ERR;
    }
    std::istringstream in(out);
    std::string min_json, max_json;
    const std::string build_n = decimal(build);
    const char* t = tree.c_str();
    const char* b = build.c_str();
    const std::string board_safe = text_safe(board_id);
    while (std::getline(in, min_json) && std::getline(in, max_json)) {
        const std::string lo = bound_text(min_json), hi = bound_text(max_json);
        if (lo == "null" || hi == "null") continue;
        if (lo == "#" && hi == "#") {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Release tree %s, build %s revoked for board %s", t, b, board_safe.c_str());
            return sdk::SDK_RET_ERR;
        }
        const std::string lo_n = decimal(lo), hi_n = decimal(hi);
        if (lo_n.empty() || hi_n.empty()) continue;
        if (decimal_less(lo_n, build_n) && decimal_less(build_n, hi_n)) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Release tree %s, build %s revoked for board %s , build is in the range %s - %s",
                           t, b, board_safe.c_str(), lo.c_str(), hi.c_str());
            return sdk::SDK_RET_ERR;
        }
    }
    return sdk::SDK_RET_OK;
}

// The pieces of a version form: a run of one or more digits (as long as the
// rest still matches), any one character but a line end, "-", one ASCII
// letter.
enum version_piece_e : uint8_t { VP_DIGITS, VP_ANY, VP_DASH, VP_LETTER };

// A form: its pieces; the release tree is pieces [0, tree_end), then a dash,
// then the build's digits (the last piece).
struct version_form_s {
    std::vector<version_piece_e> pieces;
    size_t tree_end;
};

// Matches the pieces from `at` on against text from `pos` on, trying longer
// digit runs first, as a backtracking regular expression search does; ends[i]
// gets where piece i ended on the path that matched. failed[at * (n + 1) +
// pos] remembers a piece and position that cannot match (whatever came
// before), which keeps the search quadratic on hostile texts.
bool version_form_match(const std::vector<version_piece_e>& pieces, size_t at, std::string_view text, size_t pos,
                        std::vector<size_t>& ends, std::vector<bool>& failed) {
    if (at == pieces.size()) return true;
    const size_t key = at * (text.size() + 1) + pos;
    if (failed[key]) return false;
    bool ok = false;
    const auto next = [&](size_t end) {
        ends[at] = end;
        return version_form_match(pieces, at + 1, text, end, ends, failed);
    };
    const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    switch (pieces[at]) {
        case VP_DIGITS: {
            size_t run = pos;
            while (digit(run)) run++;
            for (size_t end = run; end > pos && !ok; end--) ok = next(end);
            break;
        }
        case VP_ANY:
            ok = pos < text.size() && text[pos] != '\n' && text[pos] != '\r' && next(pos + 1);
            break;
        case VP_DASH:
            ok = pos < text.size() && text[pos] == '-' && next(pos + 1);
            break;
        case VP_LETTER: {
            const char c = pos < text.size() ? text[pos] : '\0';
            ok = ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && next(pos + 1);
            break;
        }
    }
    if (!ok) failed[key] = true;
    return ok;
}

}  // namespace

void fw_version_split(const std::string& version, std::string& tree, std::string& build) {
    // "D.D.D-L-D", "D.D-L-D", "D.D.D-D", tried in this order, each anywhere in
    // the text; the dots stand for any character.
    static const version_form_s k_forms[] = {
        {{VP_DIGITS, VP_ANY, VP_DIGITS, VP_ANY, VP_DIGITS, VP_DASH, VP_LETTER, VP_DASH, VP_DIGITS}, 7},
        {{VP_DIGITS, VP_ANY, VP_DIGITS, VP_DASH, VP_LETTER, VP_DASH, VP_DIGITS}, 5},
        {{VP_DIGITS, VP_ANY, VP_DIGITS, VP_ANY, VP_DIGITS, VP_DASH, VP_DIGITS}, 5},
    };
    tree.clear();
    build.clear();
    const std::string_view text = version;
    for (const version_form_s& form : k_forms) {
        std::vector<size_t> ends(form.pieces.size());
        std::vector<bool> failed(form.pieces.size() * (text.size() + 1));
        for (size_t start = 0; start < text.size(); start++) {
            if (!version_form_match(form.pieces, 0, text, start, ends, failed)) continue;
            const size_t tree_end = ends[form.tree_end - 1], build_start = ends[form.tree_end];
            tree = version.substr(start, tree_end - start);
            build = version.substr(build_start, ends.back() - build_start);
            return;
        }
    }
}

sdk::sdk_ret_t check_package_compatibility(const fw_session_s& ses, std::string board_id) {
    if (ses.asic_name != fw_supported_asics[0]) return sdk::SDK_RET_OK;
    const std::string manifest = fw_work_manifest(ses);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Board compat board id %s", text_safe(board_id).c_str());

    bool chip_listed = false;
    for (size_t i = 0; i < fw_supported_asics.size() && !chip_listed; i++) {
        std::string chip;
        manifest_values_get(ses, manifest_key_index(".asic_compat_list", i), manifest, chip);
        chip_listed = chip == ses.asic_name;
    }
    if (!chip_listed) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Firmware image is not compatible with this device");
        return sdk::SDK_RET_ERR;
    }
    if (!board_admitted(ses, manifest, board_id)) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Package file incompatible with this board %s", text_safe(board_id).c_str());
        return sdk::SDK_RET_ERR;
    }

    const std::string db = revoke_db_path(ses);
    if (!fw_file_exists(db)) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Firmware revoke db doesn't exist");
        return sdk::SDK_RET_OK;
    }
    std::string version;
    manifest_string_get(ses, ".software_version", manifest, version);
    if (version.empty() || version == "null") {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Software version not found");
        return sdk::SDK_RET_OK;
    }
    std::string tree, build;
    fw_version_split(version, tree, build);
    if (build.empty()) return sdk::SDK_RET_OK;
    if (revocation_check(ses, db, board_id, tree, build) != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Firmware version incompatible with this board %s", text_safe(board_id).c_str());
        return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}
