#include "host/native/child_question.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

[[noreturn]] void AnswerAndEnd(int answer_fd, pid_t asker, const std::function<char()>& ask) {
  // Killed with the asker; an asker gone before this was set is seen as a new parent.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != asker) _exit(1);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  const char answer = ask();
  _exit(write(answer_fd, &answer, 1) == 1 ? 0 : 1);
}

// Up to one byte from `fd` before `deadline`; nothing once the writer has closed it or the
// time is up.
std::optional<char> ReadBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, int(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char answer;
    ssize_t got;
    do got = read(fd, &answer, 1);
    while (got < 0 && errno == EINTR);
    if (got == 1) return answer;
    return std::nullopt;  // closed without an answer, or an error
  }
}

}  // namespace

std::optional<char> AskInChild(const std::function<char()>& ask, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  int answer_pipe[2];
  if (pipe2(answer_pipe, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t asker = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(answer_pipe[0]);
    AnswerAndEnd(answer_pipe[1], asker, ask);
  }
  close(answer_pipe[1]);
  std::optional<char> answer;
  if (child > 0) {
    answer = ReadBefore(answer_pipe[0], until);
    if (!answer) kill(child, SIGKILL);  // a child without an answer by now has none to give
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(answer_pipe[0]);
  return answer;
}

}  // namespace host
