/*
 * Builds per-card message lines by putting a card prefix in front of the text, which is left
 * unchanged. The prefix comes from a card record, a JVX card handle or a bare id string.
 */
#include "app/card_msg.h"

std::string nic_msg_format(const card_s& card, const std::string& text) {
    return "NIC " + card.uuid + " (" + card.bdf + ") : " + text;
}

std::string nic_msg_format(const jvx_card_handle_s& handle, const std::string& text) {
    return "NIC " + handle.uuid + " (" + handle.bdf + ") : " + text;
}

std::string nic_msg_format(const std::string& id, const std::string& text) { return "NIC (" + id + ") : " + text; }
