// The entry of zephor-window.so: the only symbol the module shows the programs.
#include "host/native/sdl_window.h"
#include "host/native/window_module.h"

extern "C" __attribute__((visibility("default"))) host::FrontEnd* ZephorMakeWindow(
    const host::Options* options, const char* program) {
  return new host::SdlWindow(*options, program);
}

// The programs find the entry by this name.
static_assert(std::is_same_v<decltype(&ZephorMakeWindow), host::MakeWindowFunction>);
