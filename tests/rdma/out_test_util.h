// Shared by the RDMA view tests: what a row or field function of the emitter
// writes, as text on stdout or as a JSON object read back.
#pragma once

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <string>

#include "app/runtime/output.h"

namespace rdmatest {

// What fn prints on stdout.
template <class F>
std::string stdout_of(F&& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// The text fields(out) writes.
template <class F>
std::string fields_text(F&& fields) {
    return stdout_of([&] {
        out_fields_s out;
        fields(out);
    });
}

// The object fields(out) fills, as a card's object of a document.
template <class F>
boost::property_tree::ptree fields_json(F&& fields) {
    json_doc_s doc;
    out_fields_s out{.json = json_nic_add(&doc)};
    fields(out);
    boost::property_tree::ptree root;
    std::istringstream in(json_doc_text(doc));
    boost::property_tree::read_json(in, root);
    return root.get_child("nic").begin()->second;
}

}  // namespace rdmatest
