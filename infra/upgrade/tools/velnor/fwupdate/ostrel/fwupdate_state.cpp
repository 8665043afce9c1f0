#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/sys_util.h"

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

void fw_oper_record_remove(const std::string& name) { file_remove(g_oper_dir + "/" + g_hyvo_bdf + "/" + name + ".txt"); }

void fw_workdir_clean() {
    // Only the work directory fwupdate_init made, reached component by
    // component without following a link: a wrong text or a planted link
    // must never empty another tree.
    const std::string& bdf = g_hyvo_bdf;
    if (bdf.empty() || bdf == "." || bdf == ".." || bdf.find('/') != std::string::npos ||
        g_fwupgrade_bdf_dir != g_oper_dir + "/fwupgrade/" + bdf + "/") {
        return;
    }
    int oper = open(g_oper_dir.empty() ? "/" : g_oper_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (oper < 0) return;
    int up = openat(oper, "fwupgrade", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(oper);
    if (up < 0) return;
    int work = openat(up, bdf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(up);
    if (work >= 0) dir_empty_fd(work);
}
