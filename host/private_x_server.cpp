/*
 * Starts a headless Xvfb server when no X display answers, and points DISPLAY at it. start forks
 * and execs Xvfb with -displayfd, then reads the display number that Xvfb writes to a pipe, all
 * within a time limit. The destructor and every failure path after the fork share stopProcess,
 * which terminates and reaps the child. ensureDisplay tries the current DISPLAY first and falls
 * back to start only when that fails.
 */
#include "host/private_x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

constexpr int kStartTimeoutMs = 10000;

// Probes by opening and closing a real client connection, so a DISPLAY that is set but names no
// running server counts as absent.
bool displayAnswers(const char* name) {
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

void stopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waits so the child is reaped and leaves no zombie; waitpid is retried only when a signal
    // interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Reads the display number Xvfb writes to the pipe when it is ready.
bool readDisplayNumber(int fd, std::string& number) {
    // One deadline covers the whole read, so a slow trickle of bytes cannot stretch past the
    // ten-second limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // Xvfb ended before it was ready
        if (c == '\n') return !number.empty();
        // Anything but a digit, or an eighth digit, is taken as a failed start.
        if (c < '0' || c > '9' || number.size() > 6) return false;
        number += c;
    }
}

}  // namespace

std::unique_ptr<PrivateXServer> PrivateXServer::start(std::string& error, int depth) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // Room for the largest editor at 400 %.
    const std::string screen = "2048x1536x" + std::to_string(depth);
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start Xvfb: ") + std::strerror(errno);
        close(ready[0]);
        close(ready[1]);
        return nullptr;
    }
    if (pid == 0) {
        // The child: only the ready pipe stays open across exec.
        const int fd = dup(ready[1]);
        const std::string fdText = std::to_string(fd);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec failed; the parent then sees the pipe close and reports that Xvfb
        // did not start.
        _exit(127);
    }
    // The parent drops its write end so that, once Xvfb exits, the read sees end of file instead
    // of waiting for the timeout.
    close(ready[1]);
    std::string number;
    const bool up = readDisplayNumber(ready[0], number);
    close(ready[0]);
    if (!up) {
        stopProcess(pid);
        error = "Xvfb did not start (is the xvfb package installed?)";
        return nullptr;
    }
    return std::unique_ptr<PrivateXServer>(new PrivateXServer(pid, ":" + number));
}

PrivateXServer::~PrivateXServer() { stopProcess(pid); }

bool ensureDisplay(std::unique_ptr<PrivateXServer>& started, std::string& error) {
    const char* current = std::getenv("DISPLAY");
    if (current != nullptr && *current != '\0' && displayAnswers(current)) return true;
    started = PrivateXServer::start(error);
    if (!started) return false;
    setenv("DISPLAY", started->displayName().c_str(), 1);
    return true;
}

}  // namespace host
