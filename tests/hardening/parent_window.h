// A host's window for an editor to open inside: a top-level X window on its
// own display connection, as a Linux host hands to effEditOpen.
#pragma once

#include <cstdint>

namespace hardening {

class ParentWindow {
public:
    ParentWindow();  // on the display named by DISPLAY; ok() tells
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    bool ok() const { return window != 0; }
    // The window id in the form effEditOpen takes.
    void* handle() const;
    // Windows the editor has left inside this one.
    int childWindows() const;

private:
    void* display = nullptr;
    unsigned long window = 0;
};

}  // namespace hardening
