/*
 * Passes pieces between a filling and a using thread under one mutex. A piece goes from spare()
 * through push into queued_, then to current_, and the next pop puts it into spare_ for refilling.
 * Both waits share one condition variable, so changes that may end a wait notify all.
 */
#include "store/piece_queue.h"

#include <utility>

namespace quillock {

CheckedPiece PieceQueue::spare()
{
    const std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    CheckedPiece piece = std::move(spare_.back());
    spare_.pop_back();
    piece.clear();
    return piece;
}

bool PieceQueue::push(CheckedPiece &&piece)
{
    std::unique_lock lock(mutex_);
    const std::size_t held = heldBy(piece);
    // One piece is always let through, however large.
    changed_.wait(lock, [&] {
        return stopped_ || queued_.empty() || (queued_.size() < ahead_ && heldBytes_ + held <= maxHeldBytes_);
    });
    if (stopped_)
        return false;
    heldBytes_ += held;
    queued_.push_back(std::move(piece));
    changed_.notify_all();
    return true;
}

void PieceQueue::close()
{
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

const CheckedPiece *PieceQueue::pop()
{
    std::unique_lock lock(mutex_);
    spare_.push_back(std::move(current_));
    // Moving copies plain numbers such as capacity, so a fresh piece is assigned; otherwise a
    // later pop could recycle a capacity without its buffer.
    current_ = CheckedPiece();
    changed_.wait(lock, [this] { return closed_ || !queued_.empty(); });
    // Closing discards nothing: null comes only once the queue has drained.
    if (queued_.empty())
        return nullptr;
    current_ = std::move(queued_.front());
    queued_.pop_front();
    heldBytes_ -= heldBy(current_);
    changed_.notify_all();
    return &current_;
}

void PieceQueue::stop()
{
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

} // namespace quillock
