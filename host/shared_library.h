// Opening a Linux plug-in library in vsthost's process, for every format.
#pragma once

#include <string>

namespace host {

// dlopen of `path` (a bare file name is looked for in the current folder, not
// in the system's library path); null with `error` set to a one-line reason.
void* openSharedLibrary(const std::string& path, std::string& error);

}  // namespace host
