// An update's progress, as its caller shows it: a percentage byte and a stage
// text ("Erase [soc-uboot]", "Install [...]", "Verify [...]", "Done"). Both
// belong to the caller; the card's worker writes them while the command's
// display thread reads them, so the byte is atomic and the text is swapped
// in whole under a lock: a reader never sees half of one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

using fw_progress_t = std::atomic<uint8_t>;  // percent; additions wrap modulo 256

class fw_stage_s {
  public:
    void set(std::string text) {
        std::lock_guard<std::mutex> lock(mu_);
        text_.swap(text);
    }
    std::string get() const {
        std::lock_guard<std::mutex> lock(mu_);
        return text_;
    }

  private:
    mutable std::mutex mu_;
    std::string text_;
};

// Called by a transceiver write with the stage text and percent done; its
// result is not looked at.
typedef int (*fwupdate_progress_cb_t)(void* ctxt, const std::string& stage, uint8_t progress);
