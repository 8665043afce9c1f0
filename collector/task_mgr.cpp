/*
 * Keeps the process-wide task queue in two lists: tasks, where core tasks are pushed to the front
 * and the others to the back, and log tasks, which are handed out only once the first list is
 * empty. init must run before instance is used; the add calls fill the lists while no worker runs,
 * and get_task takes the mutex so several threads can drain the queue.
 */
#include "collector/task_mgr.h"

namespace sdk::rvk {

std::shared_ptr<task_mgr> task_mgr::instance_;

void task_mgr::init() { instance_ = std::make_shared<task_mgr>(); }

std::shared_ptr<task_mgr> task_mgr::instance() { return instance_; }

void task_mgr::setup_working_dir(const std::string& dir) { working_dir = dir; }

std::string task_mgr::get_working_dir() const { return working_dir; }

void task_mgr::add_task(const std::string& cmd, const std::string& name, uint16_t timeout, bool ignore_failure,
                        const std::string& condition) {
    tasks.push_back(task::create(cmd, name, timeout, ignore_failure, condition));
}

void task_mgr::add_core_task(const std::string& cmd, const std::string& name, uint16_t timeout,
                             bool ignore_failure, const std::string& condition) {
    // Pushing to the front reverses the order of adding: add_core_task(ls_a) then
    // add_core_task(cp_a) queues cp_a ahead of ls_a.
    tasks.push_front(task::create(cmd, name, timeout, ignore_failure, condition));
}

void task_mgr::add_log_task(const std::string& cmd, const std::string& name, uint16_t timeout,
                            bool ignore_failure, const std::string& condition) {
    log_tasks.push_back(task::create(cmd, name, timeout, ignore_failure, condition));
}

bool task_mgr::get_task(std::shared_ptr<task>& t) {
    std::lock_guard<std::mutex> lock(mtx);
    if (empty_()) {
        return false;
    }
    // Copying the pointer before pop_ drops the list's reference keeps the task alive in t.
    t = front_();
    pop_();
    return true;
}

task_mgr::~task_mgr() {
    log_tasks.clear();
    tasks.clear();
}

bool task_mgr::empty_() const { return tasks.empty() && log_tasks.empty(); }

// Must pick the same list that pop_ then pops; both are called only after empty_ returned false,
// so front() is never taken on an empty list.
std::shared_ptr<task>& task_mgr::front_() { return tasks.empty() ? log_tasks.front() : tasks.front(); }

void task_mgr::pop_() {
    if (!tasks.empty()) {
        tasks.pop_front();
    } else {
        log_tasks.pop_front();
    }
}

}  // namespace sdk::rvk
