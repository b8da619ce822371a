// A private Xvfb for a whole test program: started before the first test,
// named in DISPLAY, stopped after the last.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/private_x_server.h"

namespace testing_support {

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        server = host::PrivateXServer::start(error);
        ASSERT_TRUE(server) << error;
        setenv("DISPLAY", server->displayName().c_str(), 1);
    }
    void TearDown() override { server.reset(); }

private:
    std::unique_ptr<host::PrivateXServer> server;
};

// Registers the environment; use once per program, at namespace scope.
inline const ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace testing_support
