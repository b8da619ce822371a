// What every fuzz target of the suite keeps over a whole run: its counts of
// host calls and editor opens, printed at exit as the lines script/fuzz
// reads; the flags it takes besides libFuzzer's; and the host window editors
// open in when it runs with a display.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/hardening/parent_window.h"

namespace fuzzing {

struct Run {
    const char* name = "fuzzer";  // what the printed lines start with
    unsigned long long calls = 0;
    unsigned long long callLimit = 0;  // 0: none
    unsigned long long editorsOpened = 0;
    hardening::ParentWindow* parentWindow = nullptr;  // with -with_display; lives as long as the process
};

inline Run run;

inline void printTotals() {
    std::fprintf(stderr, "%s: calls executed: %llu\n", run.name, run.calls);
    std::fprintf(stderr, "%s: editor opens answered 1: %llu\n", run.name, run.editorsOpened);
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", run.name, what);
    printTotals();
    std::abort();
}

// Takes the run's own flags out of the command line before libFuzzer reads
// the rest: -max_calls=N ends the run after N host calls; -with_display lets
// the editors open in a window on DISPLAY (without it no display is reachable,
// whatever the caller's environment).
inline void start(const char* name, int* argc, char*** argv) {
    run.name = name;
    bool withDisplay = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* argument = (*argv)[i];
        if (std::strncmp(argument, "-max_calls=", 11) == 0) {
            run.callLimit = std::strtoull(argument + 11, nullptr, 10);
        } else if (std::strcmp(argument, "-with_display") == 0) {
            withDisplay = true;
        } else {
            (*argv)[kept++] = (*argv)[i];
        }
    }
    *argc = kept;
    if (withDisplay) {
        run.parentWindow = new hardening::ParentWindow;
        if (!run.parentWindow->ok()) fail("-with_display: no display to open a window on");
    } else {
        unsetenv("DISPLAY");
    }
    std::atexit(printTotals);
}

// At the start of an input, between sessions: ends the run once its calls
// reached the limit. libFuzzer treats an exit() from inside the target as a
// finding, hence _Exit.
inline void stopAtCallLimit() {
    if (run.callLimit == 0 || run.calls < run.callLimit) return;
    std::fprintf(stderr, "%s: call limit reached\n", run.name);
    printTotals();
    std::fflush(stderr);
    std::_Exit(0);
}

// With a display: after the editor is closed (or the plug-in), no window of
// it is left inside the host's.
inline void checkNoEditorWindowLeft(const char* after) {
    if (run.parentWindow != nullptr && run.parentWindow->childWindows() != 0) fail(after);
}

}  // namespace fuzzing
