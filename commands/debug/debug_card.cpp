/*
 * Registers the card debug flags and carries out RAS error injection. Run's checks clear the
 * request, resolve the sub-block handle, read that sub-block's properties and the card's name maps
 * from the first selected card, and build the method and its argument with
 * ras_inject_request_make. Each failed check prints its message to stderr and returns -1, so no
 * card is sent anything. After that, card_action_run gives every card the same request through
 * tarvok_ras_error_inject_cb and prints one line per card, in order.
 */
#include "commands/debug/debug_card.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "base/text_field.h"
#include "commands/card/ras_catalogue.h"

using Cobalt::detail::Command;

// The branch's own flags are the card-selection ones, registered as a NIC card selection.
void DebugCardCommand::RegisterFlags() { register_card_flags(this, {.nic_card = true}); }

void InjectEventRasCommand::RegisterFlags() {
    Command::AddFlag(this, &handle_text, "handle",
                     {.usage = "Sub-block handle (hex or decimal)", .value_name = "hex-or-decimal"});
    Command::AddFlag(this, &block, "block", {.usage = "RAS block name", .value_name = "block-name"});
    Command::AddFlag(this, &sub_block, "sub-block",
                     {.shorthand = "s", .usage = "RAS sub-block name", .value_name = "sub-block-name"});
    Command::AddFlag(this, &method, "method",
                     {.shorthand = "m",
                      .usage = "Injection method: parity, poison, or interface",
                      .value_name = "parity|poison|interface"});
    Command::AddFlag(this, &address, "address",
                     {.usage = "Address for parity/poison injection (hex or decimal)", .value_name = "hex-or-decimal"});
    Command::AddFlag(this, &error_type, "error-type",
                     {.usage = "Error type name for interface injection", .value_name = "type-name"});
    Command::AddFlag(this, &error_id, "error-id",
                     {.shorthand = "i", .usage = "Error type numeric id for interface injection",
                      .value_name = "numeric-id"});
}

