/*
 * Converts IP protocol numbers, IP address records and MAC addresses to text, and parses IPv4 or
 * IPv6 text into a record. Each converter writes into a per-thread ring of four buffers, one ring
 * per buffer size. The caller never frees the returned pointers, but each is overwritten after
 * four more calls of the same kind on that thread.
 */
#include "app/runtime/ip_addr.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int IP_TEXT_RING = 4;

// Ring of IP_TEXT_RING buffers of one text kind, one ring per thread.
template <size_t N>
char* ip_text_slot() {
    thread_local char ring[IP_TEXT_RING][N];
    thread_local int next;
    char* slot = ring[next];
    // The index wraps from 3 back to 0, so the fifth call reuses the first call's buffer.
    next = (next + 1) % IP_TEXT_RING;
    return slot;
}

}  // namespace

const char* ip_proto_to_str(uint8_t proto) {
    switch (proto) {
        case 1: return "ICMP";
        case 2: return "IGMP";
        case 4: return "IPV4";
        case 6: return "TCP";
        case 17: return "UDP";
        case 41: return "IPV6";
        case 47: return "GRE";
        case 50: return "ESP";
        case 51: return "AH";
        case 58: return "ICMPV6";
        case 88: return "EIGRP";
        case 89: return "OSPF";
        case 103: return "PIM";
        case 112: return "VRRP";
    }
    char* text = ip_text_slot<10>();
    // Numbers without a name print in decimal; 255 needs 4 bytes, well inside 10.
    snprintf(text, 10, "%u", proto);
    return text;
}

const char* ip_addr_to_str(const ip_addr_t& ip) {
    if (ip.af == IP_AF_INET) {
        uint32_t v;
        memcpy(&v, ip.addr, sizeof(v));
        char* text = ip_text_slot<INET_ADDRSTRLEN>();
        // addr holds a host-order number, so the top byte is the first dotted part: 0x0A010002
        // prints 10.1.0.2.
        snprintf(text, INET_ADDRSTRLEN, "%d.%d.%d.%d", (v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
        return text;
    }
    if (ip.af == IP_AF_INET6) {
        char* text = ip_text_slot<INET6_ADDRSTRLEN + 1>();
        if (!inet_ntop(AF_INET6, ip.addr, text, INET6_ADDRSTRLEN + 1)) text[0] = '\0';
        return text;
    }
    return "-";
}

const char* mac_to_str(const uint8_t mac[6]) {
    constexpr size_t k_mac_text = 20;
    char* text = ip_text_slot<k_mac_text>();
    snprintf(text, k_mac_text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

int ip_addr_parse(const std::string& text, ip_addr_t* ip) {
    memset(ip, 0, sizeof(*ip));
    // With an embedded NUL, c_str() would parse only the part before it.
    if (text.find('\0') != std::string::npos) return -1;
    struct in_addr v4;
    if (inet_aton(text.c_str(), &v4)) {
        uint32_t v = ntohl(v4.s_addr);
        ip->af = IP_AF_INET;
        memcpy(ip->addr, &v, sizeof(v));
        return 0;
    }
    if (inet_pton(AF_INET6, text.c_str(), ip->addr) == 1) {
        ip->af = IP_AF_INET6;
        return 0;
    }
    memset(ip, 0, sizeof(*ip));
    return -1;
}
