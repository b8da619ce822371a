// A broken bridge: answers every request with text instead of the protocol's
// answer, so vsthost's checks of what it reads are exercised.
#include <cstdio>

int main() {
    char request[32];
    while (std::fread(request, 1, sizeof request, stdin) > 0) {
        std::puts("this is not an answer of the bridge protocol, but it is long enough to fill a header");
        std::fflush(stdout);
    }
    return 0;
}
