// What a card's core-driver function answers through devlink: the
// components it lists and the outcome of its info and flash calls, read by
// the devlink stand-in (emu/bin/devlink).
//
//   cardemu ctl set 0 devlink_components fw.cpld       listed components, comma-separated
//   cardemu ctl set 0 devlink_progress 10,42,99        percentages the flash prints
//   cardemu ctl set 0 devlink_flash_exit 1             exit code of dev flash
//   cardemu ctl set 0 devlink_info_exit 2              exit code of dev info
#include <cerrno>
#include <cstdlib>
#include <string>

#include "emu/emu.h"

namespace {

std::string components(const emu::card_topology&) { return "fw.a35_boot0,fw.cpld"; }
std::string progress(const emu::card_topology&) { return "42"; }
std::string zero(const emu::card_topology&) { return "0"; }

// The stand-in prints the names as they are: no blank, quote or backslash.
std::string set_list(emu::card_state&, const std::string& v) {
    return v.find_first_of(" \t\"\\") == std::string::npos ? "" : "a comma-separated list without blanks or quotes";
}

std::string set_exit(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = strtoul(v.c_str(), &end, 10);
    return !v.empty() && !*end && !errno && n <= 255 && v[0] != '-' ? "" : "an exit code from 0 to 255";
}

}  // namespace

EMU_STATE_KEY("devlink_components", components, set_list);
EMU_STATE_KEY("devlink_progress", progress, set_list);
EMU_STATE_KEY("devlink_flash_exit", zero, set_exit);
EMU_STATE_KEY("devlink_info_exit", zero, set_exit);
