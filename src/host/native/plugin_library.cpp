#include "host/native/plugin_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace host {

void* FindPluginEntry(const std::string& file_name, const char* entry, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The kernel's own name for the running binary, links resolved: not argv[0], not a path.
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = "cannot find the running program's directory (/proc/self/exe): " + ec.message();
    return nullptr;
  }
  const fs::path beside = program.parent_path() / file_name;
  const fs::path installed = (program.parent_path() / ".." / "lib" / "zephor" / file_name).lexically_normal();
  for (const fs::path& path : {beside, installed}) {
    if (!fs::exists(path, ec)) continue;
    // A path with a slash in it is opened as it is, never searched for.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      error = path.string() + " would not load: " + (why ? why : "unknown reason");
      return nullptr;
    }
    void* address = dlsym(library, entry);
    if (!address) error = path.string() + " has no " + entry + ": it is not this version's";
    return address;
  }
  error = "no " + file_name + " beside " + program.string() + " nor in " + installed.parent_path().string();
  return nullptr;
}

}  // namespace host
