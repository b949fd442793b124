#include "engine/render_ahead.h"

#include <system_error>

namespace engine {

void RenderAhead::Start(openmpt::module& module, int rate, int frames) {
  Stop();
  module_ = &module;
  rate_ = rate;
  frames_ = frames;
  stopping_ = false;
  failure_ = nullptr;
  // Where the platform has no threads (a wasm build without them), each block is rendered
  // when it is asked for, as it would be without this class: the same reads in the same order.
  try {
    thread_ = std::thread([this] { Run(); });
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
      block.frames = module_->read_interleaved_stereo(rate_, size_t(frames_), block.samples.data());
      block.position = PositionOf(*module_);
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
    out.resize(size_t(frames_) * 2);
    size_t frames = module_->read_interleaved_stereo(rate_, size_t(frames_), out.data());
    position = PositionOf(*module_);
    return frames;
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
    module_ = nullptr;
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
  module_ = nullptr;
}

}  // namespace engine
