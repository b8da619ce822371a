/*
 * Loads a plug-in library with dlopen, resolving all its symbols immediately.
 */
#include "host/shared_library.h"

#include <dlfcn.h>

namespace host {

void* openSharedLibrary(const std::string& path, std::string& error) {
    // dlopen searches the system library path for a name without a slash, so a bare name gets './'
    // to stay in the current folder.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = "cannot load '" + path + "' as a plug-in library" +
                (reason != nullptr ? std::string(": ") + reason : std::string());
    }
    return library;
}

}  // namespace host
