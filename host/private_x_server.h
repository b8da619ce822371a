// A private Xvfb server for screenshots and tests where no display is at
// hand. Xvfb picks a free display number itself and reports it once it
// accepts connections; the server is stopped when this object goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace host {

class PrivateXServer {
public:
    // Starts Xvfb with one screen of `depth` bits; null (with `error` set)
    // when it cannot be started or does not come up within a few seconds.
    static std::unique_ptr<PrivateXServer> start(std::string& error, int depth = 24);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& displayName() const { return name; }

private:
    PrivateXServer(pid_t process, std::string display) : pid(process), name(std::move(display)) {}
    pid_t pid;
    std::string name;
};

// Makes DISPLAY name a reachable X server for this process: the user's when
// DISPLAY is set and answers, else a private Xvfb (returned; keep it alive).
// Answers false with `error` set when neither works.
bool ensureDisplay(std::unique_ptr<PrivateXServer>& started, std::string& error);

}  // namespace host
