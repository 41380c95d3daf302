#include "store/checked_reading.h"

#include "store/error.h"
#include "store/files/platform.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"
#include "store/json/json_writer.h"
#include "store/json/written_members.h"
#include "store/piece_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillock {

bool parse_json_member_texts(const JsonPieces &text, std::span<const std::string_view> names,
                             const std::function<void(MemberTexts)> &element)
{
    std::vector<MemberText> texts(names.size());
    std::vector<std::string> built(names.size());
    return parse_json_element_texts(
        text,
        [&](const ElementText &found) {
            if (found.bytes.front() != '{')
                return;
            if (found.inWrittenForm) {
                find_written_members(found.bytes, names, texts);
            } else {
                // Only a hand edit leaves an element in another form: it is built. The parser
                // has checked its bytes already, so building it cannot fail.
                const JsonValue value = parse_json(found.bytes, text.source);
                const JsonObject &object = *value.asObject();
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const JsonValue *member = object.find(names[i]);
                    built[i] = member ? value_text(*member) : std::string();
                    texts[i] = {built[i], false};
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

// The elements of a checked piece, to the caller's sink. The piece is not given back before
// its last element is handed over, so the others' bytes stay where they are till then; a
// gathered element, the first if any, lies in a buffer of its own.
void hand_over(const CheckedPiece &piece, const std::function<void(const ElementText &)> &element)
{
    const std::size_t count = piece.elements.size();
    for (std::size_t i = 0; i < count; ++i) {
        const CheckedPiece::Element &found = piece.elements[i];
        element(ElementText{piece.bytesOf(found), found.inWrittenForm, found.marked, !found.gathered && i + 1 < count});
    }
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
    // `spare`, a piece another checker read into, is read into first.
    PieceChecker(PieceQueue &queue, const ElementMark &mark, Unmarked unmarked, CheckedPiece spare = {})
        : queue_(queue)
        , mark_(mark)
        , dropsUnmarked_(mark && unmarked == Unmarked::Dropped)
        , piece_(std::move(spare))
        , pieceHeld_(piece_.buffer.get() != nullptr)
        , sink_([this](const ElementText &e) { found(e); })
        , validator_(&sink_)
    {
        piece_.clear();
    }
    PieceChecker(const PieceChecker &) = delete;
    PieceChecker &operator=(const PieceChecker &) = delete;

    JsonValidator &validator() { return validator_; }

    // Pieces from `read` (which fills a piece and says whether it got any bytes), until it
    // gives none, a piece is refused or the user stops.
    template <class Read>
    Checked checkPieces(Read read)
    {
        bool readAgain = pieceHeld_;
        for (;;) {
            if (readAgain)
                piece_.size = 0; // the count of its dropped elements goes on with it
            else
                piece_ = queue_.spare();
            pieceHeld_ = true;
            if (!read(piece_)) {
                if (piece_.dropped != 0 && !push())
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
            if (!push())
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

    // The piece last read into, when it was not queued, for another checker.
    CheckedPiece takePiece()
    {
        if (!pieceHeld_)
            return {};
        pieceHeld_ = false;
        return std::move(piece_);
    }

    Verdict verdict(bool refused, std::exception_ptr readFault) const
    {
        return {refused, validator_.topLevelIsArray(), validator_.faultNear(), std::move(readFault)};
    }

private:
    bool push()
    {
        pieceHeld_ = false;
        return queue_.push(std::move(piece_));
    }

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
    bool pieceHeld_; // piece_ holds a piece that was not queued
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

// A text smaller than this is read in one thread: a second would cost more than it saves.
constexpr std::uint64_t kReadInPartsFrom = 1024 * 1024;
// About the size of a part: small enough that two threads share the parts evenly when one
// of them is slowed (by another program, or by waiting for a processor), large enough that
// starting each costs nothing to speak of.
constexpr std::uint64_t kPartBytes = 2 * 1024 * 1024;
constexpr std::size_t kMostParts = 16;

// Where the parts of a text of `size` bytes begin: at 0, and at the first element in the
// written form's spelling ("}, {" and a quote) after each of the places that share the text
// evenly, looked for in a stretch of text from there; a place where none is found gives no
// part. Only a guess: the reading proves each cut.
std::vector<std::uint64_t> part_starts(const JsonPieces &text, std::uint64_t size)
{
    static constexpr std::string_view kBetweenElements = "}, {\"";
    static constexpr std::size_t kLookedAt = 16 * 1024;
    const std::size_t parts = std::size_t(std::clamp<std::uint64_t>(size / kPartBytes, 2, kMostParts));
    std::vector<std::uint64_t> starts{0};
    std::string stretch;
    for (std::size_t k = 1; k < parts; ++k) {
        const std::uint64_t from = std::max(size / parts * k, starts.back() + 1);
        stretch.assign(kLookedAt, '\0');
        try {
            stretch.resize(text.readAt(from, stretch.data(), stretch.size()));
        } catch (const Error &) {
            break; // the reading in one piece after another meets it, and tells it as it does
        }
        const std::size_t at = stretch.find(kBetweenElements);
        if (at != std::string::npos)
            starts.push_back(from + at + 3);
    }
    return starts;
}

// What must follow a part's start for the part to be read by a validator of its own: the
// text goes on with a brace, and far enough for the parser's look-ahead at numbers, as the
// probe's text does.
constexpr std::uint64_t kEnoughAfterCut = 128;

// A text read in parts by two threads at once (see parse_json_element_texts_in_parts).
class PartsReading {
public:
    PartsReading(const JsonPieces &text, std::vector<std::uint64_t> starts, const ElementMark &mark, Unmarked unmarked)
        : text_(text)
        , starts_(std::move(starts))
        , mark_(mark)
        , unmarked_(unmarked)
        , size_(text.size ? text.size() : 0)
        , taken_(starts_.size(), nullptr)
    {
    }

    bool read(const std::function<void(const ElementText &)> &element)
    {
        // The first two parts are taken before either thread starts: the first thread reads
        // from the text's start, the second from the second part's.
        take(0);
        std::thread second;
        if (starts_.size() > 1) {
            take(1);
            second = std::thread([this] { work(1); });
        }
        std::size_t handedOver = 0;
        Run *last = nullptr;
        try {
            std::thread first([this] { work(0); });
            try {
                last = handOver(element, handedOver);
                stopAll(); // what runs on past the last run handed over is not wanted
            } catch (...) {
                stopAll();
                first.join();
                throw;
            }
            first.join();
        } catch (...) {
            stopAll();
            if (second.joinable())
                second.join();
            throw;
        }
        if (second.joinable())
            second.join();
        Verdict verdict = last->verdict;
        // A later run's validator counts the "[" it was given first.
        if (last->firstPart != 0)
            verdict.faultNear = starts_[last->firstPart] + verdict.faultNear - 1;
        return conclude(text_, verdict, handedOver, element, mark_, unmarked_);
    }

private:
    // One validator's reading, from a part's start on, over that part and the parts it reads
    // on into, up to where the next run is proven to take over, or to the end of the text.
    struct Run {
        Run(std::size_t part, std::size_t cap)
            : firstPart(part)
            , queue(cap)
        {
        }
        enum class End { Running, AtNextRun, Ended };

        const std::size_t firstPart;
        PieceQueue queue;
        std::atomic<bool> dropped = false; // its work is not wanted: a run before it reads on
        // Told by its thread, under the reading's mutex.
        bool startKnown = false; // the first part's start read
        bool startFit = false;
        End end = End::Running;
        std::size_t nextRunPart = 0; // with End::AtNextRun
        Verdict verdict;             // with End::Ended
    };

    // Marks `part` taken by a new run; under the mutex, or before the threads start.
    Run *take(std::size_t part)
    {
        // A run's checked pieces wait until the runs before it are handed over: at most the
        // text after its start, and an eighth of the text more for their elements' places.
        const std::uint64_t after = size_ > starts_[part] ? size_ - starts_[part] : 0;
        const auto cap = std::size_t(std::max<std::uint64_t>(after, CheckedPiece::kPieceSize) + size_ / 8);
        runs_.push_back(std::make_unique<Run>(part, cap));
        taken_[part] = runs_.back().get();
        return runs_.back().get();
    }
    bool taken(std::size_t part) const { return part < taken_.size() && taken_[part] != nullptr; }

    // A thread's work: the run of its first part, then of each later part not yet taken.
    void work(std::size_t part)
    {
        platform::block_signals_in_this_thread();
        Run *run = nullptr;
        {
            const std::lock_guard lock(mutex_);
            run = taken_[part];
        }
        CheckedPiece spare;
        while (run != nullptr) {
            readRun(*run, spare);
            std::unique_lock lock(mutex_);
            run = nullptr;
            if (!readingOn_ && !stoppedAll_) {
                for (std::size_t next = part + 1; next < taken_.size(); ++next) {
                    if (!taken(next)) {
                        part = next;
                        run = take(next);
                        break;
                    }
                }
            }
        }
    }

    // Tells whether the run's start is fit, the first time only.
    void tellStart(Run &run, bool fit)
    {
        const std::lock_guard lock(mutex_);
        if (!run.startKnown) {
            run.startKnown = true;
            run.startFit = fit;
            changed_.notify_all();
        }
    }

    void endRun(Run &run, Run::End end, Verdict verdict, std::size_t nextRunPart = 0)
    {
        {
            const std::lock_guard lock(mutex_);
            run.end = end;
            run.verdict = std::move(verdict);
            run.nextRunPart = nextRunPart;
            changed_.notify_all();
        }
        run.queue.close();
    }

    // Reads a run; the piece its checker read into last, when not queued, is `spare` for the
    // thread's next run, so that a thread's runs read into one piece where they can.
    void readRun(Run &run, CheckedPiece &spare)
    {
        PieceChecker checker(run.queue, mark_, unmarked_, std::move(spare));
        readRunWith(run, checker);
        spare = checker.takePiece();
    }

    void readRunWith(Run &run, PieceChecker &checker)
    {
        std::size_t part = run.firstPart;
        std::uint64_t offset = starts_[part];
        bool startTold = run.firstPart == 0;
        bool toEnd = false; // reading on to the text's end, whatever the parts
        try {
            if (run.firstPart != 0)
                checker.validator().feed("[");
            for (;;) {
                const std::uint64_t partEnd = toEnd || part + 1 == starts_.size() ? UINT64_MAX : starts_[part + 1];
                const auto readPiece = read_at(text_, offset, partEnd);
                Checked checked = checker.checkPieces([&](CheckedPiece &piece) {
                    if (run.dropped.load(std::memory_order_relaxed))
                        return false;
                    if (startTold)
                        return readPiece(piece);
                    // The first piece holds enough to tell whether the start is fit, unless the
                    // text ends first; an unfit start is never used, so nothing more is read.
                    startTold = true;
                    piece.makeRoom(CheckedPiece::kPieceSize);
                    while (piece.size < kEnoughAfterCut) {
                        const std::size_t got = text_.readAt(
                            offset, piece.buffer.get() + piece.size,
                            std::size_t(std::min<std::uint64_t>(piece.capacity - piece.size, partEnd - offset)));
                        if (got == 0)
                            break;
                        piece.size += got;
                        offset += got;
                    }
                    const bool fit = piece.size >= kEnoughAfterCut && piece.buffer[0] == '{';
                    tellStart(run, fit);
                    return fit;
                });
                if (run.dropped.load(std::memory_order_relaxed))
                    checked = Checked::Stopped;
                tellStart(run, false); // unless it was told already
                if (checked != Checked::AllRead || offset != partEnd) {
                    // A fault, the user's stop, or the end of the text.
                    endRun(run, Run::End::Ended, checker.verdict(refused(checked, checker.validator()), nullptr));
                    if (checked != Checked::AllRead)
                        stopRunsAfter(run.firstPart); // their work is not wanted
                    return;
                }
                // At the next part's start: read on into it when no run has taken it;
                // otherwise that run takes over where this one is proven to stand where a
                // top-level element is due and that run's start is fit.
                std::unique_lock lock(mutex_);
                Run *next = taken_[part + 1];
                if (next == nullptr) {
                    taken_[part + 1] = &run;
                    ++part;
                    continue;
                }
                changed_.wait(lock, [next] { return next->startKnown; });
                const bool fit = next->startFit;
                lock.unlock();
                if (fit && checker.dueAnotherTopLevelElement()) {
                    endRun(run, Run::End::AtNextRun, {}, part + 1);
                    return;
                }
                // It is not: this run reads on to the end by itself, and no later run counts.
                stopRunsAfter(run.firstPart);
                toEnd = true;
                ++part;
            }
        } catch (...) {
            tellStart(run, false); // unless it was told already
            endRun(run, Run::End::Ended, checker.verdict(false, std::current_exception()));
            stopRunsAfter(run.firstPart);
        }
    }

    // Stops every run that begins after `part`: what the reading finds from there on is not
    // wanted.
    void stopRunsAfter(std::size_t part)
    {
        const std::lock_guard lock(mutex_);
        readingOn_ = true; // no thread starts another run
        for (const std::unique_ptr<Run> &run : runs_) {
            if (run->firstPart > part) {
                run->dropped = true;
                run->queue.stop();
            }
        }
    }

    void stopAll()
    {
        const std::lock_guard lock(mutex_);
        stoppedAll_ = true;
        for (const std::unique_ptr<Run> &run : runs_) {
            run->dropped = true;
            run->queue.stop();
        }
    }

    // Hands over the elements of the runs in the text's order, each run's once it is the next;
    // returns the last run, whose verdict is the reading's.
    Run *handOver(const std::function<void(const ElementText &)> &element, std::size_t &handedOver)
    {
        Run *run = nullptr;
        {
            const std::lock_guard lock(mutex_);
            run = taken_[0];
        }
        for (;;) {
            hand_over_queued(run->queue, element, handedOver);
            const std::lock_guard lock(mutex_); // the run has ended: its queue is closed
            if (run->end != Run::End::AtNextRun)
                return run;
            run = taken_[run->nextRunPart];
        }
    }

    const JsonPieces &text_;
    const std::vector<std::uint64_t> starts_;
    const ElementMark &mark_;
    const Unmarked unmarked_;
    const std::uint64_t size_; // as far as it can be told
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Run>> runs_;
    std::vector<Run *> taken_; // by part: the run that reads it
    bool readingOn_ = false;   // a run reads on to the end: no more runs start
    bool stoppedAll_ = false;
};

} // namespace

bool parse_json_element_texts(const JsonPieces &text, const std::function<void(const ElementText &)> &element,
                              const ElementMark &mark, Checking checking, Unmarked unmarked)
{
    // With one processor the parts would only wait for each other.
    if (checking == Checking::InPartsWhenLarge && text.readAt && text.size
        && std::thread::hardware_concurrency() != 1) {
        const std::uint64_t size = text.size();
        if (size >= kReadInPartsFrom) {
            std::vector<std::uint64_t> starts = part_starts(text, size);
            if (starts.size() > 1)
                return parse_json_element_texts_in_parts(text, std::move(starts), element, mark, unmarked);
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

bool parse_json_element_texts_in_parts(const JsonPieces &text, std::vector<std::uint64_t> starts,
                                       const std::function<void(const ElementText &)> &element, const ElementMark &mark,
                                       Unmarked unmarked)
{
    // Two threads check the text at once, each a part at a time, the first from the text's
    // start, the second from the second part's, as if an array began there; each then takes
    // the next part no thread has taken, and a thread that reaches the start of a part not
    // taken reads on into it. This thread hands over the elements in the text's order, each
    // run's (one validator's reading) once the runs before it are done, and keeps the later
    // runs' meanwhile. A run's verdict stands only where the run before it, at its start,
    // stands where a top-level element is due (a cut is a guess from the text's spelling);
    // otherwise that run goes on to the end itself and the later runs' work is dropped, so
    // that every text gets exactly the verdict and the elements of a reading from start to
    // end. No reading moves another's place in the file.
    // The parts in order, the first from the start, each long enough to tell whether its
    // start is fit from its own bytes.
    std::sort(starts.begin(), starts.end());
    std::vector<std::uint64_t> parts{0};
    for (const std::uint64_t start : starts) {
        if (start >= parts.back() + kEnoughAfterCut)
            parts.push_back(start);
    }
    return PartsReading(text, std::move(parts), mark, unmarked).read(element);
}

} // namespace quillock
