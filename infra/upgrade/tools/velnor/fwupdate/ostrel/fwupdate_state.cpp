#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

#include <cerrno>
#include <cstring>

namespace {

// A card BDF names one directory: nothing that could climb or go deeper.
bool bdf_dir_name_ok(const std::string& bdf) {
    return !bdf.empty() && bdf != "." && bdf != ".." && bdf.find('/') == std::string::npos;
}

root_dir_s oper_sub(const fw_session_s& ses, const std::string& rel, root_dir_make_e make, std::string* why) {
    if (ses.oper_dir.empty() || !bdf_dir_name_ok(ses.bdf)) {
        if (why) *why = "Failed to open directory " + ses.oper_dir + "/" + rel + ", err - " + strerror(EINVAL) + "\n";
        errno = EINVAL;
        return {};
    }
    return root_dir_open(ses.oper_dir, rel, make, why);
}

}  // namespace

root_dir_s fw_card_dir(const fw_session_s& ses, root_dir_make_e make, std::string* why) {
    return oper_sub(ses, ses.bdf, make, why);
}

root_dir_s fw_workdir(const fw_session_s& ses, root_dir_make_e make, std::string* why) {
    return oper_sub(ses, "fwupgrade/" + ses.bdf, make, why);
}

void fw_oper_record_remove(const fw_session_s& ses, const std::string& name) {
    if (const root_dir_s card = fw_card_dir(ses)) card.file_remove(name + ".txt");
}

void fw_workdir_clean(const fw_session_s& ses) {
    // Only the work directory fwupdate_init made, reached component by
    // component without following a link: a wrong text or a planted link
    // must never empty another tree.
    if (ses.workdir != ses.oper_dir + "/fwupgrade/" + ses.bdf + "/") return;
    if (const root_dir_s work = fw_workdir(ses)) work.empty();
}
