// tarvok show card profile: the card profiles of a firmware bundle, or the
// profile each card is configured to run (with --all every profile it has).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_profile.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cli/cobalt.h"

class ShowCardProfileCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string image;
    bool all;

    static constexpr Cobalt::CommandInfo info{
        .use = "profile", .description = "Show NIC/card profile information packaged in firmware bundle"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_profile_show_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;
    std::string error;  // ready for stderr
    uint8_t active_only = 1;
    std::vector<jvx_card_profile_s> profiles;
};

void handle_card_profile_info_get_cb(card_profile_show_ctxt_s& ctxt);

// The name a profile view gives a breakout mode ("unknown" for a code it does
// not know).
const char* card_profile_breakout_name(uint32_t mode);

// One profile: its block of text lines, or its JSON fields when out.json is set.
void card_profile_put(out_fields_s& out, const jvx_card_profile_s& profile);
