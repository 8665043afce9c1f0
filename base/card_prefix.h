// Per-card message prefixes: every per-card line names its card.
#pragma once

#include <cstdint>
#include <string>

// "NIC <uuid> (<bdf>) : " + text
std::string nic_msg_format(const std::string& uuid, const std::string& bdf, const std::string& text);
// "NIC (<id>) : " + text
std::string nic_msg_format(const std::string& id, const std::string& text);

// Any card record that names its card by uuid and bdf: the card record of the
// runtime, the API's card handle.
template <class Card>
    requires requires(const Card& c) {
        c.uuid;
        c.bdf;
    }
std::string nic_msg_format(const Card& card, const std::string& text) {
    return nic_msg_format(card.uuid, card.bdf, text);
}

// "NIC/Lif <uuid> (<bdf>) / <lif uuid> (<lif id>) : ERROR - " + text, the
// error text of one LIF's result. Only the id's low 16 bits name the LIF.
std::string nic_lif_error_msg(const std::string& uuid, const std::string& bdf, const std::string& lif_uuid,
                              int32_t lif_id, const std::string& text);

template <class Card>
    requires requires(const Card& c) {
        c.uuid;
        c.bdf;
    }
std::string nic_lif_error_msg(const Card& card, const std::string& lif_uuid, int32_t lif_id, const std::string& text) {
    return nic_lif_error_msg(card.uuid, card.bdf, lif_uuid, lif_id, text);
}
