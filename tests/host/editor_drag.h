// A user's drag on an editor, played by xdotool while the host keeps idling
// the editor as a host's event loop does.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/editor_session.h"

extern char** environ;

namespace testing_support {

// Runs xdotool with `arguments` while the host keeps idling its editor, as a
// host's event loop does; answers xdotool's exit status.
inline int driveWhileIdling(host::EditorSession& editor, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::vector<std::string> words = {"xdotool"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) editor.idleFor(10, 5);
    editor.idleFor(300);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// xdotool's words for a press at (x, fromY) in `window`, six moves to toY and
// the release.
inline std::vector<std::string> dragPath(std::uintptr_t window, int x, int fromY, int toY) {
    const std::string id = std::to_string(window);
    std::vector<std::string> steps = {"mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(fromY),
                                      "mousedown", "1", "sleep", "0.1"};
    const int moves = 6;
    for (int step = 1; step <= moves; ++step) {
        const int y = fromY + (toY - fromY) * step / moves;
        for (const std::string& word : {std::string("mousemove"), std::string("--window"), id, std::to_string(x),
                                        std::to_string(y), std::string("sleep"), std::string("0.08")}) {
            steps.push_back(word);
        }
    }
    for (const char* word : {"sleep", "0.1", "mouseup", "1"}) steps.emplace_back(word);
    return steps;
}

}  // namespace testing_support
