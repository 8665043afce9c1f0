// Card profiles: the profile file, and the profiles of a package or a card.
#include "api/jvx_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include <boost/property_tree/ptree.hpp>

#include "api/jvx_common.h"
#include "api/jvx_internal.h"
#include "api/jvx_state.h"
#include "base/sys_util.h"
#include "sdk/include/sdk/json_read.h"

namespace pt = boost::property_tree;

namespace {

// A profile file is a few kilobytes; a larger one is not what the engine stored.
constexpr size_t k_profile_file_max = 4u << 20;

// Lower-cases each byte through unsigned char, because std::tolower on a negative char is
// undefined. The breakout mode text thus reaches jvx_port_breakout_mode in lower case, whatever
// its case in the file.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Unsigned with automatic base, as far as the text is a number ("12abc" is
// 12); 0 for a text that starts with none.
uint32_t port_number(const std::string& text) {
    // Base 0 follows the C prefixes: "0x10" gives 16 and "010" gives 8. The end pointer is not
    // checked, so trailing text is ignored.
    return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 0));
}

// Reads the JSON text into a property tree. Text that is not JSON throws
// boost::property_tree::ptree_error, which the callers catch.
pt::ptree json_tree(const std::string& json) {
    std::istringstream in(json);
    pt::ptree tree;
    sdk::json_read_bounded(in, tree, "");
    return tree;
}

}  // namespace

jvx_status_e jvx_parse_card_profile_json(const std::string& json, const std::string& name_filter,
                                         std::vector<jvx_card_profile_s>& profiles) {
    const pt::ptree tree = json_tree(json);
    // get_child throws ptree_error when "profile" is missing. In a JSON property tree, array
    // elements have empty keys.
    for (const auto& [key, elem] : tree.get_child("profile")) {
        // Object members are not profiles; only array elements count.
        if (!key.empty()) continue;
        jvx_card_profile_s profile;
        profile.name = elem.get<std::string>("name", "");
        // The name is compared before anything else is read. A profile that was not asked for is
        // never checked, so a bad port in it cannot fail the call.
        if (!name_filter.empty() && profile.name != name_filter) continue;
        profile.description = elem.get<std::string>("description", "");
        profile.device_config = elem.get<std::string>("device_config", "");
        if (auto ports = elem.get_child_optional("port")) {
            for (const auto& [port_key, port] : *ports) {
                if (!port_key.empty()) continue;
                // A missing "port" defaults to "0". A missing, zero or non-numeric port therefore
                // gives 0: "abc" becomes 0 and returns 11.
                const uint32_t number = port_number(lower(port.get<std::string>("port", "0")));
                // The profile being built is dropped, but profiles appended before it stay in the
                // caller's vector.
                if (number == 0) return JVX_STATUS_INVALID_INPUT;
                // Without a default value, get throws ptree_error when "breakout_mode" is missing.
                const std::string mode = lower(port.get<std::string>("breakout_mode"));
                profile.ports.push_back({number, jvx_port_breakout_mode(mode)});
            }
        }
        profiles.push_back(std::move(profile));
    }
    return JVX_STATUS_OK;
}

// --- the card's stored files and package members ---

std::string jvx_card_profile_dir(const std::string& bdf) { return jvx_conf_dir() + "/" + bdf + "/"; }

bool jvx_card_profile_file_read(const std::string& path, std::string* text) {
    // The configuration directory is root's, but a FIFO planted there must
    // not hang the worker.
    int fd = root_file_open(path, O_RDONLY, 0, nullptr);
    // A file that cannot be opened returns false and leaves text untouched.
    if (fd < 0) return false;
    text->clear();
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0) {
        // The limit is checked before appending. A file of exactly 4194304 bytes is read; one byte
        // more sets n to -1, and the call returns false.
        if (text->size() + static_cast<size_t>(n) > k_profile_file_max) {
            n = -1;
            break;
        }
        text->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // Returns true only when read stopped at end of file. A read error or the size limit gives
    // false; an empty file gives true with an empty text.
    return n == 0;
}

