// What the serdes tests share: the port view fixture (two cards of known FRU
// MAC addresses, their port UUIDs), a card record for a worker's context,
// and what a printer or a JSON builder makes of a context.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "nic_ipc/card_channel.h"
#include "tests/port/port_views_util.h"

namespace serdestest {

using porttest::cfmt;
using porttest::dashes;

class SerdesViews : public porttest::PortViews {
  protected:
    void TearDown() override { g_ignore_ipc_err = false; }

    // The context of a worker on card i, every port of it unless named.
    template <class Ctx>
    Ctx ctxt(int i, std::vector<uint32_t> ifindexes = {}) const {
        Ctx c;
        c.card.uuid = uuid(i);
        c.card.bdf = cards[i].bdf;
        c.card.grell_bdf = cards[i].grell;
        c.card.core_bdf = cards[i].core;
        c.ifindexes = std::move(ifindexes);
        return c;
    }
    void serdes(int card, const std::string& fields) { set(card, "serdes", fields); }
    // "NIC  : <uuid> (<bdf>)\n\n", the head of the views with two blanks.
    std::string nic2(int card) const { return "NIC  : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
    // "Port : <uuid> (eth1/n)\n" of port n of card 0 or 1.
    static std::string port_line(int card, int n) {
        return "Port : " + port_uuid(card, n) + cfmt(" (eth1/%d)\n", n);
    }
    static uint32_t ifindex(int n) { return 0x11000000u | static_cast<uint32_t>(n) << 16; }
};

// What fn prints on stdout.
template <class F>
std::string stdout_of(F&& fn) {
    fflush(stdout);
    const int saved = dup(1);
    FILE* tmp = tmpfile();
    dup2(fileno(tmp), 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text(1 << 20, '\0');
    rewind(tmp);
    text.resize(fread(text.data(), 1, text.size(), tmp));
    fclose(tmp);
    return text;
}

// The members of the one card object that row writes, as the document
// prints them (indented 12), without the frame around them.
template <class Ctx, class Row>
std::string card_json(Row&& row, const Ctx& ctxt) {
    json_doc_s doc;
    out_fields_s out;
    out.json = json_nic_add(&doc);
    row(out, ctxt);
    const std::string text = json_doc_text(doc);
    const std::string head = "{\n    \"nic\": [\n        {\n", tail = "        }\n    ]\n}\n";
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size()) return text;
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

}  // namespace serdestest
