// A question asked in a child process: its answer when it gives one in time, else nothing,
// and no child left behind either way, nor after the asker is gone.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "host/native/child_question.h"

namespace {

using namespace std::chrono_literals;

// A pid a child wrote to `fd`, waited for up to 20 s.
pid_t ReadPid(int fd) {
  pollfd wait{fd, POLLIN, 0};
  pid_t pid = -1;
  if (poll(&wait, 1, 20000) == 1 && read(fd, &pid, sizeof pid) == sizeof pid) return pid;
  return -1;
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(AskInChild, GivesTheAnswerOrNothingAndLeavesNoChild) {
  struct Case {
    const char* name;
    char (*ask)();
    std::optional<char> answer;
  };
  const Case cases[] = {
      {"answers", [] { return 'y'; }, 'y'},
      {"ends without an answer", []() -> char { _exit(3); }, std::nullopt},
      {"never answers",
       []() -> char {
         while (true) pause();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pid_pipe[2];
    ASSERT_EQ(pipe(pid_pipe), 0);
    const int pid_fd = pid_pipe[1];
    auto ask = c.ask;
    const auto asked = std::chrono::steady_clock::now();
    const std::optional<char> answer = host::AskInChild(
        [pid_fd, ask] {
          const pid_t me = getpid();
          if (write(pid_fd, &me, sizeof me) != sizeof me) _exit(4);
          return ask();
        },
        500ms);
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(answer, c.answer);
    EXPECT_LT(took, 20s) << "the deadline holds";
    const pid_t child = ReadPid(pid_pipe[0]);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Gone(child)) << "the child is ended and reaped";
    close(pid_pipe[0]);
    close(pid_pipe[1]);
  }
}

// The asker is killed while its child thinks: the child goes with it. This process takes the
// orphan in (a subreaper), so it can see it end.
TEST(AskInChild, TheChildEndsWithTheAsker) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pid_pipe[2];
  ASSERT_EQ(pipe(pid_pipe), 0);
  const pid_t asker = fork();
  ASSERT_GE(asker, 0);
  if (asker == 0) {
    const int pid_fd = pid_pipe[1];
    host::AskInChild(
        [pid_fd]() -> char {
          const pid_t me = getpid();
          if (write(pid_fd, &me, sizeof me) != sizeof me) _exit(4);
          while (true) pause();
        },
        std::chrono::minutes(10));
    _exit(0);
  }
  const pid_t child = ReadPid(pid_pipe[0]);
  ASSERT_GT(child, 0);
  kill(asker, SIGKILL);
  ASSERT_EQ(waitpid(asker, nullptr, 0), asker);
  // The orphan comes to this process; it must end by itself, killed by its parent's death.
  int status = 0;
  pid_t ended = 0;
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       ended == 0 && std::chrono::steady_clock::now() < until;) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) poll(nullptr, 0, 10);
  }
  if (ended == 0) kill(child, SIGKILL), waitpid(child, nullptr, 0);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  close(pid_pipe[0]);
  close(pid_pipe[1]);
  ASSERT_EQ(ended, child) << "the child outlived its asker";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
