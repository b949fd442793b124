#include "engine/render_ahead.h"

#include <system_error>

namespace engine {

void RenderAhead::Start(openmpt::module& module, int rate, int frames) {
  openmpt::module* m = &module;
  Start(
      [m, rate, frames](float* out, SongPosition& position) {
        const size_t got = m->read_interleaved_stereo(rate, size_t(frames), out);
        position = PositionOf(*m);
        return got;
      },
      frames);
}

void RenderAhead::Start(Render render, int frames) {
  Stop();
  render_ = std::move(render);
  frames_ = frames;
  stopping_ = false;
  failure_ = nullptr;
  // Where the platform has no threads (a wasm build without them), each block is rendered
  // when it is asked for, as it would be without this class: the same reads in the same order.
  try {
    thread_ = make_thread_([this] { Run(); });
  } catch (const std::system_error&) {
    in_turn_ = true;
  }
}

// Each side sleeps only for a batch of blocks, and is woken only when the batch is there (or
// the room for it), so that a thread switch comes with every kBatch blocks, not every block.
void RenderAhead::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (ready_.size() == kDepth)
      changed_.wait(lock, [this] { return stopping_ || ready_.size() <= kDepth - kBatch; });
    if (stopping_) return;
    lock.unlock();
    Block block;
    block.samples.resize(size_t(frames_) * 2);
    std::exception_ptr failure;
    try {
      std::lock_guard hold(module_mutex_);
      block.frames = render_(block.samples.data(), block.position);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) {
      failure_ = failure;
      changed_.notify_all();
      changed_.wait(lock, [this] { return stopping_; });
      return;
    }
    ready_.push_back(std::move(block));
    if (ready_.size() == kBatch) changed_.notify_all();
  }
}

size_t RenderAhead::Next(std::vector<float>& out, SongPosition& position) {
  if (in_turn_) {
    // A failed block is the last one, as it is from the thread.
    if (failure_) std::rethrow_exception(failure_);
    out.resize(size_t(frames_) * 2);
    try {
      return render_(out.data(), position);
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
  }
  std::unique_lock lock(mutex_);
  if (ready_.empty()) changed_.wait(lock, [this] { return ready_.size() >= kBatch || failure_; });
  if (ready_.empty()) std::rethrow_exception(failure_);
  Block block = std::move(ready_.front());
  ready_.pop_front();
  if (ready_.size() == kDepth - kBatch) changed_.notify_all();
  lock.unlock();
  out.swap(block.samples);
  position = block.position;
  return block.frames;
}

void RenderAhead::Stop() {
  if (in_turn_) {
    in_turn_ = false;
    render_ = nullptr;
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  ready_.clear();
  failure_ = nullptr;
  render_ = nullptr;
}

}  // namespace engine
