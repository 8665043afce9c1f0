// Per-card message prefixes: every per-card line names its card.
#pragma once

#include <string>

#include "api/jvx_card_handle.h"
#include "app/card.h"

// "NIC <uuid> (<bdf>) : " + text
std::string nic_msg_format(const card_s& card, const std::string& text);
std::string nic_msg_format(const jvx_card_handle_s& handle, const std::string& text);
// "NIC (<id>) : " + text
std::string nic_msg_format(const std::string& id, const std::string& text);
