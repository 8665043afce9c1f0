#include "base/card_prefix.h"

std::string nic_msg_format(const std::string& uuid, const std::string& bdf, const std::string& text) {
    return "NIC " + uuid + " (" + bdf + ") : " + text;
}

std::string nic_msg_format(const std::string& id, const std::string& text) { return "NIC (" + id + ") : " + text; }
