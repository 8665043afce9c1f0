// Writing a card's store: a flash partition, a transceiver image, a part of
// the board-configuration store. Once a partition is erased it must be
// written and verified (or, for an erase, erased whole), or the card keeps
// half an image; a termination signal must not cut that short.
//
// The command that writes holds its termination signals
// (app/runtime/card_workers.h, card_signals_hold_s). The first asks it to
// stop: no partition begins after it, the one under way is finished. Any
// later one ends the process, but only once no partition is under way. The
// command's deadline still ends every wait on the card.
//
//   sdk::store_write_scope w;
//   if (!w.begun()) return stopped;   // asked to stop: nothing erased
//   erase; write; verify;
#pragma once

#include <mutex>

namespace sdk {

namespace store_write_detail {

// Process-wide: a command is one process, and the signal stops all of it.
struct state_s {
    std::mutex lock;
    unsigned active = 0;       // partitions being erased or written
    bool interrupted = false;  // asked to stop; never cleared
};

inline state_s& state() {
    static state_s s;
    return s;
}

}  // namespace store_write_detail

// The command is asked to stop: no partition begins from now on.
inline void store_writes_interrupt() {
    auto& s = store_write_detail::state();
    std::lock_guard<std::mutex> g(s.lock);
    s.interrupted = true;
}

// Whether the command was asked to stop: a step that would begin something
// the user no longer wants (the next boot image, another pass) does not.
inline bool store_writes_interrupted() {
    auto& s = store_write_detail::state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.interrupted;
}

// Whether no partition is under way. Once the command was asked to stop,
// none can begin after this said so: the process may end.
inline bool store_writes_idle() {
    auto& s = store_write_detail::state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.active == 0;
}

// One partition from its first erase to its last verification.
class store_write_scope {
  public:
    store_write_scope() {
        auto& s = store_write_detail::state();
        std::lock_guard<std::mutex> g(s.lock);
        begun_ = !s.interrupted;
        if (begun_) s.active++;
    }
    ~store_write_scope() {
        if (!begun_) return;
        auto& s = store_write_detail::state();
        std::lock_guard<std::mutex> g(s.lock);
        s.active--;
    }
    store_write_scope(const store_write_scope&) = delete;
    store_write_scope& operator=(const store_write_scope&) = delete;

    // false: the command was asked to stop before it; nothing may be erased.
    bool begun() const { return begun_; }

  private:
    bool begun_ = false;
};

}  // namespace sdk
