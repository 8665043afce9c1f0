#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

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
