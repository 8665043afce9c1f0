// Shared between the API's LIF and DCQCN files only.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

// The LIF id of the LIF messages for a LIF UUID text. A text that is no UUID
// would name some other LIF (whatever its first digits read as), so it is
// refused: 11 with the per-card "ERROR - Invalid LIF UUID <text>" in *err.
jvx_status_e jvx_lif_id_check(const jvx_card_handle_s& handle, const std::string& lif_uuid, uint16_t* id,
                              std::string* err);
