// A private Xvfb for a whole test program: started before the first test,
// named in DISPLAY, stopped after the last. Editors on it draw at 100 %
// unless a test gives them a scale.
#pragma once

#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <dirent.h>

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
        // The private screen has no scale of its own; nor may the desktop's
        // setting of the person running the tests give it one.
        unsetenv("GDK_SCALE");
    }
    void TearDown() override { server.reset(); }

private:
    std::unique_ptr<host::PrivateXServer> server;
};

// Registers the environment; use once per program, at namespace scope.
inline const ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Counts the X errors that reach the host's own handler (installed with
// XSetErrorHandler(countHostError)): a well-behaved window causes none.
inline int hostErrors = 0;
inline int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// How many descriptors the process has open, to show that windows opened and
// closed leave none behind.
inline int openDescriptors() {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    while (directory != nullptr && readdir(directory) != nullptr) ++count;
    if (directory != nullptr) closedir(directory);
    return count;
}

}  // namespace testing_support
