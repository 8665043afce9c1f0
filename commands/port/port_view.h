// What the per-port views print alike: a card's ports, each record a worker
// kept with status 0 (a port answered with 11 is never shown), as a list of
// the card's fields: in text blocks under one card head, in JSON the card's
// "port" array.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/output.h"
#include "app/runtime/port_cmd.h"
#include "app/runtime/runtime.h"

// The card's "id", then its ports: in JSON one object of "port" per shown
// port ("port" an empty value when none is shown); in text
// "NIC : <uuid> (<bdf>)\n\n" before the first shown port. item(rec) writes
// the port's fields. true when a port was shown.
template <class Rec, class F>
bool port_list(out_fields_s& out, const port_cmd_ctxt_s& c, const std::vector<Rec>& recs, F&& item) {
    out_field(out, nullptr, "id", c.card.uuid);
    const out_list_s ports = out_list(out, {.key = "port"});
    bool head = false;
    for (const Rec& rec : recs) {
        if (rec.status != 0) continue;
        if (!head) out_textf(out, "NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
        head = true;
        out_item(out, ports, [&] { item(rec); });
    }
    return head;
}

// "Port : <port uuid> (<name>)\n", the head of a port's block in text.
inline void port_head(const out_fields_s& out, const port_cmd_ctxt_s& c, uint32_t ifindex) {
    if (!out_is_text(out)) return;
    printf("Port : %s (%s)\n", port_uuid_text(c, ifindex).c_str(), port_ifindex_to_name(ifindex).c_str());
}

// The port's identity, which the statistics views begin a port with: in
// JSON {"spec": {"id": <port uuid>}}; the head names it in text.
inline void port_conf_id(out_fields_s& out, const port_cmd_ctxt_s& c, uint32_t ifindex) {
    if (out_is_text(out)) return;
    out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", port_uuid_text(c, ifindex)); });
}

// The rule and blank line that end a port's block in text.
inline void port_tail(const out_fields_s& out) {
    if (!out_is_text(out)) return;
    print_separator(85, stdout);
    fputs("\n", stdout);
}
