// Probe verbs of the package installers and the boot option. The installers
// read the manifests "pkg-stage" staged and, in a real run, the images
// unpacked into the work directory; OPTIONS are "dry", "mem=TEXT",
// "board=TEXT" (default: the card's board id), "devcfg=TEXT" (the profile's
// device configuration). A dry run prints the partitions it recorded:
// "image <partition>".
#include <cstdlib>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_boot_option.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_image.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_list.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_seq.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_update_flow.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "tests/fwupdate/fw_probe.h"

namespace {

struct install_opts_s {
    bool dry = false;
    std::string mem;
    std::string board;
    std::string devcfg;
};

install_opts_s opts_of(const fw_probe_s& p, const fw_probe_args_t& args, size_t from) {
    install_opts_s o;
    o.board = p.ses.card_info.board_id;
    for (size_t i = from; i < args.size(); i++) {
        if (args[i] == "dry") o.dry = true;
        else if (args[i].rfind("mem=", 0) == 0) o.mem = args[i].substr(4);
        else if (args[i].rfind("board=", 0) == 0) o.board = args[i].substr(6);
        else if (args[i].rfind("devcfg=", 0) == 0) o.devcfg = args[i].substr(7);
    }
    return o;
}

const std::atomic<bool> k_no_timeout{false};

// Runs an installer: dry, on a fresh plan whose partitions it prints; else
// installing what it plans as it plans it.
template <class Fn>
sdk::sdk_ret_t recorded(fw_probe_s& p, const install_opts_s& o, Fn fn) {
    if (!o.dry) return fw_plan_install(p.ses, fn, {}, k_no_timeout, p.progress, p.stage);
    fw_plan_s plan;
    const sdk::sdk_ret_t rc = fn(plan);
    for (const auto& i : fw_plan_partitions(plan)) p.print("image " + i);
    return rc;
}

// inst-image OBJ NAME PACKAGE [OPTIONS]
sdk::sdk_ret_t verb_image(fw_probe_s& p, const fw_probe_args_t& args) {
    const install_opts_s o = opts_of(p, args, 3);
    return recorded(p, o, [&](fw_plan_s& plan) {
        return install_firmware_image(p.ses, args[0], args[1], args[2], plan, o.mem, o.board);
    });
}

// inst-oprom PACKAGE [OPTIONS]
sdk::sdk_ret_t verb_oprom(fw_probe_s& p, const fw_probe_args_t& args) {
    const install_opts_s o = opts_of(p, args, 1);
    return recorded(p, o, [&](fw_plan_s& plan) {
        return install_oprom(p.ses, fwname_to_partition.at("oprom"), o.board, args[0], plan);
    });
}

// inst-cpld PACKAGE [OPTIONS]
sdk::sdk_ret_t verb_cpld(fw_probe_s& p, const fw_probe_args_t& args) {
    const install_opts_s o = opts_of(p, args, 1);
    return recorded(p, o, [&](fw_plan_s& plan) { return install_cpld_bitfile(p.ses, args[0], o.board, plan); });
}

// inst-package PACKAGE [OPTIONS] [NAME...]: the sequencer over the names
// given, else over the install list that "all" becomes.
sdk::sdk_ret_t verb_package(fw_probe_s& p, const fw_probe_args_t& args) {
    const install_opts_s o = opts_of(p, args, 1);
    std::vector<std::string> list;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i].find('=') == std::string::npos && args[i] != "dry") list.push_back(args[i]);
    }
    if (list.empty()) {
        list = {"all"};
        const sdk::sdk_ret_t rc = check_install_list(p.ses, list);
        if (rc != sdk::SDK_RET_OK) return rc;
    }
    return recorded(p, o, [&](fw_plan_s& plan) {
        return install_package_firmware(p.ses, args[0], list, o.board, o.devcfg, plan, o.mem);
    });
}

// tpl-needed: the U-Boot TPL decision against the card's running version.
sdk::sdk_ret_t verb_tpl_needed(fw_probe_s& p, const fw_probe_args_t&) {
    bool needed = false;
    const sdk::sdk_ret_t rc = uboot_tpl_install_needed(p.ses, needed);
    p.print(needed ? "needed yes" : "needed no");
    return rc;
}

sdk::sdk_ret_t verb_boot_option(fw_probe_s& p, const fw_probe_args_t& args) { return boot_option_set(p.ses, args[0]); }
sdk::sdk_ret_t verb_next_boot(fw_probe_s& p, const fw_probe_args_t& args) {
    return next_boot_image_set(p.ses, args[0]);
}

// startup-validate FWNAME TYPE
sdk::sdk_ret_t verb_startup_validate(fw_probe_s& p, const fw_probe_args_t& args) {
    return startup_image_validate(p.ses, args[0], static_cast<uint32_t>(strtoul(args[1].c_str(), nullptr, 0)));
}

}  // namespace

FW_PROBE_VERB("inst-image", "OBJ NAME PACKAGE [dry] [mem=TEXT] [board=TEXT]", 3, verb_image);
FW_PROBE_VERB("inst-oprom", "PACKAGE [dry] [board=TEXT]", 1, verb_oprom);
FW_PROBE_VERB("inst-cpld", "PACKAGE [dry] [board=TEXT]", 1, verb_cpld);
FW_PROBE_VERB("inst-package", "PACKAGE [dry] [mem=TEXT] [board=TEXT] [devcfg=TEXT] [NAME...]", 1, verb_package);
FW_PROBE_VERB("tpl-needed", "", 0, verb_tpl_needed);
FW_PROBE_VERB("boot-option", "IMAGE", 1, verb_boot_option);
FW_PROBE_VERB("next-boot", "IMAGE", 1, verb_next_boot);
FW_PROBE_VERB("startup-validate", "FWNAME TYPE", 2, verb_startup_validate);
