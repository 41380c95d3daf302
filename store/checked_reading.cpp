#include "store/checked_reading.h"

#include "store/error.h"
#include "store/files/platform.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"
#include "store/json/json_writer.h"
#include "store/json/written_members.h"
#include "store/piece_queue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillock {

bool parse_json_member_texts(const JsonPieces &text, std::span<const std::string_view> names,
                             const std::function<void(MemberTexts)> &element)
{
    std::vector<std::string_view> texts(names.size());
    std::vector<std::string> decoded(names.size());
    return parse_json_element_texts(
        text,
        [&](const ElementText &found) {
            if (found.bytes.front() != '{')
                return;
            if (found.inWrittenForm) {
                read_written_member_texts(found.bytes, names, texts, decoded);
            } else {
                // Only a hand edit leaves an element in another form: it is built. The parser
                // has checked its bytes already, so building it cannot fail.
                const JsonValue value = parse_json(found.bytes, text.source);
                const JsonObject &object = *value.asObject();
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const JsonValue *member = object.find(names[i]);
                    decoded[i] = member ? value_text(*member) : std::string();
                    texts[i] = decoded[i];
                }
            }
            element(MemberTexts(texts));
        },
        {},
        // The list's reading of each record's cells is as long as the check: a second
        // checking thread would only take a processor from it.
        Checking::InOneThread);
}

namespace {

// The text's next piece into `piece`, straight into its buffer where the text can be read
// so; false at the end.
bool read_piece(const JsonPieces &text, CheckedPiece &piece)
{
    if (text.nextInto) {
        piece.makeRoom(CheckedPiece::kPieceSize);
        piece.size = text.nextInto(piece.buffer.get(), piece.capacity);
        return piece.size != 0;
    }
    const std::string_view read = text.next();
    piece.makeRoom(read.size());
    std::copy(read.begin(), read.end(), piece.buffer.get());
    piece.size = read.size();
    return piece.size != 0;
}

// The elements of a checked piece, to the caller's sink.
void hand_over(const CheckedPiece &piece, const std::function<void(const ElementText &)> &element)
{
    for (const CheckedPiece::Element &found : piece.elements)
        element(ElementText{piece.bytesOf(found), found.inWrittenForm, found.marked});
}

// How a thread's checking of pieces ended.
enum class Checked {
    AllRead, // every piece the reading gave was sound (the text may go on)
    Refused, // the check found a fault
    Stopped, // the user wanted no more
};

// What a thread that reads and checks a text, or a part of it, found: read once it has
// ended.
struct Verdict {
    bool refused = false;
    bool isArray = false;
    std::uint64_t faultNear = 0; // in the text
    std::exception_ptr readFault;
};

// The one pass over pieces in a thread of its own: reads each into a spare piece of its
// queue, checks it and finds its elements, and queues it for the user.
class PieceChecker {
public:
    PieceChecker(PieceQueue &queue, const ElementMark &mark, Unmarked unmarked)
        : queue_(queue)
        , mark_(mark)
        , dropsUnmarked_(mark && unmarked == Unmarked::Dropped)
        , sink_([this](const ElementText &e) { found(e); })
        , validator_(&sink_)
    {
    }
    PieceChecker(const PieceChecker &) = delete;
    PieceChecker &operator=(const PieceChecker &) = delete;

    JsonValidator &validator() { return validator_; }

    // Pieces from `read` (which fills a piece and says whether it got any bytes), until it
    // gives none, a piece is refused or the user stops.
    template <class Read>
    Checked checkPieces(Read read)
    {
        bool readAgain = false;
        for (;;) {
            if (readAgain)
                piece_.size = 0; // the count of its dropped elements goes on with it
            else
                piece_ = queue_.spare();
            if (!read(piece_)) {
                if (piece_.dropped != 0 && !queue_.push(std::move(piece_)))
                    return Checked::Stopped;
                return Checked::AllRead;
            }
            // The elements the check passed before a fault in this piece go on too.
            const bool sound = validator_.feed(piece_.bytes());
            // A sound piece of which the user wants no element is not queued: the next piece
            // is read into it.
            readAgain = sound && dropsUnmarked_ && piece_.elements.empty();
            if (readAgain)
                continue;
            if (!queue_.push(std::move(piece_)))
                return Checked::Stopped;
            if (!sound)
                return Checked::Refused;
        }
    }

