// The Win32 binding of toolkit::PeriodicTimer: a window timer whose event
// number is the timer object itself, so its procedure finds the callback
// without a table.
#include <windows.h>

#include "toolkit/periodic_timer.h"

namespace toolkit {
namespace {

class Win32Timer final : public PeriodicTimer {
public:
    Win32Timer(HWND target, void (*callback)(void*), void* data) : window(target), tick(callback), context(data) {}
    ~Win32Timer() override { KillTimer(window, eventId()); }

    bool start(unsigned milliseconds) { return SetTimer(window, eventId(), milliseconds, &Win32Timer::fire) != 0; }

private:
    UINT_PTR eventId() const { return reinterpret_cast<UINT_PTR>(this); }

    static void CALLBACK fire(HWND, UINT, UINT_PTR event, DWORD) {
        const auto* timer = reinterpret_cast<const Win32Timer*>(event);
        timer->tick(timer->context);
    }

    HWND window;
    void (*tick)(void*);
    void* context;
};

}  // namespace

std::unique_ptr<PeriodicTimer> startPeriodicTimer(void* nativeWindow, unsigned milliseconds, void (*tick)(void*),
                                                  void* context) {
    if (nativeWindow == nullptr || tick == nullptr) return nullptr;
    auto timer = std::make_unique<Win32Timer>(static_cast<HWND>(nativeWindow), tick, context);
    if (!timer->start(milliseconds)) return nullptr;
    return timer;
}

}  // namespace toolkit
