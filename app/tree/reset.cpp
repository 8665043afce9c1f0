// The nodes under "reset".
#include "app/tree/tree.h"
#include "app/tree/verbs.h"
#include "commands/card/reset_card.h"
#include "commands/qos/reset_qos.h"

namespace {

// ResetCardInternalPSSCommand sits two levels below ResetCardCommand and is built only when
// routing reaches ResetCardInternalCommand.
constexpr tree_row_s k_rows[] = {
    tree_row<ResetCommand, ResetCardCommand>(),
    tree_row<ResetCardCommand, ResetCardDefaultConfigCommand>(),
    tree_row<ResetCardCommand, ResetCardInternalCommand>(),
    tree_row<ResetCardInternalCommand, ResetCardInternalPSSCommand>(),
    tree_row<ResetCommand, ResetQosCommand>(),
};

}  // namespace

// Static array, so the span never dangles.
std::span<const tree_row_s> tree_reset_rows() { return k_rows; }
