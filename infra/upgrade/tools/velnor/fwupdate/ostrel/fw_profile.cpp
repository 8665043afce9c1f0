// Card profiles: card.conf, the package's card_profile.json and the choice
// of a package installation's device configuration.
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "base/sys_util.h"
#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "sdk/include/sdk/json_read.h"

namespace {

constexpr const char* k_profile_file = "card_profile.json";
constexpr const char* k_conf_file = "card.conf";

// <conf>/<bdf>/, where card.conf and the stored profile file live.
std::string card_folder(const fw_session_s& ses) { return ses.conf_dir + "/" + ses.bdf + "/"; }

bool absent(const std::string& v) { return v.empty() || v == "null"; }

// Writes text to path (a ".tmp" beside the file it will replace) without
// following a link. 0 or errno.
int tmp_file_write(const std::string& path, const std::string& text) {
    // O_TRUNC overwrites a ".tmp" left by an earlier run instead of adding to it; the new file
    // gets mode 0644.
    const int fd = root_file_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
    if (fd < 0) return errno;
    int rc = fd_write_all(fd, text.data(), text.size());
    // A failed close is reported only when the write itself succeeded, so the first failure's
    // error code is the one returned.
    if (close(fd) != 0 && rc == 0) rc = errno;
    return rc;
}

bool rename_traced(const fw_session_s& ses, const std::string& from, const std::string& to) {
    // Every caller renames a ".tmp" into the same folder, so the target is replaced in one step
    // and a reader sees either the old file or the new one.
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to rename %s to %s, err : %s", from.c_str(), to.c_str(), strerror(errno));
    return false;
}

// The profile card.conf names: "default" when it has no such member, ""
// when it cannot be read.
std::string conf_profile_read(const std::string& path) {
    // Used only to decide whether card.conf must be rewritten: a file without the member counts as
    // "default", and an unreadable or missing file gives "", which differs from any non-empty
    // wanted name and so forces a rewrite.
    boost::property_tree::ptree tree;
    try {
        sdk::json_read_bounded(path, tree);
    } catch (const std::exception&) {  // not JSON, or not a file one can read
        return "";
    }
    return tree.get<std::string>("card-profile", "default");
}

// Builds the whole card.conf text, a pretty-printed object {"card-profile": profile}, which
// tmp_file_write then stores.
std::string conf_text(const std::string& profile) {
    boost::property_tree::ptree tree;
    tree.put("card-profile", profile);
    std::ostringstream out;
    boost::property_tree::write_json(out, tree, true);
    return out.str();
}

// After a failed extraction or lookup: nothing of the package stays staged.
void profile_cleanup(const fw_session_s& ses) {
    // Removes the staged upgrade_card_info record, then the work directory (which holds the staged
    // card_profile.json), then closes the flash channel.
    fw_oper_record_remove(ses, "upgrade_card_info");
    fw_workdir_clean(ses);
    rfc_cleanup();
}

}  // namespace

// A missing file returns before value is touched; a query failure still assigns whatever text the
// query left behind, and "null" or empty text is reported as not found.
sdk::sdk_ret_t json_value_get(std::string key, std::string file, std::string& value) {
    if (!fw_file_exists(file)) return sdk::SDK_RET_FILE_OPEN_ERR;
    std::string out;
    const int32_t rc = fw_json_query(key, FW_JSON_TOSTRING, file, out);
    value = out;
    if (rc != 0) return static_cast<sdk::sdk_ret_t>(rc);
    return absent(out) ? sdk::SDK_RET_ENTRY_NOT_FOUND : sdk::SDK_RET_OK;
}

