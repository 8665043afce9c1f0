// The collector's one queue of tasks and the working directory they write to.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "collector/task.h"

namespace sdk::rvk {

class task_mgr {
  public:
    static void init();
    static std::shared_ptr<task_mgr> instance();

    void setup_working_dir(const std::string& dir);
    std::string get_working_dir() const;

    // The add operations take no lock: they run only while no worker does.
    void add_task(const std::string& cmd, const std::string& name, uint16_t timeout, bool ignore_failure,
                  const std::string& condition);
    void add_core_task(const std::string& cmd, const std::string& name, uint16_t timeout, bool ignore_failure,
                       const std::string& condition);
    void add_log_task(const std::string& cmd, const std::string& name, uint16_t timeout, bool ignore_failure,
                      const std::string& condition);

    // Hands out the next task into t; false when none is left (t keeps what
    // it held). The task t held before is released under the lock, so its
    // summary line is printed by the thread that takes the next one.
    bool get_task(std::shared_ptr<task>& t);

    ~task_mgr();

  private:
    bool empty_() const;
    std::shared_ptr<task>& front_();
    void pop_();

    static std::shared_ptr<task_mgr> instance_;

    std::mutex mtx;
    std::string working_dir;
    std::list<std::shared_ptr<task>> tasks;      // core tasks at the front, then the command files' tasks
    std::list<std::shared_ptr<task>> log_tasks;  // served once tasks is empty
};

}  // namespace sdk::rvk
