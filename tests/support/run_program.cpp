/*
 * Starts a program in a child process, waits for it, and returns its exit code, output and running
 * time. The child changes its directory, environment, descriptors and limits between fork and
 * exec, so the test process keeps its own. Output goes through files, not pipes, so a program that
 * prints much does not block while the parent merely waits. CatchesSignal can tell when the child
 * is ready for a signal.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace test {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool CatchesSignal(pid_t pid, const std::string& program, int signal) {
  std::error_code ec;
  std::string proc = "/proc/" + std::to_string(pid);
  auto exe = std::filesystem::read_symlink(proc + "/exe", ec);
  // Between fork and exec the child still shows the test's own executable here, whose signal mask
  // says nothing about the program.
  if (ec || exe != std::filesystem::canonical(std::string(ZEPHOR_BIN_DIR) + "/" + program, ec)) return false;
  std::ifstream status(proc + "/status");
  // A hexadecimal mask with bit signal - 1 set for each caught signal: SIGTERM, 15, is bit 14,
  // 0x4000.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

double WavSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[44];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  // The data size, little-endian, at the end of a 44-byte header. Stereo 16-bit frames take 4
  // bytes, so 192000 means one second.
  uint32_t data = header[40] | header[41] << 8 | header[42] << 16 | uint32_t(header[43]) << 24;
  return data / 4.0 / 48000.0;
}

ProgramResult LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                            const Launch& how) {
  ProgramResult r;
  char out_path[] = "/tmp/zephor-out-XXXXXX", err_path[] = "/tmp/zephor-err-XXXXXX";
  int out_fd = how.stdout_file.empty() ? mkstemp(out_path)
                                       : open(how.stdout_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  int err_fd = mkstemp(err_path);
  std::string binary = how.binary.empty() ? std::string(ZEPHOR_BIN_DIR) + "/" + program : how.binary;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(how.directory.c_str()) != 0) _exit(127);
    for (const auto& name : how.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Must follow the dup2 calls, which would open 1 again.
    if (how.close_stdout) close(1);
    if (how.file_size_limit) {
      // An ignored signal stays ignored across exec, so writes past the limit return an error
      // instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{how.file_size_limit, how.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached when exec failed. _exit leaves alone the stdio buffers and exit handlers inherited
    // from the test.
    _exit(127);
  }
  int status = 0;
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Polled when there is a signal to send or a deadline to keep, else simply waited for.
  if (how.signal || how.deadline_seconds > 0) {
    bool signal_pending = how.signal != 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (signal_pending && how.signal_when(pid)) {
        kill(pid, how.signal);
        r.signalled = true;
        signal_pending = false;
      }
      if (how.deadline_seconds > 0 && elapsed() > how.deadline_seconds) {
        kill(pid, SIGKILL);
        r.timed_out = true;
        // Collects the killed child, so status holds its end: SIGKILL, 9, gives exit code 137.
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    waitpid(pid, &status, 0);
  }
  r.wall_seconds = elapsed();
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(out_fd);
  close(err_fd);
  if (how.stdout_file.empty()) {
    r.out = Slurp(out_path);
    std::remove(out_path);
  }
  r.err = Slurp(err_path);
  std::remove(err_path);
  return r;
}

}  // namespace test