sdk::sdk_ret_t card_profile_device_memory_config_get(const fw_session_s& ses, std::string profile, std::string path,
                                                     std::string& device_config, std::string& memory_config) {
    std::string count;
    // The length of the ".profile" array comes back as text; "null" or empty means the file has no
    // such array. Non-numeric text parses as 0 and a negative count is clamped to 0, so the loop
    // does not run and the result is INVALID_ARG.
    const int32_t rc = fw_json_query(".profile", FW_JSON_LENGTH, path, count);
    if (rc != 0) return static_cast<sdk::sdk_ret_t>(rc);
    if (absent(count)) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to find profile %s", text_safe(profile).c_str());
        return sdk::SDK_RET_INVALID_ARG;
    }
    const uint32_t n = static_cast<uint32_t>(std::max(0L, strtol(count.c_str(), nullptr, 10)));
    // Entries are searched in array order and the first exact name match wins; for example, with a
    // count of "3" and profile "p", .profile[0] to .profile[2] are read until one's name is "p".
    for (uint32_t i = 0; i < n; i++) {
        const std::string entry = manifest_key_index(".profile", i);
        std::string name;
        sdk::sdk_ret_t s = json_value_get(entry + ".name", path, name);
        // A name that cannot be read in any entry before the match ends the whole search with that
        // status instead of skipping the entry.
        if (s != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get value for .profile[%u].name, err %u", i, s);
            return s;
        }
        if (name != profile) continue;
        s = json_value_get(entry + ".device_config", path, device_config);
        if (s != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get value for .profile[%u].device_config, err %u", i, s);
            return s;
        }
        // memory_config is optional: any failure to read it clears the output, so nothing the
        // caller passed in survives.
        if (json_value_get(entry + ".memory_config", path, memory_config) != sdk::SDK_RET_OK) memory_config.clear();
        return sdk::SDK_RET_OK;
    }
    return sdk::SDK_RET_INVALID_ARG;
}

// Looked up in the package's listing, not by asking tar for the member: a
// package without profiles is an everyday case, not one for tar's error.
bool package_has_card_profile(const fw_session_s& ses, std::string package) {
    // An exact listing entry for the card's chip, e.g. "ostrel/card_profile.json"; the same file
    // in another folder does not count here.
    const std::string member = ses.card_info.asic + "/" + k_profile_file;
    std::vector<std::string> members;
    // The listing call's status is not checked, so a package that cannot be listed leaves members
    // empty and reads as one without a profile.
    tar_members_get(package, members);
    return std::find(members.begin(), members.end(), member) != members.end();
}

sdk::sdk_ret_t package_card_profile_member(const std::string& package, std::string& member) {
    std::vector<std::string> members;
    tar_members_get(package, members);
    const std::string tail = std::string("/") + k_profile_file;
    for (const auto& m : members) {
        // The tail includes the slash, so "ostrel/card_profile.json" matches but
        // "xcard_profile.json" does not; a bare top-level "card_profile.json" is caught by the
        // first test. The first match in listing order is the one used.
        const bool in_folder = m.size() > tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0;
        if (m == k_profile_file || in_folder) {
            member = m;
            return sdk::SDK_RET_OK;
        }
    }
    return sdk::SDK_RET_ERR;
}

sdk::sdk_ret_t package_card_profile_extract(const std::string& package, const std::string& path) {
    std::string member;
    const sdk::sdk_ret_t rc = package_card_profile_member(package, member);
    return rc != sdk::SDK_RET_OK ? rc : tar_member_extract(package, member, path);
}

sdk::sdk_ret_t get_card_profile(const fw_session_s& ses, firmware_update_req_s* req, std::string& device_config,
                                std::string& memory_config) {
    const auto& list = req->component_list;
    if (std::find(list.begin(), list.end(), "goldfw") != list.end()) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Goldfw image upgrade triggered, skipping card profile check");
        return sdk::SDK_RET_OK;
    }
    const std::string& package = req->image_path;
    // One look at the package's listing, however often the table asks.
    int has_profile = -1;
    auto package_has = [&] {
        if (has_profile < 0) has_profile = package_has_card_profile(ses, package);
        return has_profile == 1;
    };
    std::string profile = req->profile_name;
    bool from_conf = false, default_by_absence = false;
    // With no requested profile, the card's active one decides; what a package without profiles
    // may do depends on that.
    if (profile.empty()) {
        const std::string conf = card_folder(ses) + k_conf_file;
        if (!fw_file_exists(conf)) {
            // No card.conf and a package without profiles: nothing to check, outputs untouched.
            // With profiles, the package's "default" entry must exist.
            if (!package_has()) return sdk::SDK_RET_OK;
            default_by_absence = true;
        } else {
            std::string active;
            // The member name is quoted because "card-profile" contains a hyphen, which a bare
            // JSON processor path does not accept.
            const sdk::sdk_ret_t s = json_value_get(".\"card-profile\"", conf, active);
            if (s != sdk::SDK_RET_OK) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to find active card profile in %s, err %u", conf.c_str(), s);
                return s;
            }
            if (package_has()) {
                req->profile_name = active;
                profile = active;
                from_conf = true;
            } else {
                // A package without profiles is acceptable only while the active profile is
                // "default"; any other active profile is refused.
                if (active == "default") return sdk::SDK_RET_OK;
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR,
                               "Image %s doesn't support current profile %s, please update to default profile and "
                               "retry the upgrade",
                               package.c_str(), text_safe(active).c_str());
                return sdk::SDK_RET_ERR;
            }
        }
    }
    // "default" (requested, or taken from card.conf) with a package lacking profiles needs no
    // lookup. Any other name falls through and fails at extraction.
    if (profile == "default" && !default_by_absence && !package_has()) return sdk::SDK_RET_OK;

    const std::string staged = ses.workdir + k_profile_file;
    sdk::sdk_ret_t result = package_card_profile_extract(package, staged);
    if (result != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to extract card_profile.json from firmware package %s, err %u",
                       package.c_str(), result);
        // Every extraction failure is returned as INVALID_ARG; the extractor's own status appears
        // only in the trace.
        result = sdk::SDK_RET_INVALID_ARG;
    } else {
        // Only reached with an empty requested name, so the profile is still "" here and must be
        // set before the lookup.
        if (default_by_absence) profile = "default";
        result = card_profile_device_memory_config_get(ses, profile, staged, device_config, memory_config);
        if (result == sdk::SDK_RET_OK) return sdk::SDK_RET_OK;
        if (from_conf) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR,
                           "Image %s doesn't support current profile %s, please update to default profile and retry "
                           "the upgrade, err %u",
                           package.c_str(), text_safe(profile).c_str(), result);
        } else {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Profile %s not found in firmware package %s, err %u",
                           text_safe(profile).c_str(), package.c_str(), result);
        }
    }
    // Cleanup follows a failed extraction or lookup only; the early returns above leave nothing
    // staged and skip it.
    profile_cleanup(ses);
    return result;
}

