// One collection: from the parsed command line to the finished bundle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdk::rvk {

// The command-line settings.
struct trovek_conf_t_ {
    std::vector<std::string> cmd_files;
    std::string dest_dir;
    std::string log_dir;  // empty: the "log" subdirectory of dest_dir
    std::string out_file;
    bool skip_core = false;
    bool verbose = false;
    bool retain_old = false;
};

// One core or log location of a command file.
struct rvk_config_s_ {
    std::string path;
    std::string name;
    uint16_t timeout = 0;
    bool ignore_failure = false;
    std::string condition;
};

constexpr uint16_t k_default_timeout = 20;
constexpr uint8_t k_default_max_threads = 4;

class trovek {
  public:
    // Ends the process when the working directory cannot be made or a
    // command file is faulty.
    static trovek* factory(const trovek_conf_t_& settings);
    static void destroy(trovek* t);

    // 0, 11 when a task failed, or the error number of a thread that could
    // not be created or joined.
    int collect_trovek();

  private:
    trovek() = default;

    void setup_working_dir_();
    void process_config_();
    void parse_config_file_(const std::string& path);
    void setup_();
    void add_log_collection_tasks_();
    int run_tasks_();
    static void* thread_cb(void*);
    void copy_rvk_log_();
    void bundle_trovek_();
    void teardown_();
    std::string current_working_dir_() const;
    std::string final_rvk_tarball_file_() const;
    std::string log_dir_() const;

    std::vector<std::string> cmd_files;
    std::string dest_dir;
    std::string log_dir;
    std::string out_file;
    std::string working_dir_name;
    bool skip_core = false;
    bool verbose = false;
    bool settings_seen = false;
    std::vector<rvk_config_s_> cores;
    std::vector<rvk_config_s_> logs;
    uint16_t default_timeout = k_default_timeout;
    uint8_t max_threads = k_default_max_threads;
};

// Replaces every ${NAME} in s by the environment's value, again from the
// start after each replacement; -1 (after a message) when a variable is not
// set or the replacements do not come to an end.
int rvk_env_substitute(std::string& s);

// The archiving task's command line for one location: run from "/", so that
// the archive's members are the location's path relative to it.
std::string rvk_tar_cmd_build(const std::string& stem, const std::string& path, const std::string& working_dir,
                              bool compress);

// The listing task's command line for one location.
std::string rvk_ls_cmd_build(const std::string& path);

}  // namespace sdk::rvk
