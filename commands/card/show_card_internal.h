// tarvok show card internal: the cards' internal views: a device tree blob
// of the card decoded by fdtdump (dtb), the CPLD's register bytes (register
// --cpld), and the RAS views. The branch is hidden; its views take --card and
// --bdf from show card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ShowCardInternalDTBCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool device;
    bool catalog;
    bool datapath_memory;
    bool p4_table;
    std::string time_text;  // ctime of the run, shared by its file names

    static constexpr Cobalt::CommandInfo info{.use = "dtb",
                                              .description = "Show internal Device Tree Blob (DTB) information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardInternalRegisterCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool cpld;

    static constexpr Cobalt::CommandInfo info{.use = "register", .description = "Show card internal register"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardInternalRasCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{
        .use = "ras", .description = "Show RAS (Reliability, Availability, Serviceability) information"};

    // The RAS views (block, statistics) hang here.
    std::shared_ptr<Cobalt::detail::Command> CreateAnchorChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

// One card's CPLD register bytes, from offset 0 on.
struct card_cpld_register_get_ctxt_s : card_thread_ctxt_s {
    std::vector<uint8_t> registers;
};

void show_card_cpld_register_get_cb(card_cpld_register_get_ctxt_s& ctxt);

// One card's device tree blob (DTB_KIND_*, or the host's datapath-memory file).
struct card_dtb_get_ctxt_s : card_thread_ctxt_s {
    std::vector<uint8_t> blob;
};

// Largest DTB taken from a card: a size beyond it is refused before anything
// is allocated for it.
constexpr uint32_t CARD_DTB_MAX_SIZE = 16u << 20;

void card_dtb_get(card_dtb_get_ctxt_s& ctxt, uint32_t type);
void show_card_datapath_mem_dtb_cb(card_dtb_get_ctxt_s& ctxt);

class ShowCardInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Show NIC/card internal information"};

    bool Hidden() { return true; }
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};