    // Whether the text checked so far stands where a value is due directly inside the
    // top-level array, nothing else open or pending, so that a validator that starts with
    // "[" before the text that follows judges it as this one would: a copy of this one is
    // given an element, white space enough for the parser's look-ahead at numbers, and the
    // array's end, and must take them as a whole text.
    bool dueAnotherTopLevelElement()
    {
        static constexpr std::string_view kProbe
            = "{}                                                                ]";
        JsonValidator copy = validator_;
        probing_ = true;
        const bool due = copy.feed(kProbe) && copy.finish();
        probing_ = false;
        return due;
    }

    Verdict verdict(bool refused, std::exception_ptr readFault) const
    {
        return {refused, validator_.topLevelIsArray(), validator_.faultNear(), std::move(readFault)};
    }

private:
    void found(const ElementText &e)
    {
        if (probing_)
            return;
        const bool marked = mark_ ? mark_(e) : true;
        if (!marked && dropsUnmarked_) {
            ++piece_.dropped; // its gathered bytes, if any, the validator lets go
            return;
        }
        const char *const bytes = piece_.buffer.get();
        if (e.bytes.data() >= bytes && e.bytes.data() < bytes + piece_.size) {
            piece_.elements.push_back(
                {std::size_t(e.bytes.data() - bytes), e.bytes.size(), false, e.inWrittenForm, marked});
        } else {
            // Begun in an earlier piece: its gathered bytes are taken over as they are.
            piece_.gathered = validator_.takeGathered();
            piece_.elements.push_back({0, piece_.gathered.size(), true, e.inWrittenForm, marked});
        }
    }

    PieceQueue &queue_;
    const ElementMark &mark_;
    const bool dropsUnmarked_;
    CheckedPiece piece_;
    bool probing_ = false;
    const ElementScanner::Sink sink_;
    JsonValidator validator_;
};

// Hands the elements of the queue's checked pieces to `element`, counting them, until the
// queue is closed; stops the queue when `element` throws.
void hand_over_queued(PieceQueue &queue, const std::function<void(const ElementText &)> &element,
                      std::size_t &handedOver)
{
    try {
        while (const CheckedPiece *piece = queue.pop()) {
            hand_over(*piece, element);
            handedOver += piece->elements.size() + piece->dropped;
        }
    } catch (...) {
        queue.stop();
        throw;
    }
}

// Reads the text with `check` in a thread of its own, which closes `queue` at its end,
// handing the elements of its checked pieces to `element` in this one, and returns what
// the check found.
template <class Check>
Verdict read_checked(PieceQueue &queue, Check check, const std::function<void(const ElementText &)> &element,
                     std::size_t &handedOver)
{
    Verdict verdict;
    std::thread checker([&] {
        platform::block_signals_in_this_thread();
        verdict = check();
        queue.close();
    });
    try {
        hand_over_queued(queue, element, handedOver);
    } catch (...) {
        checker.join();
        throw;
    }
    checker.join();
    return verdict;
}

// Whether a check that ended so has found a fault, finishing the text when it was all read.
bool refused(Checked checked, JsonValidator &validator)
{
    return checked == Checked::Refused || (checked == Checked::AllRead && !validator.finish());
}

// The end of a reading: a fault the reading met is thrown once the pieces before it are
// done, as a reading in one thread would throw it; a fault in the text is named by the
// parser, which reads the text again in this thread.
bool conclude(const JsonPieces &text, const Verdict &verdict, std::size_t handedOver,
              const std::function<void(const ElementText &)> &element, const ElementMark &mark, Unmarked unmarked)
{
    if (verdict.readFault)
        std::rethrow_exception(verdict.readFault);
    if (!verdict.refused)
        return verdict.isArray;
    if (!mark)
        return judge_refused_elements(text, verdict.faultNear, handedOver, element);
    return judge_refused_elements(text, verdict.faultNear, handedOver, [&](const ElementText &e) {
        ElementText marked = e;
        marked.marked = mark(e);
        if (marked.marked || unmarked == Unmarked::HandedOver)
            element(marked);
    });
}

// Reading straight into a piece from `offset` on, up to `end`.
auto read_at(const JsonPieces &text, std::uint64_t &offset, std::uint64_t end)
{
    return [&text, &offset, end](CheckedPiece &piece) {
        if (offset >= end)
            return false;
        piece.makeRoom(CheckedPiece::kPieceSize);
        piece.size = text.readAt(offset, piece.buffer.get(),
                                 std::size_t(std::min<std::uint64_t>(piece.capacity, end - offset)));
        offset += piece.size;
        return piece.size != 0;
    };
}

// A text smaller than this is read in one thread: the second would cost more than it saves.
constexpr std::uint64_t kReadInTwoFrom = 1024 * 1024;

// Where a text of `size` bytes is cut for reading in two: at the first element in the
// written form's spelling that begins after its middle ("}, {" and a quote), looked for in
// a stretch of text from there; 0 when none is found. Only a guess: the reading proves it.
std::uint64_t cut_near_middle(const JsonPieces &text, std::uint64_t size)
{
    static constexpr std::string_view kBetweenElements = "}, {\"";
    static constexpr std::size_t kLookedAt = 64 * 1024;
    std::string stretch(kLookedAt, '\0');
    const std::uint64_t from = size / 2;
    try {
        stretch.resize(text.readAt(from, stretch.data(), stretch.size()));
    } catch (const Error &) {
        return 0; // the reading in one piece after another meets it, and tells it as it does
    }
    const std::size_t at = stretch.find(kBetweenElements);
    return at == std::string::npos ? 0 : from + at + 3;
}

} // namespace