std::string jvx_card_active_profile(const std::string& bdf) {
    std::string text;
    // A missing or unreadable card.conf gives the default, and so does a missing "card-profile"
    // key. The catch below covers text that does not parse.
    if (!jvx_card_profile_file_read(jvx_card_profile_dir(bdf) + JVX_CARD_CONF, &text)) return JVX_DEFAULT_PROFILE;
    try {
        return json_tree(text).get<std::string>("card-profile", JVX_DEFAULT_PROFILE);
    } catch (const pt::ptree_error&) {
        return JVX_DEFAULT_PROFILE;
    }
}

bool jvx_package_profile_file(const std::string& image, std::string* text) {
    // An argument vector, not a shell line: the path is the caller's text.
    run_result_s r = run_argv({"tar", "-axf", image, "--no-anchored", JVX_CARD_PROFILE_FILE, "-O"});
    if (r.status != 0) return false;
    *text = std::move(r.out);
    return true;
}

std::string jvx_profile_not_found_text(const std::string& image) {
    return std::string("ERROR - card_profile.json file not found in firmware package ") + image;
}

std::string jvx_profile_parse_failed_text(const std::string& image) {
    return std::string("ERROR - Failed to parse card profiles from card_profile.json in firmware package ") + image;
}

// --- profile get ---

namespace {

jvx_status_e package_profiles_get(jvx_card_profile_get_req_s* req, jvx_card_profile_get_rsp_s* rsp) {
    const std::string& image = req->image;
    // This check comes before tar, so a missing or unreadable package gets its own message rather
    // than a failed extraction.
    if (!file_regular_readable(image)) {
        rsp->error = jvx_card_error_msg(
            &req->handle, std::string("ERROR - Firmware package ") + image + " doesn't exist or not accessible");
        return JVX_STATUS_NOT_FOUND;
    }
    std::string json;
    if (!jvx_package_profile_file(image, &json)) {
        rsp->error = jvx_card_error_msg(&req->handle, jvx_profile_not_found_text(image));
        return JVX_STATUS_NOT_FOUND;
    }
    jvx_status_e status;
    try {
        // Profiles parsed before a failing port stay in rsp->profiles, next to the error text.
        status = jvx_parse_card_profile_json(json, "", rsp->profiles);
    } catch (const pt::ptree_error&) {
        status = JVX_STATUS_INVALID_INPUT;
    }
    if (status != JVX_STATUS_OK) {
        rsp->error = jvx_card_error_msg(&req->handle, jvx_profile_parse_failed_text(image));
    }
    return status;
}

jvx_status_e card_profiles_get(jvx_card_profile_get_req_s* req, jvx_card_profile_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // With active_only set, the filter is the active profile's name ("default" without card.conf),
    // so only that profile is kept.
    const std::string filter = req->active_only ? jvx_card_active_profile(req->handle.bdf) : "";
    std::string json;
    try {
        if (!jvx_card_profile_file_read(jvx_card_profile_dir(req->handle.bdf) + JVX_CARD_PROFILE_FILE, &json)) {
            // Throwing here sends a missing file to the same built-in fallback as a file that does
            // not parse.
            throw pt::ptree_error("no stored card profiles");
        }
        status = jvx_parse_card_profile_json(json, filter, rsp->profiles);
    } catch (const pt::ptree_error&) {
        // A card the engine never gave a profile file runs the built-in one.
        rsp->profiles.push_back({JVX_DEFAULT_PROFILE, "default profile", "default device config", {}});
        return JVX_STATUS_OK;
    }
    if (status != JVX_STATUS_OK) {
        rsp->error = jvx_card_error_msg(&req->handle, "ERROR - Failed to parse card profiles");
    }
    return status;
}

}  // namespace

jvx_status_e jvx_card_profile_get(jvx_card_profile_get_req_s* req, jvx_card_profile_get_rsp_s* rsp) {
    // On the package path the handle is not validated; it only prefixes the error texts.
    return req->image.empty() ? card_profiles_get(req, rsp) : package_profiles_get(req, rsp);
}
