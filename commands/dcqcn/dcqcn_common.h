// What show dcqcn and update dcqcn share: the host driver's parameter files,
// the card's configuration preference that picks where a card's DCQCN
// profiles live, and the resolution of a command's target (RoCE device,
// profile id, cards) before any worker starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_workers.h"
#include "cli/cobalt.h"

// The profile id a command holds while none is named, and what update dcqcn
// goes on with when --disable needs none: the id its card request and its
// "not found" texts then carry. No profile has it (the card counts its
// profiles in 16 bits), and --profile-id counts it as not given.
constexpr uint32_t DCQCN_PROFILE_ID_UNNAMED = 0xffffffff;

// A parameter file of the host driver that a view shows: its file name, its
// label in text and its JSON key.
struct dcqcn_param_s {
    std::string_view file;
    const char* label;
    const char* json_key;
};

// The parameter of a file name; null for a file a view does not show
// (icnp_802p_prio). A constant table: the workers read it unlocked.
const dcqcn_param_s* dcqcn_param_find(std::string_view file);

// The card's configuration preference mode into *mode, over the worker's
// channel to the card (opened here when it is not open yet, closed again
// after a failure): 0, or -1 with the card's whole error text (card prefix
// and line end) in *error.
int card_config_preference_get(const jvx_card_handle_s& handle, card_ipc_channel_s* ch, uint8_t* mode,
                               std::string* error);

// "/sys/class/infiniband/<name>/dcqcn"
std::string dcqcn_dir_of(const std::string& roce_device);

// A RoCE device of a card, as the DCQCN workers see it.
struct dcqcn_device_s {
    std::string lif_uuid;
    std::string roce_device;  // "" when the LIF has none
};

struct rdma_host_device_s;

// Whether the inventory's blank-separated RoCE device names hold name.
bool dcqcn_roce_names_have(const std::string& names, const std::string& name);

// The RoCE devices of inventory records, in order: one per RoCE device name
// of a record, and one with no name for a record that has none.
std::vector<dcqcn_device_s> dcqcn_devices_of(const std::vector<rdma_host_device_s>& records);

// The devices a worker handles on its card: the named RoCE device with its
// LIF, or, with none named, all of the card's from its own RDMA inventory,
// walked over the worker's channel. A listing that fails leaves its status
// and text in *status and *error; what it listed before is still returned.
std::vector<dcqcn_device_s> dcqcn_card_devices_get(const jvx_card_handle_s& handle, card_ipc_channel_s* ch,
                                                   const std::string& roce_device, const std::string& lif_uuid,
                                                   int32_t* status, std::string* error);

// Where a worker's card keeps its DCQCN profiles.
enum class dcqcn_backend_e { host_files, card, failed };

// The back end the card's configuration preference names, with the devices
// the worker handles there (dcqcn_card_devices_get) in *devs. failed when the
// preference cannot be read, names no back end (status 1), or names the card
// for a RoCE device that came with no LIF; its status and text are then in
// *status and *error. A listing that failed leaves its status and text there
// too, with the back end still returned. Both reads go over the worker's
// channel, which stays open for the card back end's messages.
dcqcn_backend_e dcqcn_backend_resolve(const jvx_card_handle_s& handle, card_ipc_channel_s* ch,
                                      const std::string& roce_device, const std::string& lif_uuid,
                                      std::vector<dcqcn_device_s>* devs, int32_t* status, std::string* error);

// What a DCQCN command works on, resolved on the main thread.
struct dcqcn_target_s {
    std::string roce_device;
    uint32_t profile_id = DCQCN_PROFILE_ID_UNNAMED;
    bool profile_named = false;  // by --profile-id or DCQCN_PROFILE_ID
    std::string lif_uuid;        // "" when the cards came from --card or --bdf
    std::string dcqcn_dir;

    std::optional<uint32_t> profile() const {
        return profile_named ? std::optional<uint32_t>(profile_id) : std::nullopt;
    }
};

// The first half of the resolution, before any card is looked at: --roce-device
// against --card/--bdf, the profile id (DCQCN_PROFILE_ID when --profile-id
// was not given, profile_given; with profile_missing_msg, a command that
// needs one fails with it when neither names one), the RoCE device
// (ROCE_DEVICE when not given) and its DCQCN directory. 0, or -1 after the
// reason on stderr.
int32_t dcqcn_target_device_resolve(dcqcn_target_s* t, bool cards_named, bool profile_given,
                                    const char* profile_env_msg, const char* profile_missing_msg);
// The second half, when no card is named: the cards of the host's RDMA
// inventory (only the named RoCE device's, whose LIF becomes the target's)
// into *handles. 0, or -1 after the reason on stderr (no such card among
// them).
int32_t dcqcn_inventory_cards(dcqcn_target_s* t, std::vector<jvx_card_handle_s>* handles);

// The flags both commands name their target with, first among their flags:
// --roce-device and --profile-id into cmd->target.
template <class Cmd>
void dcqcn_target_flags_add(Cmd* cmd) {
    using Cobalt::detail::Command;
    Command::AddFlag(cmd, &cmd->target.roce_device, "roce-device",
                     {.shorthand = "r", .usage = "Specify name of ROCE device", .value_name = "roce-device"});
    Command::AddFlag(cmd, &cmd->target.profile_id, "profile-id",
                     {.shorthand = "i",
                      .usage = "Specify DCQCN profile id",
                      .value_name = "dcqcn-profile-id",
                      .default_value = DCQCN_PROFILE_ID_UNNAMED,
                      .unset = Cobalt::Unset::kDefault});
}

// The selection of both commands: the cards --card and --bdf name, or, with
// none named, those of the host's RDMA inventory (dcqcn_inventory_cards).
template <class Cmd>
card_select_opts_s dcqcn_selection() {
    return {.form = CARD_SELECT_HANDLES, .unnamed = [](card_cmd_s* cmd) {
                auto* self = static_cast<Cmd*>(cmd);
                return dcqcn_inventory_cards(&self->target, &self->handles);
            }};
}

// The runner's work of a DCQCN command: its worker on every card of the
// target, each given the target's RoCE device and LIF as resolved by the
// selection, and what more sets of the command's own (the profile id among
// it); the workers share the selection's look at the bus.
template <class Ctx>
card_work_s<Ctx> dcqcn_work(const dcqcn_target_s& target, void (*cb)(Ctx&),
                             std::type_identity_t<std::function<void(Ctx&)>> more) {
    return {.cb = cb,
            .timeout_s = 10,
            .fill =
                [&target, more = std::move(more)](Ctx& c) {
                    c.roce_device = target.roce_device;
                    c.lif_uuid = target.lif_uuid;
                    more(c);
                },
            .bus_scan_shared = true};
}
