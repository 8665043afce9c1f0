// Shared between the API's own files only.
#pragma once

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "nic_ipc/nic_ipc_pci.h"

// jvx_card_handle_validate that also hands out the card's identity record
// when it had to read it (*info_read), so that a caller needing the record
// does not run the serial-number lookup a second time.
jvx_status_e jvx_card_handle_validate_info(jvx_card_handle_s* handle, nic_ipc_card_info_s* info, bool* info_read);
