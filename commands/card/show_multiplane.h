// tarvok show multiplane: each card's multiplane status word, the status bit
// of each of eight planes and an epoch, as a table or JSON. The model of a
// view: the command class, the worker, the row function, the Run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cli/cobalt.h"

class ShowMultiplaneStatusCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "multiplane", .description = "Show multiplane status"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct multiplane_status_ctxt_s : card_thread_ctxt_s {
    uint16_t bmp = 0;  // bits 0-7 plane status, bits 8-15 epoch
};

// One MULTIPLANE_BMP_GET.
void multiplane_status_get_cb(multiplane_status_ctxt_s& ctxt);
// The fields of one card: table columns and JSON keys.
void multiplane_status_row(out_fields_s& out, const multiplane_status_ctxt_s& c);

// Eight '0'/'1', plane 7 first.
std::string multiplane_plane_status_str(uint16_t bmp);
