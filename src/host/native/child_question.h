#pragma once
// A question asked in a child process of its own, for what this process must not do itself
// (bring up a library that stays resident once started). The child is forked from a process
// that may run threads, so what it runs may hang on a lock another thread held at the fork:
// the answer is waited for only so long, and the child never outlives the asker.
#include <chrono>
#include <functional>
#include <optional>

namespace host {

// The one byte `ask` returns in the child, or nothing when the child cannot be started, ends
// without an answer or gives none within `deadline` (it is killed then). The child's standard
// output and error go to /dev/null; it ends as soon as this process does.
std::optional<char> AskInChild(const std::function<char()>& ask, std::chrono::milliseconds deadline);

}  // namespace host
