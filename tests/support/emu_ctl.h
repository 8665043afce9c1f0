// The card emulator's control channel, as tests use it inside the sandbox.
#pragma once

#include <string>
#include <vector>

namespace emu {

// Sends one control request; returns the emulator's answer. A refused
// request fails the current test (use ctl_try to expect a refusal).
std::string ctl(const std::vector<std::string>& args);
// The same with the words of one line split at blanks.
std::string ctl(const std::string& line);
bool ctl_try(const std::vector<std::string>& args, std::string* answer);

// BDFs and serial number of one emulated card, as `cardemu ctl cards` lists it.
struct card_info {
    int index = 0;
    std::string bdf, host, rsc, grell, core, eth, aux, serial;
    std::string rdma;  // the Ethernet function's RDMA auxiliary devices, "a,b"
};
std::vector<card_info> cards();

// Back to the emulator's start state: card state, faults, logs and the tree.
void reset();

}  // namespace emu
