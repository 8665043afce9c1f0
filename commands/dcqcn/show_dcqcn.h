// tarvok show dcqcn: the DCQCN congestion-control profiles of the cards'
// RoCE devices, read from the host driver's files or from the card, as the
// card's configuration preference says.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/runtime/card_cmd.h"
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

// One profile's JSON members, in order; every value a string.
using dcqcn_json_fields_t = std::vector<std::pair<std::string, std::string>>;

// One RoCE device examined.
struct dcqcn_get_result_s {
    int32_t result = 0;  // -1: the card back end failed on the device
    std::string text;    // its block of the table output
    bool header = false;  // JSON "lif" and "name", unless it failed before them
    std::string lif;
    std::string name;
    std::vector<dcqcn_json_fields_t> profiles;
};

struct dcqcn_get_ctxt_s {
    jvx_card_handle_s handle;
    std::string roce_device;  // "" for all of the card's
    std::string lif_uuid;
    uint32_t profile_id = DCQCN_NOT_GIVEN;
    bool active_only = false;
    bool json = false;
    int32_t status = 0;  // 0, -1, or 1 for a mode that names no back end
    std::string error;
    std::vector<dcqcn_get_result_s> results;
};

// The host back end: the profiles of devs from the host driver's files.
// Always 0; a failure is the context's status and error.
int dcqcn_host_profiles_get(dcqcn_get_ctxt_s& ctxt, const std::vector<dcqcn_device_s>& devs);

void dcqcn_get_cb(dcqcn_get_ctxt_s& ctxt);
