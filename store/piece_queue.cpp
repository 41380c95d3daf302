#include "store/piece_queue.h"

#include <utility>

namespace quillock {

bool PieceQueue::push(std::string_view piece)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || queued_.size() < kAhead; });
    if (stopped_)
        return false;
    std::string buffer;
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    buffer.assign(piece);
    queued_.push_back(std::move(buffer));
    changed_.notify_all();
    return true;
}

void PieceQueue::close()
{
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::optional<std::string_view> PieceQueue::pop()
{
    std::unique_lock lock(mutex_);
    spare_.push_back(std::move(current_));
    current_.clear();
    changed_.wait(lock, [this] { return closed_ || !queued_.empty(); });
    if (queued_.empty())
        return std::nullopt;
    current_ = std::move(queued_.front());
    queued_.pop_front();
    changed_.notify_all();
    return std::string_view(current_);
}

void PieceQueue::stop()
{
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

} // namespace quillock
