// IP protocol names, IP address records and MAC addresses with their text
// forms, as tables of flows, queue pairs and LIF filters print them.
#pragma once

#include <cstdint>
#include <string>

enum ip_af_e : uint8_t {
    IP_AF_NONE = 0,
    IP_AF_INET = 1,
    IP_AF_INET6 = 2,
};

// IPv4: addr[0..3] hold the address as a host-order 32-bit number (first
// dotted part most significant); IPv6: the 16 bytes in network order.
typedef struct ip_addr_s {
    uint8_t af;  // ip_af_e
    uint8_t addr[16];
} ip_addr_t;
static_assert(sizeof(ip_addr_t) == 17);

// The returned texts live in per-thread rings of four: a text stays valid
// until the same thread has asked for four more of the same kind.
const char* ip_proto_to_str(uint8_t proto);
const char* ip_addr_to_str(const ip_addr_t& ip);
// "aa:bb:cc:dd:ee:ff", bytes in the order given.
const char* mac_to_str(const uint8_t mac[6]);

// IPv4 by inet_aton rules (so "10.1.2" is 10.1.0.2), else IPv6. 0, or -1 with
// the record left zeroed.
int ip_addr_parse(const std::string& text, ip_addr_t* ip);
