// The card emulator's control channel, as tests use it inside the sandbox.
#pragma once

#include <cstdio>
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

// The control line that injects a fault (what: "errno 5", "size 387 times=1",
// ...) into one message of the catalogue (cardmsg/*_msg.h), on one card or on
// every card (card -1):
//
//   emu::ctl(emu::fault(0, k_device_info_get_msg, "errno 5"));
template <class Msg>
std::string fault(int card, const Msg& msg, const std::string& what) {
    char opcode[16];
    snprintf(opcode, sizeof(opcode), "0x%x", static_cast<unsigned>(msg.opcode));
    return "fault add " + (card < 0 ? std::string("*") : std::to_string(card)) + " " + std::to_string(msg.endpoint) +
           " " + opcode + " " + what;
}

}  // namespace emu
