// What the per-port views print alike: a card's ports, each record a worker
// kept with status 0 (a port answered with 11 is never shown), as text blocks
// under one card head, or as the card's JSON object.
#pragma once

#include <cstdio>
#include <vector>

#include "app/output.h"
#include "app/port_cmd.h"

// "NIC : <uuid> (<bdf>)\n\n" before the card's first shown port; per port
// "Port : <port uuid> (<name>)\n" and block(rec). true when a port was shown.
template <class Rec, class F>
bool port_text_blocks(const port_cmd_ctxt_s& c, const std::vector<Rec>& recs, F&& block) {
    bool head = false;
    for (const Rec& rec : recs) {
        if (rec.status != 0) continue;
        if (!head) {
            head = true;
            printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
        }
        printf("Port : %s (%s)\n", port_uuid_text(c, rec.ifindex).c_str(), port_ifindex_to_name(rec.ifindex).c_str());
        block(rec);
    }
    return head;
}

// The card's object: "id", then "port", one object per shown port filled by
// fields(port, rec); "port" is an empty value when no port is shown.
template <class Rec, class F>
void port_json_card(json_obj_s* card, const port_cmd_ctxt_s& c, const std::vector<Rec>& recs, F&& fields) {
    json_put(card, "id", c.card.uuid);
    bool any = false;
    for (const Rec& rec : recs) {
        if (rec.status != 0) continue;
        any = true;
        fields(json_push_obj(card, "port"), rec);
    }
    if (!any) json_put_obj(card, "port");
}

// The port's identity object, {"id": <port uuid>}, which the statistics views begin a port with.
inline void port_json_spec_id(json_obj_s* port, const port_cmd_ctxt_s& c, uint32_t ifindex) {
    json_put(json_put_obj(port, "spec"), "id", port_uuid_text(c, ifindex));
}
