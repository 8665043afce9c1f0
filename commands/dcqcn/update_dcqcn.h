// tarvok update dcqcn: changes one DCQCN congestion-control profile of the
// cards' RoCE devices, or switches DCQCN off for them, in the host driver's
// files or on the card, as each card's configuration preference says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_dcqcn.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/dcqcn/dcqcn_common.h"

class UpdateDCQCNCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool disable = false;  // --disable
    // The parameters, as the card's update takes them: a flag not given
    // leaves its JVX_DCQCN_UNCHANGED (or empty text), which the host back end
    // also reads as "leave the file as it is"; those without a flag stay
    // unchanged. Its card, LIF and disable mark are set per device.
    jvx_dcqcn_profile_upd_req_s params;
    dcqcn_target_s target;  // --roce-device and --profile-id, then the resolution
    std::string profile_dir;  // of the named RoCE device

    static constexpr Cobalt::CommandInfo info{.use = "dcqcn", .description = "Update DCQCN parameters"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One RoCE device a worker handled.
struct dcqcn_upd_result_s {
    int32_t status = 0;
    std::string roce_device;  // "" on the card back end for a LIF without one
    std::string lif_uuid;
    std::string error;  // the card back end's status text; the host's failures are in the card's error
};

struct dcqcn_upd_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;  // 0, -1, or 1 for a mode that names no back end
    std::string error;
    std::string roce_device;  // "" for all of the card's
    std::string lif_uuid;     // of the named RoCE device
    uint32_t profile_id = DCQCN_PROFILE_ID_UNNAMED;
    bool disable = false;
    jvx_dcqcn_profile_upd_req_s params;
    std::vector<dcqcn_upd_result_s> results;
};

void dcqcn_upd_cb(dcqcn_upd_ctxt_s& ctxt);
