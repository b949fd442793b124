#pragma once
#include <string>

namespace host {

// Where the keys' captures go when --capture-dir does not say: capture/ in the current
// directory for a program started from a terminal there, where it can write; else the
// user's videos folder (XDG_VIDEOS_DIR of user-dirs.dirs, else ~/Videos) with zephor/ in it,
// as a program started from a menu has no current directory of the user's choosing.
std::string DefaultCaptureDirectory(bool from_terminal, bool here_writable, const std::string& home,
                                    const std::string& config_home);

// The process's own answer: standard input a terminal, the current directory writable, and
// HOME and XDG_CONFIG_HOME from the environment.
std::string DefaultCaptureDirectory();

}  // namespace host
