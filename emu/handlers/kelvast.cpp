// What the maker's host firmware tool answers for a card, read by its
// stand-in (emu/bin/kelvast).
//
//   cardemu ctl set 0 kelvast_exit 2             exit code of every call
//   cardemu ctl set 0 kelvast_signal 9           the signal that ends every call (0: none)
//   cardemu ctl set 0 kelvast_json '{...}'       what -L and -l print
#include <cerrno>
#include <cstdlib>
#include <string>

#include "emu/emu.h"

namespace {

std::string zero(const emu::card_topology&) { return "0"; }
std::string empty_json(const emu::card_topology&) { return "{}"; }

// A decimal number from 0 to max, or the error text.
std::string number_check(const std::string& v, unsigned long max, const char* what) {
    char* end = nullptr;
    errno = 0;
    const unsigned long n = strtoul(v.c_str(), &end, 10);
    return !v.empty() && !*end && !errno && n <= max && v[0] != '-' ? "" : what;
}

std::string set_exit(emu::card_state&, const std::string& v) { return number_check(v, 255, "an exit code from 0 to 255"); }
std::string set_signal(emu::card_state&, const std::string& v) { return number_check(v, 64, "a signal number from 0 to 64"); }
// The stand-in prints it as one line.
std::string set_json(emu::card_state&, const std::string& v) {
    return v.find('\n') == std::string::npos ? "" : "a text of one line";
}

}  // namespace

EMU_STATE_KEY("kelvast_exit", zero, set_exit);
EMU_STATE_KEY("kelvast_signal", zero, set_signal);
EMU_STATE_KEY("kelvast_json", empty_json, set_json);
