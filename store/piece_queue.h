#pragma once

#include "store/files/platform.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// A piece of a text that has been checked, with the elements that end in it: what the
// thread that reads and checks a text hands to the thread that uses its elements.
struct CheckedPiece {
    struct Element {
        std::size_t offset = 0; // in `bytes`, or in `gathered`
        std::size_t size = 0;
        bool gathered = false;
        bool inWrittenForm = false;
        bool marked = true;
    };

    // A piece is read straight into its buffer, which is never cleared: pieces go round and
    // round, and a fresh buffer would cost its page faults, a cleared one its writes.
    static constexpr std::size_t kPieceSize = 256 * 1024; // well inside the CPU's caches
    platform::PageBuffer buffer;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::string gathered; // the one element that began in an earlier piece, gathered whole
    std::vector<Element> elements;
    // Elements found and dropped (not wanted by the user) since the piece before was
    // queued: counted with the handed-over ones.
    std::size_t dropped = 0;

    std::string_view bytes() const { return {buffer.get(), size}; }
    // Room for `needed` bytes in the buffer; what it held is gone.
    void makeRoom(std::size_t needed)
    {
        if (needed > capacity) {
            buffer = platform::allocate_pages(needed);
            capacity = needed;
        }
    }
    std::string_view bytesOf(const Element &element) const
    {
        return (element.gathered ? std::string_view(gathered) : bytes()).substr(element.offset, element.size);
    }
    void clear()
    {
        size = 0;
        elements.clear();
        dropped = 0;
        // An element larger than a piece was gathered whole: its memory goes with it.
        std::string().swap(gathered);
    }
};

// Checked pieces handed from the thread that reads and checks them to the thread that uses
// them. The checker runs at most kAhead pieces ahead, so the memory is that of a few pieces
// whatever the text's size; their buffers are used again and again. A queue may be let run
// further ahead, up to a number of bytes held (pieces, their elements' places and gathered
// elements counted).
class PieceQueue {
public:
    static constexpr std::size_t kAhead = 4;

    PieceQueue() = default;
    explicit PieceQueue(std::size_t maxHeldBytes)
        : ahead_(SIZE_MAX)
        , maxHeldBytes_(maxHeldBytes)
    {
    }

    // The checker's side: an empty piece to fill, with the buffers of one used before.
    CheckedPiece spare();
    // The checker's side: queues the piece, waiting while kAhead are queued. False, and
    // nothing queued, once the user has stopped.
    bool push(CheckedPiece &&piece);
    // The checker's side: nothing more will come.
    void close();

    // The user's side: the next piece, valid until the next call; null at the end.
    const CheckedPiece *pop();
    // The user's side: no more pieces are wanted; a push waiting for room returns false.
    void stop();

private:
    static std::size_t heldBy(const CheckedPiece &piece)
    {
        return piece.capacity + piece.gathered.capacity() + piece.elements.capacity() * sizeof(CheckedPiece::Element);
    }

    std::size_t ahead_ = kAhead;
    std::size_t maxHeldBytes_ = SIZE_MAX;
    std::size_t heldBytes_ = 0; // by the queued pieces
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CheckedPiece> queued_;
    std::vector<CheckedPiece> spare_;
    CheckedPiece current_; // the piece the user holds
    bool closed_ = false;
    bool stopped_ = false;
};

} // namespace quillock
