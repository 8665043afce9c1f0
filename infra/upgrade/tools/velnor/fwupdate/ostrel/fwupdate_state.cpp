#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

#include <cerrno>
#include <cstring>

thread_local std::string g_oper_dir;
thread_local std::string g_conf_dir;
thread_local std::string g_asic_name;

thread_local std::string g_hyvo_bdf;
thread_local std::string g_kvd_core_bdf;
thread_local std::string g_fwupgrade_bdf_dir;
thread_local rfc_card_info_s g_card_info;
thread_local uint8_t g_fwupdate_test_env = 0;
thread_local rfc_image_version_info_u g_image_version_info;
thread_local fwupdate_secure_image_info_s g_secure_image_info;

namespace {

// A card BDF names one directory: nothing that could climb or go deeper.
bool bdf_dir_name_ok(const std::string& bdf) {
    return !bdf.empty() && bdf != "." && bdf != ".." && bdf.find('/') == std::string::npos;
}

root_dir_s oper_sub(const std::string& rel, root_dir_make_e make, std::string* why) {
    if (g_oper_dir.empty() || !bdf_dir_name_ok(g_hyvo_bdf)) {
        if (why) *why = "Failed to open directory " + g_oper_dir + "/" + rel + ", err - " + strerror(EINVAL) + "\n";
        errno = EINVAL;
        return {};
    }
    return root_dir_open(g_oper_dir, rel, make, why);
}

}  // namespace

root_dir_s fw_card_dir(root_dir_make_e make, std::string* why) { return oper_sub(g_hyvo_bdf, make, why); }

root_dir_s fw_workdir(root_dir_make_e make, std::string* why) { return oper_sub("fwupgrade/" + g_hyvo_bdf, make, why); }

void fw_oper_record_remove(const std::string& name) {
    if (const root_dir_s card = fw_card_dir()) card.file_remove(name + ".txt");
}

void fw_workdir_clean() {
    // Only the work directory fwupdate_init made, reached component by
    // component without following a link: a wrong text or a planted link
    // must never empty another tree.
    if (g_fwupgrade_bdf_dir != g_oper_dir + "/fwupgrade/" + g_hyvo_bdf + "/") return;
    if (const root_dir_s work = fw_workdir()) work.empty();
}
