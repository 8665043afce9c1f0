// debug update firmware through the firmware engine, which pauses after
// each image the card verifies before it sets the boot target (the full
// pauses: debug_update_firmware_test): every image on a clock ten times as
// fast, and a card whose lock another program holds.
#include "tests/firmware/debug_fw_fixture.h"
#include "tests/support/lock_holder.h"

namespace {

using namespace fwcmdtest;

class DebugUpdateFirmwareScaled : public DebugUpdateFirmwareCmd {};

// Through the firmware engine: each image name is the card's boot target,
// on the card named alone.
TEST_F(DebugUpdateFirmwareScaled, NextBootImages) {
    const std::string untouched = boot_option(1);
    const struct {
        const char* image;
        const char* target;
    } cases[] = {{"fw-gold", "2"}, {"fw-b", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        auto r = tarvok(words({"-n", c.image, "-c", uuid(0)}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(boot_option(0), c.target);
    }
    EXPECT_EQ(boot_option(1), untouched);

    // The BDF list of the same node names the card too.
    auto r = tarvok(words({"-n", "fw-a", "-b", cards[1].bdf}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(1) + "Successful\n\n");
    EXPECT_EQ(boot_option(1), "0");
    EXPECT_EQ(boot_option(0), "1");
}

// A card whose lock another program holds is not touched and fails with the
// lock's text; the other card goes on.
TEST_F(DebugUpdateFirmwareScaled, LockedCard) {
    const std::string before = boot_option(0);
    testsupport::lock_holder_s holder;
    holder.start(cards[0].bdf, card_lock_file(cards[0].bdf));
    auto r = tarvok(words({"-n", "fw-b"}));
    holder.release();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, report("Unsuccessful", "Successful") + "\n");
    EXPECT_EQ(r.err, lock_text(0));
    EXPECT_EQ(boot_option(0), before);
    EXPECT_EQ(boot_option(1), "1");
    // Released after the run: the next one takes it.
    EXPECT_EQ(tarvok(words({"-n", "fw-b", "-c", uuid(0)})).status, 0);
}

}  // namespace