sdk::sdk_ret_t fwupdate_activate_profile(const fw_session_s& ses, fwupdate_activate_profile_req_s* req,
                                         fwupdate_activate_profile_rsp_s*) {
    const std::string folder = card_folder(ses);
    if (fw_mkdir_p(folder) != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to make config directory %s", folder.c_str());
        return sdk::SDK_RET_ERR;
    }
    const std::string profile_file = folder + k_profile_file, profile_tmp = profile_file + ".tmp";
    const std::string conf = folder + k_conf_file, conf_tmp = conf + ".tmp";
    const std::string& package = req->image_path;
    const std::string& wanted = req->profile_name;

    sdk::sdk_ret_t found;
    std::string member;
    // With a package, its listing must hold a profile file; without one, the file stored by an
    // earlier activation is used.
    if (!package.empty()) {
        found = package_card_profile_member(package, member);
    } else {
        struct stat st;
        found = stat(profile_file.c_str(), &st) == 0 ? sdk::SDK_RET_OK : sdk::SDK_RET_ERR;
    }
    if (found != sdk::SDK_RET_OK) {
        // Without any profile file only "default" may be activated, and it removes the stored
        // file, its ".tmp" and card.conf; all three removals are tried even when one fails.
        if (wanted != "default") {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to find card_profile.json, err : %u", found);
            return sdk::SDK_RET_INVALID_ARG;
        }
        sdk::sdk_ret_t removed = sdk::SDK_RET_OK;
        for (const std::string* f : {&profile_file, &profile_tmp, &conf}) {
            if (file_remove(*f) != 0) removed = sdk::SDK_RET_ERR;
        }
        if (removed != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to cleanup card profile info, err : %u", removed);
            return removed;
        }
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Cleaned up card profile config data");
        return sdk::SDK_RET_OK;
    }
    if (!package.empty()) {
        // Extracting into the ".tmp" first leaves the stored profile file as it was when
        // extraction fails.
        const sdk::sdk_ret_t s = tar_member_extract(package, member, profile_tmp);
        if (s != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to extract card_profile.json from firmware package %s, err : %u",
                           package.c_str(), s);
            return sdk::SDK_RET_INVALID_ARG;
        }
    }
    // Read before any rename, so the comparison is with the profile that was active when the call
    // started.
    const std::string current = conf_profile_read(conf);
    // The profile file first: card.conf must never name a profile the stored
    // file lacks.
    if (!package.empty() && !rename_traced(ses, profile_tmp, profile_file)) return sdk::SDK_RET_ERR;
    // card.conf changes only when the name does: activating the same profile from a new package
    // replaces only the profile file; "default" active and "p" wanted writes card.conf.tmp and
    // renames it over card.conf.
    if (current != wanted) {
        const int err = tmp_file_write(conf_tmp, conf_text(wanted));
        if (err != 0) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to write %s, err : %s", conf_tmp.c_str(), strerror(err));
            return sdk::SDK_RET_ERR;
        }
        if (!rename_traced(ses, conf_tmp, conf)) return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}