// The worker for one card: status 0 only when the request came back with no error text.
void tarvok_ras_error_inject_cb(ras_inject_ctxt_s& ctxt) {
    ras_inject_error_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_ras_inject_error_msg, ctxt.request, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

namespace {

// " parity poison": the methods 1 to 7 the sub-block supports, each named by
// the card or "unknown".
std::string ras_supported_list(const ras_ipc_sub_block_desc_s& desc, const ras_type_maps_s& maps) {
    std::string list;
    // Bit id of inject_methods marks method id, and bit 0 is never listed. For example, a mask of
    // 0b110 lists methods 1 and 2.
    for (uint32_t id = 1; id < RAS_METHODS_MAX; id++) {
        if (desc.inject_methods & (1u << id)) list += " " + text_safe(ras_type_name(maps.method_names, id));
    }
    return list;
}

void ras_fail(const std::string& text) { fputs(text.c_str(), stderr); }

// The sub-block's error types a request may name: at most the first 16.
uint32_t ras_error_types_count(const ras_ipc_sub_block_desc_s& desc) {
    // Caps the count at RAS_ERROR_TYPES_MAX, so the scans below never read past the error_types
    // array whatever the card reports.
    return desc.num_error_types < RAS_ERROR_TYPES_MAX ? desc.num_error_types : RAS_ERROR_TYPES_MAX;
}

// The argument of an address method: 0 or -1 after the message.
int32_t ras_address_arg(const InjectEventRasCommand& cmd, const ras_method_params_s& p, uint64_t* arg) {
    // A method has an address window when any of min, max or align is not 0. Without one,
    // --address is optional and any parsed value is accepted.
    const bool window = p.min || p.max || p.align;
    if (cmd.address.empty()) {
        // No address and no window: the argument stays 0.
        if (!window) return 0;
        ras_fail("ERROR - " + cmd.method + " injection requires --address\n");
        return -1;
    }
    uint64_t a = 0;
    if (!ras_number_parse(cmd.address, &a)) {
        ras_fail("ERROR - Invalid address: " + cmd.address + "\n");
        return -1;
    }
    if (window) {
        char text[160];
        // The bounds are inclusive. With min 0x1000 and max 0x1fff, 0x1fff passes and 0x2000 is
        // rejected.
        if (a < p.min || a > p.max) {
            snprintf(text, sizeof(text), "ERROR - Address 0x%016" PRIx64 " out of range [0x%016" PRIx64 ", 0x%016" PRIx64 "]\n",
                     a, p.min, p.max);
            ras_fail(text);
            return -1;
        }
        // A remainder, not a mask: the card's alignment need not be a power of two.
        if (p.align && a % p.align != 0) {
            snprintf(text, sizeof(text), "ERROR - Address 0x%016" PRIx64 " is not aligned to 0x%" PRIx64 "\n", a,
                     p.align);
            ras_fail(text);
            return -1;
        }
    }
    *arg = a;
    return 0;
}

// An error-type method's error, once --address is known to be absent.
constexpr Cobalt::FlagRule k_ras_error_kind_rules[] = {
    Cobalt::Exclusive("error-type", "error-id", "ERROR - --error-type and --error-id are mutually exclusive\n"),
};

// The argument of an error-type method: 0 or -1 after the message.
int32_t ras_error_type_arg(const InjectEventRasCommand& cmd, const ras_ipc_sub_block_desc_s& desc,
                           const std::string& method_name, uint64_t* arg) {
    // The address is refused before the error-type flags are looked at.
    if (!cmd.address.empty()) {
        ras_fail("ERROR - --address not applicable for " + cmd.method +
                 " injection (expects --error-type or --error-id)\n");
        return -1;
    }
    if (Cobalt::detail::CheckFlags(&cmd, k_ras_error_kind_rules) != 0) return -1;
    if (cmd.error_type.empty() && cmd.error_id.empty()) {
        ras_fail("ERROR - Specify either --error-type (name) or --error-id (numeric) for " + text_safe(method_name) +
                 " injection\n");
        return -1;
    }
    const uint32_t n = ras_error_types_count(desc);
    std::string supported;
    if (!cmd.error_id.empty()) {
        uint64_t id = 0;
        // Ids past 32 bits are refused as invalid rather than truncated.
        if (!ras_number_parse(cmd.error_id, &id) || id > UINT32_MAX) {
            ras_fail("ERROR - Invalid error id: " + cmd.error_id + "\n");
            return -1;
        }
        // The supported list is built during the same scan, so when nothing matches it names every
        // id the sub-block has.
        for (uint32_t i = 0; i < n; i++) {
            if (desc.error_types[i].id == id) {
                *arg = id;
                return 0;
            }
            supported += " " + std::to_string(desc.error_types[i].id);
        }
        ras_fail("ERROR - Sub-block does not support error id '" + cmd.error_id + "' for '" + cmd.method +
                 "' injection (supported:" + supported + ")\n");
        return -1;
    }
    for (uint32_t i = 0; i < n; i++) {
        // Compared exactly, case included, unlike the method name, which is lowercased first.
        const std::string name = ras_name(desc.error_types[i].name);
        if (name == cmd.error_type) {
            *arg = desc.error_types[i].id;
            return 0;
        }
        supported += " " + text_safe(name);
    }
    ras_fail("ERROR - Sub-block does not support error type '" + cmd.error_type + "' for '" + cmd.method +
             "' injection (supported:" + supported + ")\n");
    return -1;
}

// The method and its argument, checked against the sub-block's properties
// and the card's method names, into the request: 0 or -1 after the message.
int32_t ras_inject_request_make(InjectEventRasCommand& cmd, const ras_ipc_sub_block_desc_s& desc,
                                const ras_type_maps_s& maps) {
    // Cleared first, so a failed check leaves no method or argument from an earlier attempt.
    cmd.request.method = 0;
    cmd.request.arg = 0;
    cmd.request.rsvd2 = 0;
    if (cmd.method.empty()) {
        ras_fail("ERROR - Specify --method (supported:" + ras_supported_list(desc, maps) + ")\n");
        return -1;
    }
    std::string lower = cmd.method;
    // Lowercased so that the method is matched against the card's names regardless of case.
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    std::optional<uint32_t> id;
    std::string valid;
    for (const auto& [n, name] : maps.method_names) {
        // The first map entry with the name gives the id. The valid list names every method except
        // "none".
        if (!id && name == lower) id = n;
        if (name != "none") valid += " " + text_safe(name);
    }
    if (!id) {
        ras_fail("ERROR - Invalid injection method '" + cmd.method + "' (valid:" + valid + ")\n");
        return -1;
    }
    // The properties have entries for methods 0 to 7 only: a method the card
    // numbers beyond them is one no sub-block can be asked for.
    if (*id >= RAS_METHODS_MAX || !(desc.inject_methods & (1u << *id))) {
        ras_fail("ERROR - Sub-block does not support '" + cmd.method + "' injection (supported:" +
                 ras_supported_list(desc, maps) + ")\n");
        return -1;
    }
    cmd.request.method = *id;
    uint64_t arg = 0;
    // The argument kind the sub-block gives this method decides which flags it accepts and what
    // becomes the argument.
    switch (desc.method_arg_kind[*id]) {
        case RAS_ARG_ADDRESS:
            if (!cmd.error_type.empty() || !cmd.error_id.empty()) {
                ras_fail("ERROR - --error-type/--error-id not applicable for " + cmd.method +
                         " injection (expects --address)\n");
                return -1;
            }
            if (ras_address_arg(cmd, desc.method_params[*id], &arg) != 0) return -1;
            break;
        case RAS_ARG_ERROR_TYPE:
            if (ras_error_type_arg(cmd, desc, ras_type_name(maps.method_names, *id), &arg) != 0) return -1;
            break;
        // A method without an argument refuses all three argument flags and sends 0.
        default:
            if (!cmd.address.empty() || !cmd.error_type.empty() || !cmd.error_id.empty()) {
                ras_fail("ERROR - " + cmd.method + " injection does not accept arguments\n");
                return -1;
            }
    }
    cmd.request.arg = arg;
    return 0;
}

}  // namespace

int InjectEventRasCommand::Run(const std::vector<std::string>& args) {
    // Everything is checked on the first card before any card is sent the request.
    auto checks = [&]() -> int32_t {
        if (Cobalt::detail::CheckFlags(this, k_ras_handle_rules) != 0) return -1;
        // Reset before the handle is resolved, so nothing from an earlier use of the command is
        // sent.
        request = {};
        if (ras_handle_resolve(*this, handle_text, block, sub_block, &request.handle) != 0) return -1;
        if (cards.empty()) {
            ras_fail("ERROR - No cards available\n");
            return -1;
        }
        ras_ipc_sub_block_desc_s desc{};
        ras_type_maps_s maps;
        // Reads the properties and then the name maps from the first card. The first non-zero
        // result stops the read and fails the checks.
        const int rc = ras_first_card_read(cards[0], [&](std::string* err) {
            const int got = ras_get_sub_block_props(cards[0], request.handle, &desc, err);
            return got != 0 ? got : ras_fetch_type_maps(cards[0], &maps, err);
        });
        if (rc != 0) return -1;
        return ras_inject_request_make(*this, desc, maps);
    };
    // Each card gets up to 10 seconds. The lines print in card order, and only successful cards
    // get the success line.
    return card_action_run<ras_inject_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_RECORDS},
        .checks = checks,
        .work = {.cb = tarvok_ras_error_inject_cb, .timeout_s = 10, .fill = [&](auto& c) { c.request = request; }},
        .layout = CARD_ACTION_IN_ORDER,
        .line = [](const ras_inject_ctxt_s& c) { return nic_msg_format(c.card, "RAS inject successful\n"); },
    });
}
