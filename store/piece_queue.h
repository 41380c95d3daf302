#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// Pieces of a text handed from the thread that reads and checks them to the thread that
// uses them. The reader runs at most kAhead pieces ahead, so the memory is that of a few
// pieces whatever the text's size; their buffers are used again and again.
class PieceQueue {
public:
    static constexpr std::size_t kAhead = 4;

    // The reader's side: queues a copy of `piece`, waiting while kAhead are queued. False,
    // and nothing queued, once the user has stopped.
    bool push(std::string_view piece);
    // The reader's side: nothing more will come.
    void close();

    // The user's side: the next piece, valid until the next call; nothing at the end.
    std::optional<std::string_view> pop();
    // The user's side: no more pieces are wanted; a push waiting for room returns false.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queued_;
    std::vector<std::string> spare_;
    std::string current_; // the piece the user holds
    bool closed_ = false;
    bool stopped_ = false;
};

} // namespace quillock
