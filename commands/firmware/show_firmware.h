// tarvok show firmware: the firmware images each card holds in flash (boot
// image, CPLD, bootloader-1 and sarnoc copies, the main partitions A and B,
// the gold firmware), as a text block per card or, with --detail, one JSON
// document. A card's firmware document comes from the firmware engine, or
// with FWUPDATE_LEGACY in the environment from the maker's host firmware
// tool (kelvast).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"

class ShowFirmwareCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;
    bool detail;
    bool running;

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "Show firmware"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The text view's rows of one card: label and value.
using fw_inventory_rows_t = std::vector<std::pair<const char*, std::string>>;

struct show_firmware_ctxt_s : card_thread_ctxt_s {
    bool running = false;  // the running partitions only (else both)
    bool detail = false;   // the JSON view
    // status: 0, -1, or the host tool's exit code or raw wait status (a signal).
    std::string document;  // the engine's report or the host tool's output
    std::string trace;     // the engine's messages, a line each
    bool has_rows = false;  // the text view has rows (the document held a '{')
    fw_inventory_rows_t rows;
};

// One card's document, checked to be JSON (from its first '{' for the text
// view, whole for the JSON view), and the text view's rows from it. The
// engine's trace goes to "<oper>fwupgrade/fwupgrade-logs-<bdf>-<stamp>.log",
// a file per card and run.
void show_firmware_cb(show_firmware_ctxt_s& ctxt);

// The text view's rows from a document in the host tool's layout (cpld,
// mainfwa/extosa, goldfw, ...), or in the engine's (soc_a, dtb_a, cpld_a,
// soc_gold, ...): partitions A and B from soc_x and dtb_x, the CPLD of the
// bank the card's SUC runs (cpld_bank, 'a' or 'b'; else the first there),
// the gold rows from soc_gold. false with *why when the text is not JSON.
bool fw_inventory_rows(const std::string& json, bool engine, char cpld_bank, fw_inventory_rows_t* rows,
                       std::string* why);

// The fields of one card: its rows and 85 dashes, or its JSON object.
void show_firmware_row(out_fields_s& out, const show_firmware_ctxt_s& c);
