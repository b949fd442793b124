#pragma once
// The module rendered a few blocks ahead on a thread of its own. Rendering is deterministic:
// the thread makes the same calls on the module, in the same order, that the card's output
// would make itself, so the blocks come out as they would have, each with the module's
// position right after it was read. Only the module's owner may stop it; while it runs, the
// module is touched elsewhere only under LockModule.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "engine/song_position.h"

namespace engine {

class RenderAhead {
 public:
  // Starts the thread that runs `run`; throws std::system_error where there are no threads.
  using ThreadMaker = std::thread (*)(const std::function<void()>& run);
  static std::thread MakeThread(const std::function<void()>& run) { return std::thread(run); }
  // One block: its samples into `out` (room for a block), the position after it into
  // `position`; returns the frames rendered.
  using Render = std::function<size_t(float* out, SongPosition& position)>;

  explicit RenderAhead(ThreadMaker make_thread = MakeThread) : make_thread_(make_thread) {}
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;
  ~RenderAhead() { Stop(); }

  // Blocks of `frames` stereo frames at `rate` Hz from `module`.
  void Start(openmpt::module& module, int rate, int frames);
  // Blocks of `frames` stereo frames from `render`, which the thread calls under LockModule.
  void Start(Render render, int frames);
  bool running() const { return in_turn_ || thread_.joinable(); }
  // The next block in order, as read_interleaved_stereo would give it: `out` holds its
  // samples, `position` the module's position right after that read, the result is the frames
  // the module gave. Waits for the block if need be.
  size_t Next(std::vector<float>& out, SongPosition& position);
  // Keeps the thread off the module while the lock is held, so that what does not change with
  // playback (patterns, orders) can be read meanwhile; its position is that of the blocks ahead.
  [[nodiscard]] std::unique_lock<std::mutex> LockModule() const { return std::unique_lock(module_mutex_); }
  // Ends the thread. The blocks rendered ahead are dropped with it: the module has moved past
  // them, so a caller stops only to change or free the module.
  void Stop();

 private:
  struct Block {
    std::vector<float> samples;
    size_t frames = 0;
    SongPosition position;
  };
  static constexpr size_t kDepth = 32;  // blocks ahead at most
  static constexpr size_t kBatch = 16;  // blocks a waiting side waits for

  void Run();

  ThreadMaker make_thread_;
  Render render_;
  int frames_ = 0;
  mutable std::mutex module_mutex_;  // held by the thread while it reads the module
  std::mutex mutex_;                 // over the blocks and the flags; never held with the other
  std::condition_variable changed_;
  std::deque<Block> ready_;
  std::exception_ptr failure_;  // what the thread's rendering threw, handed on in order
  bool stopping_ = false;
  bool in_turn_ = false;  // no thread to be had: each block is rendered when asked for
  std::thread thread_;
};

}  // namespace engine
