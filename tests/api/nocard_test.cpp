// A host without any card of the maker.
#include <gtest/gtest.h>

#include "api/jvx_card.h"

namespace {

// With no cards, inventory succeeds with no handles and no error. A well-formed UUID gives
// JVX_STATUS_NOT_FOUND, and a well-formed BDF with no device gives JVX_STATUS_INVALID_INPUT.
TEST(NoCard, InventoryIsEmptyAndLookupsFindNothing) {
    jvx_card_inventory_get_req_s req;
    jvx_card_inventory_get_rsp_s rsp;
    EXPECT_EQ(jvx_card_inventory_get(&req, &rsp), JVX_STATUS_OK);
    EXPECT_TRUE(rsp.handles.empty());
    EXPECT_EQ(rsp.error, "");

    jvx_pcie_bdf_get_req_s breq{"42424b56-5832-3434-3530-303030303030"};
    jvx_pcie_bdf_get_rsp_s brsp;
    EXPECT_EQ(jvx_pcie_bdf_get(&breq, &brsp), JVX_STATUS_NOT_FOUND);

    std::string controller;
    EXPECT_EQ(jvx_card_controller_bdf_get("0000:08:00.0", controller), JVX_STATUS_INVALID_INPUT);
}

}  // namespace
