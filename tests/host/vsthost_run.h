// Runs the built vsthost (VSTHOST_PATH) as a user runs it from a shell.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testing_support {

struct RunResult {
    int exitCode;
    std::string output;  // standard output and standard error together
};

// `arguments` are passed through the shell as they are.
inline RunResult runVsthost(const std::string& arguments) {
    const std::string command = std::string(VSTHOST_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace testing_support
