// The lock of the library's shared pictures where the C++ library has
// std::mutex (Linux; the Windows build's thread model has none).
#include <mutex>

#include "toolkit/bitmap_resources.h"

namespace toolkit {
namespace {

// Constant-initialised: ready before any constructor of the library runs.
std::mutex sharedPicturesMutex;

}  // namespace

SharedPicturesLock::SharedPicturesLock() { sharedPicturesMutex.lock(); }

SharedPicturesLock::~SharedPicturesLock() { sharedPicturesMutex.unlock(); }

}  // namespace toolkit
