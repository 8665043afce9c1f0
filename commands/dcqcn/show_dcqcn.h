// tarvok show dcqcn: the DCQCN congestion-control profiles of the cards'
// RoCE devices, read from the host driver's files or from the card, as the
// card's configuration preference says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"
#include "commands/dcqcn/dcqcn_common.h"

class ShowDCQCNCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool active_only = false;  // --active-profile
    dcqcn_target_s target;     // --roce-device and --profile-id, then the resolution

    static constexpr Cobalt::CommandInfo info{.use = "dcqcn", .description = "Show DCQCN parameters"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One parameter of a profile: its line's label in text (shown when the
// value is not 0), its JSON key, its value; a flag is "true" or "false" in
// JSON.
struct dcqcn_param_val_s {
    const char* label;
    const char* key;
    uint32_t value = 0;
    bool flag = false;
};

struct dcqcn_profile_rec_s {
    uint32_t id = 0;
    bool enabled = false;
    std::vector<dcqcn_param_val_s> params;  // in output order
};

// One RoCE device examined.
struct dcqcn_get_result_s {
    int32_t result = 0;   // -1: the card back end failed on the device
    bool host = false;    // from the host driver's files, not the card
    bool header = false;  // its LIF and name are shown, unless it failed before them
    std::string lif;
    std::string name;
    bool no_active = false;  // --active-profile found none: said in place of the text's head
    std::vector<dcqcn_profile_rec_s> profiles;
    std::string failed_status;  // the card's status text of the profile read that failed
};

struct dcqcn_get_ctxt_s {
    jvx_card_handle_s handle;
    std::string roce_device;  // "" for all of the card's
    std::string lif_uuid;
    std::optional<uint32_t> profile_id;  // every profile when none is named
    bool active_only = false;
    int32_t status = 0;  // 0, -1, or 1 for a mode that names no back end
    std::string error;
    std::vector<dcqcn_get_result_s> results;
};

// The host back end: the profiles of devs from the host driver's files.
// Always 0; a failure is the context's status and error.
int dcqcn_host_profiles_get(dcqcn_get_ctxt_s& ctxt, const std::vector<dcqcn_device_s>& devs);

void dcqcn_get_cb(dcqcn_get_ctxt_s& ctxt);
// The block of one card in text, its object in JSON.
void dcqcn_card_row(out_fields_s& out, const dcqcn_get_ctxt_s& ctxt);
