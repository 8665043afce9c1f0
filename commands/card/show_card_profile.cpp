/*
 * Shows firmware profiles, either of the selected cards or of a firmware bundle given by --image.
 * The flag rules refuse --card and --bdf next to --image. For cards, the per-card callback fetches
 * the profiles through jvx_card_profile_get, and card_profiles_row puts them out. For a bundle,
 * card_profile_image_show makes the same call with an empty handle and the image path. Both paths
 * format each profile with card_profile_put, as text or as JSON.
 */
#include "commands/card/show_card_profile.h"

#include <cstdio>

#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "base/sys_util.h"

using Cobalt::detail::Command;

namespace {

// An image is shown on its own, without a card.
constexpr char k_image_with_card[] = "ERROR - \"--card\" or \"--bdf\" flags are not allowed with \"--image\" flag\n";
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Refused("card", k_image_with_card).When("image"),
    Cobalt::Refused("bdf", k_image_with_card).When("image"),
};

}  // namespace

void ShowCardProfileCommand::RegisterFlags() {
    Command::AddFlag(
        this, &image, "image",
        {.shorthand = "i", .usage = "Specify full path to the firmware bundle", .value_name = "firmware-path"});
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show all available profiles"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show profile information in json format"});
    Command::AddFlagRules(this, k_rules);
}

void handle_card_profile_info_get_cb(card_profile_show_ctxt_s& ctxt) {
    // Status is reset first, so only the failed call below leaves -1 behind.
    ctxt.status = 0;
    // No image is given here, so the profiles come from the card named by the handle; active_only
    // limits them to the active profile unless --all was given.
    jvx_card_profile_get_req_s req{ctxt.handle, "", ctxt.active_only != 0};
    jvx_card_profile_get_rsp_s rsp;
    if (jvx_card_profile_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);  // already carries the card prefix
        return;
    }
    ctxt.profiles = std::move(rsp.profiles);
}

const char* card_profile_breakout_name(uint32_t mode) {
    static const char* const k_names[] = {"none",     "2x200G",   "4x100G",   "2x400G-4", "4x200G-2", "8x100G-1",
                                          "1x800G-4", "2x400G-2", "4x200G-1", "1x400g-4", "4x100g-1"};
    // The mode is an index into the names, for example 2 gives "4x100G"; 11 or more gives
    // "unknown".
    return mode < std::size(k_names) ? k_names[mode] : "unknown";
}

// A profile without ports has "port" empty in JSON and no port lines.
void card_profile_put(out_fields_s& out, const jvx_card_profile_s& profile) {
    out_field(out, "Profile name", "name", profile.name);
    out_field(out, "Description", "description", profile.description);
    out_field(out, "Device config", "device_config", profile.device_config);
    // The heading appears only when the profile has ports, and only in text output.
    if (!profile.ports.empty()) out_textf(out, "Port profile : \n");
    const out_list_s ports = out_list(out, {.key = "port"});
    for (const auto& port : profile.ports) {
        out_item(out, ports, [&] {
            out_section(out, {.fmt = "  %-28s : %s\n"},
                        [&] { out_field(out, "Port", "port", out_val_s::num(port.port).quoted()); });
            out_section(out, {.fmt = "    %-26s : %s\n"}, [&] {
                out_field(out, "Breakout mode", "breakout_mode", card_profile_breakout_name(port.breakout_mode));
            });
        });
    }
    // Each profile ends with a line of 80 asterisks and a blank line.
    out_textf(out, "%s\n\n", std::string(80, '*').c_str());
}

namespace {

void card_profiles_row(out_fields_s& out, const card_profile_show_ctxt_s& ctxt) {
    out_field(out, "Id", "id", ctxt.handle.uuid);
    if (out_is_text(out)) print_separator(80, stdout);
    const out_list_s profiles = out_list(out, {.key = "profile"});
    for (const auto& profile : ctxt.profiles) out_item(out, profiles, [&] { card_profile_put(out, profile); });
}

// The profiles packaged in a firmware bundle; no card is asked.
int card_profile_image_show(const std::string& image, bool json) {
    // The third field is passed as true, so --all has no effect on a bundle.
    jvx_card_profile_get_req_s req{{}, image, true};
    jvx_card_profile_get_rsp_s rsp;
    if (jvx_card_profile_get(&req, &rsp) != JVX_STATUS_OK) {
        fputs(rsp.error.c_str(), stderr);
        return -1;
    }
    if (json) {
        json_doc_s doc("profile");
        for (const auto& profile : rsp.profiles) {
            out_fields_s out = out_json_object(&doc);
            card_profile_put(out, profile);
        }
        json_doc_print(doc, {.always = true});
        return 0;
    }
    fputs("\n", stdout);
    // Each profile is put out through one default out_fields_s, after a single leading blank line.
    out_fields_s out;
    for (const auto& profile : rsp.profiles) card_profile_put(out, profile);
    return 0;
}

}  // namespace

int ShowCardProfileCommand::Run(const std::vector<std::string>& args) {
    if (!image.empty()) {
        // The image must be a regular, readable file before the API is asked about it.
        if (!file_regular_readable(image)) {
            fprintf(stderr, "ERROR - Image %s doesnt exist or not accessible\n", image.c_str());
            return -1;
        }
        return card_profile_image_show(image, json);
    }
    // --all clears active_only, which every card's context then receives through fill.
    const uint8_t active_only = all ? 0 : 1;
    return card_view_run<card_profile_show_ctxt_s>(this, {
        .work = {.cb = handle_card_profile_info_get_cb,
                 .timeout_s = 10,
                 .fill = [active_only](auto& c) { c.active_only = active_only; }},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .detail = true,
        .row = card_profiles_row,
    });
}
