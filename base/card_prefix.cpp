/*
 * Builds the per-card message lines from plain string parts; none of the parts is checked or
 * escaped.
 */
#include "base/card_prefix.h"

std::string nic_msg_format(const std::string& uuid, const std::string& bdf, const std::string& text) {
    return "NIC " + uuid + " (" + bdf + ") : " + text;
}

std::string nic_msg_format(const std::string& id, const std::string& text) { return "NIC (" + id + ") : " + text; }

std::string nic_lif_error_msg(const std::string& uuid, const std::string& bdf, const std::string& lif_uuid,
                              int32_t lif_id, const std::string& text) {
    // The mask keeps the low 16 bits, so 0x10005 prints as 5 and -1 prints as 65535.
    return "NIC/Lif " + uuid + " (" + bdf + ") / " + lif_uuid + " (" + std::to_string(lif_id & 0xffff) +
           ") : ERROR - " + text;
}