bool parse_json_element_texts(const JsonPieces &text, const std::function<void(const ElementText &)> &element,
                              const ElementMark &mark, Checking checking, Unmarked unmarked)
{
    // With one processor the second part would only wait for the first.
    if (checking == Checking::InTwoPartsWhenLarge && text.readAt && text.size
        && std::thread::hardware_concurrency() != 1) {
        const std::uint64_t size = text.size();
        if (size >= kReadInTwoFrom) {
            if (const std::uint64_t cut = cut_near_middle(text, size))
                return parse_json_element_texts_in_two(text, cut, element, mark, unmarked);
        }
    }
    // One pass checks the text and finds its elements (the validator with a sink), in a
    // thread of its own that reads the file's pieces too, at most a few pieces ahead of
    // this one, which hands the elements to the caller (who looks into them or writes them
    // out), so that the two take the time of the longer, not of both. Only elements whose
    // every byte the check has passed reach the caller. A fault ends the checking there.
    PieceQueue queue;
    std::size_t handedOver = 0;
    const Verdict verdict = read_checked(
        queue,
        [&] {
            PieceChecker checker(queue, mark, unmarked);
            try {
                const Checked checked
                    = checker.checkPieces([&text](CheckedPiece &piece) { return read_piece(text, piece); });
                return checker.verdict(refused(checked, checker.validator()), nullptr);
            } catch (...) {
                return checker.verdict(false, std::current_exception());
            }
        },
        element, handedOver);
    return conclude(text, verdict, handedOver, element, mark, unmarked);
}

bool parse_json_element_texts_in_two(const JsonPieces &text, std::uint64_t cut,
                                     const std::function<void(const ElementText &)> &element, const ElementMark &mark,
                                     Unmarked unmarked)
{
    // Two threads check the text at once, one from its start up to the cut, the other from
    // the cut on, as if an array began there; this one hands over the first's elements as
    // they come, then the second's, which it keeps meanwhile (up to about the size of the
    // text after the cut). The second's verdict stands only where the first, at the cut,
    // stands where a top-level element is due (the cut is a guess from the text's
    // spelling); otherwise the first goes on past the cut itself and the second's work is
    // dropped, so that every text gets exactly the verdict and the elements of a reading
    // from start to end. Neither reading moves the other's place in the file.
    const std::uint64_t size = text.size ? text.size() : 0;
    PieceQueue first;
    PieceQueue second(
        std::size_t(std::max<std::uint64_t>(size > cut ? size - cut : 0, CheckedPiece::kPieceSize) + size / 8));

    // What the first must know of the second's start before it leaves the rest to it: that
    // the text goes on with a brace, and far enough for the parser's look-ahead at numbers,
    // as the probe's text does.
    struct SecondStart {
        std::mutex mutex;
        std::condition_variable told;
        bool known = false;
        bool fit = false;
    } secondStart;
    const auto tellSecondStart = [&secondStart](bool fit) {
        const std::lock_guard lock(secondStart.mutex);
        if (!secondStart.known) {
            secondStart.known = true;
            secondStart.fit = fit;
            secondStart.told.notify_all();
        }
    };
    static constexpr std::uint64_t kEnoughAfterCut = 128;

    Verdict secondVerdict;
    std::thread secondThread([&] {
        platform::block_signals_in_this_thread();
        PieceChecker checker(second, mark, unmarked);
        checker.validator().feed("[");
        std::uint64_t offset = cut;
        bool toldStart = false; // only this thread tells it; the end of the text tells it too
        try {
            const auto read = read_at(text, offset, UINT64_MAX);
            const Checked checked = checker.checkPieces([&](CheckedPiece &piece) {
                if (toldStart)
                    return read(piece);
                // The first piece holds enough to tell whether the start is fit, unless the
                // text ends first; an unfit start is never used, so nothing more is read.
                piece.makeRoom(CheckedPiece::kPieceSize);
                while (piece.size < kEnoughAfterCut) {
                    const std::size_t got
                        = text.readAt(offset, piece.buffer.get() + piece.size, piece.capacity - piece.size);
                    if (got == 0)
                        break;
                    piece.size += got;
                    offset += got;
                }
                toldStart = true;
                const bool fit = piece.size >= kEnoughAfterCut && piece.buffer[0] == '{';
                tellSecondStart(fit);
                return fit;
            });
            tellSecondStart(false);
            secondVerdict = checker.verdict(refused(checked, checker.validator()), nullptr);
        } catch (...) {
            tellSecondStart(false);
            secondVerdict = checker.verdict(false, std::current_exception());
        }
        second.close();
    });

    bool inTwo = false;
    std::size_t handedOver = 0;
    Verdict verdict;
    try {
        verdict = read_checked(
            first,
            [&] {
                PieceChecker checker(first, mark, unmarked);
                std::uint64_t offset = 0;
                try {
                    Checked checked = checker.checkPieces(read_at(text, offset, cut));
                    const bool atCut = checked == Checked::AllRead && offset == cut;
                    if (atCut) {
                        std::unique_lock lock(secondStart.mutex);
                        secondStart.told.wait(lock, [&] { return secondStart.known; });
                        const bool fit = secondStart.fit;
                        lock.unlock();
                        if (fit && checker.dueAnotherTopLevelElement()) {
                            inTwo = true;
                            return Verdict{};
                        }
                    }
                    second.stop(); // its work is not wanted
                    if (atCut)
                        checked = checker.checkPieces(read_at(text, offset, UINT64_MAX));
                    return checker.verdict(refused(checked, checker.validator()), nullptr);
                } catch (...) {
                    second.stop();
                    return checker.verdict(false, std::current_exception());
                }
            },
            element, handedOver);
        if (inTwo)
            hand_over_queued(second, element, handedOver);
    } catch (...) {
        second.stop();
        secondThread.join();
        throw;
    }
    second.stop();
    secondThread.join();
    if (inTwo) {
        verdict = secondVerdict;
        // The second validator's offsets count the "[" it was given first.
        verdict.faultNear = cut + verdict.faultNear - 1;
    }
    return conclude(text, verdict, handedOver, element, mark, unmarked);
}

} // namespace quillock
