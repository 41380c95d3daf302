#include "store/store_file.h"

#include "store/checked_reading.h"
#include "store/error.h"
#include "store/files/atomic_file.h"
#include "store/files/store_lock.h"
#include "store/json/byte_search.h"
#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/json/written_form.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillock {

namespace {

Error not_an_array(const std::string &name) { return Error(Error::Kind::NotAnArray, name); }

// The scratch file that goes with the store `path`: in the same folder, under its fixed name.
QString scratch_beside(const QString &path)
{
    return QFileInfo(path).dir().filePath(QString::fromLatin1(kScratchFileName));
}

// The file's text as the parser asks for it, piece by piece.
JsonPieces pieces_of(FileChunks &chunks, const std::string &name)
{
    return {
        name,
        [&chunks] { return chunks.next(); },
        [&chunks] { chunks.restart(); },
        [&chunks](char *buffer, std::size_t size) { return chunks.nextInto(buffer, size); },
        [&chunks](std::uint64_t offset, char *buffer, std::size_t size) { return chunks.readAt(offset, buffer, size); },
        [&chunks] { return chunks.size(); }};
}

// Runs `parse` (which says whether the top level is an array) over the store's text, read
// in pieces; Error when it is not an array.
template <class Parse>
void parse_store(FileSystem &files, const QString &path, Parse parse)
{
    const std::string name = path.toStdString();
    FileChunks chunks(files, path);
    if (!parse(pieces_of(chunks, name)))
        throw not_an_array(name);
}

// The text form of what is about to be written; a text that cannot be written is reported
// as the file's failure, before the file is touched.
template <class Value>
std::string text_to_write(const Value &value, const QString &path)
{
    try {
        return store_json_text(value);
    } catch (const Error &e) {
        throw Error::writeFailed(path.toStdString(), e);
    }
}

} // namespace

JsonArray read_store(FileSystem &files, const QString &path)
{
    // Through the same reading in pieces as every change of the store.
    JsonArray elements;
    parse_store(files, path, [&elements](const JsonPieces &text) {
        return parse_json_elements(text, [&elements](JsonValue &&element) { elements.push_back(std::move(element)); });
    });
    return elements;
}

namespace {

// Whether bytes in the written form may hold a member named `member` (with its colon and
// space, as written) whose text is `text`: as a string, or as a value of another kind
// written as the text itself. Deeper members may pass too.
class MemberTextSearch {
public:
    MemberTextSearch(const std::string &member, const std::string &asString, const std::string &asOther)
        : asString_(member + asString)
        , asOther_(member + asOther)
        , otherKindPossible_(!asOther.empty()
                             && std::string_view("-0123456789tfn[{").find(asOther.front()) != std::string_view::npos)
    {
    }

    bool mayHold(std::string_view bytes) const
    {
        return asString_.foundIn(bytes) || (otherKindPossible_ && asOther_.foundIn(bytes));
    }

private:
    ByteSearch asString_;
    ByteSearch asOther_;
    bool otherKindPossible_; // only a number, a literal, an array or an object is written so
};

// Of the elements of a store, the records that may have the text `text` in their member
// `name`, built; a record whose bytes show that it cannot have it is never built. Elements
// that are not records are passed over: only a hand edit puts them into the array.
class RecordsWithText {
public:
    RecordsWithText(std::string_view name, std::string_view text)
    {
        try {
            // A missing member has the empty text, which no bytes show.
            if (!text.empty())
                search_.emplace(store_json_text(JsonValue::string(std::string(name)))
                                    + std::string(written_form::kNameSeparator),
                                store_json_text(JsonValue::string(std::string(text))), std::string(text));
        } catch (const Error &) {
            // Not a text the store can hold: every record is built.
        }
    }

    // Whether the element is a record that may have the text: asked in the threads that
    // check the store, while the element's bytes are at hand there, as the mark of the
    // reading (so it may be asked from two threads at once).
    ElementMark mark()
    {
        return [this](const ElementText &element) {
            if (element.bytes.front() != '{')
                return false;
            // Written once: two threads writing it for every record would pass its cache line
            // back and forth between their processors.
            if (!anyRecord_.load(std::memory_order_relaxed))
                anyRecord_.store(true, std::memory_order_relaxed);
            return !(search_ && element.inWrittenForm && !search_->mayHold(element.bytes));
        };
    }

    // The element built, when the mark found it a record that may have the text.
    std::optional<JsonValue> candidate(const ElementText &element, std::string_view source) const
    {
        if (!element.marked)
            return std::nullopt;
        // The parser has checked these bytes already: building the record cannot fail.
        return parse_json(element.bytes, source);
    }

    // Whether any element seen so far was a record.
    bool anyRecord() const { return anyRecord_.load(std::memory_order_relaxed); }

private:
    std::optional<MemberTextSearch> search_;
    std::atomic<bool> anyRecord_ = false;
};

} // namespace

bool scan_records_with(FileSystem &files, const QString &path, std::string_view name, std::string_view text,
                       const std::function<void(Record &&)> &visit)
{
    RecordsWithText records(name, text);
    parse_store(files, path, [&](const JsonPieces &pieces) {
        return parse_json_element_texts(
            pieces,
            [&](const ElementText &element) {
                if (std::optional<JsonValue> record = records.candidate(element, pieces.source))
                    visit(std::move(*record->asObject()));
            },
            records.mark(), Checking::InPartsWhenLarge, Unmarked::Dropped);
    });
    return records.anyRecord();
}

void scan_store_members(FileSystem &files, const QString &path, std::span<const std::string_view> names,
                        const std::function<void(MemberTexts)> &visit)
{
    parse_store(files, path, [&](const JsonPieces &text) { return parse_json_member_texts(text, names, visit); });
}

namespace {

// The store's one text form of an array written element by element into `file`: "[", the
// elements separated as the writer separates them, and "]".
class ArrayText {
public:
    explicit ArrayText(AtomicFile &file)
        : file_(file)
    {
        file_.append("[");
    }

    void add(const JsonValue &element)
    {
        writeRun();
        piece_.assign(separator());
        append_json_text(piece_, element);
        file_.append(piece_);
    }
    // An element already in the text form. Where `moreInBuffer` (ElementText's) says its
    // bytes stay where they are, it is held, and the next element is added to it where it
    // follows it in the same buffer after the writer's separator: a run of neighbours goes
    // out as one, without a copy into the file's batch.
    void addText(std::string_view elementText, bool moreInBuffer = false)
    {
        const char *const runEnd = run_.data() + run_.size();
        if (runGoesOn_ && elementText.data() == runEnd + written_form::kItemSeparator.size()
            && std::string_view(runEnd, written_form::kItemSeparator.size()) == written_form::kItemSeparator) {
            run_
                = std::string_view(run_.data(), run_.size() + written_form::kItemSeparator.size() + elementText.size());
        } else {
            writeRun();
            file_.append(separator());
            run_ = elementText;
        }
        runGoesOn_ = moreInBuffer;
        if (!moreInBuffer)
            writeRun();
    }
    // Writes the elements held: before the buffer they lie in is given back.
    void writeRun()
    {
        if (!run_.empty())
            file_.append(run_);
        run_ = {};
        runGoesOn_ = false;
    }
    void finish()
    {
        writeRun();
        file_.append("]");
    }

private:
    std::string_view separator()
    {
        return std::exchange(first_, false) ? std::string_view() : written_form::kItemSeparator;
    }

    AtomicFile &file_;
    std::string piece_; // reused, so that an element costs no allocation of its own
    bool first_ = true;
    std::string_view run_;   // elements held, not yet written
    bool runGoesOn_ = false; // their bytes stay where they are after this element
};

} // namespace

std::optional<Error> write_store(FileSystem &files, const JsonArray &elements, const QString &path)
{
    AtomicFile file(files, path);
    ArrayText text(file);
    for (const JsonValue &element : elements)
        text.addText(text_to_write(element, path));
    text.finish();
    return file.commit();
}

// The store locked for a rewrite, the temporary files that killed rewrites left beside it
// removed, and its new text begun in a temporary file: what a rewrite holds from before it
// reads the store until the new text is in place. The whole cycle holds the store's lock,
// so that two changes of one store never both start from the same old text and one of
// them is lost. Without commit() the store stays as it was; the lock goes with the object.
//
// When the writing fails must be told apart from when the reading does: a rewrite that
// only appends fails at once, but a change that looks its record up in the
// same reading (StoreChange) still reads the store whole, to find the record and tell the
// user what it found, and fails on the writing at commit(), as a change whose lookup
// succeeded and whose rewrite did not.
class LockedRewrite {
public:
    enum class WriteFailure { Thrown, AtCommit };

    LockedRewrite(FileSystem &files, const QString &path, std::chrono::milliseconds lockWait, WriteFailure writeFailure)
        : files_(files)
        , path_(path)
        , name_(path.toStdString())
        , store_(files, path, lockWait) // opened first, so that a missing or unreadable store is reported as such
        , deferred_(writeFailure == WriteFailure::AtCommit)
    {
        writing([&] {
            file_.emplace(files_, swept(path));
            text_.emplace(*file_);
        });
    }

    const std::string &name() const { return name_; }

    // Reads the store, handing over each element's bytes as the parser checks them, so that
    // neither the old nor the new text is ever held whole. One thread checks: this one,
    // copying every element into the new file, is as busy as the check, and a second checking
    // thread would only take a processor from it (a change at 100,000 records took 2 to 4 ms
    // longer so).
    void read(const std::function<void(const ElementText &)> &element, const ElementMark &mark = {})
    {
        const auto handed = [&](const ElementText &e) {
            element(e);
            // The last element of its buffer, kept or not: the elements kept before it, held
            // to be written as one, go out before their buffer is given back.
            if (!e.moreInBuffer)
                writing([&] { text_->writeRun(); });
        };
        if (!parse_json_element_texts(pieces_of(store_.chunks(), name_), handed, mark, Checking::InOneThread))
            throw not_an_array(name_);
    }

    // Writes an element back in the one text form: copied as it is when it is in that form
    // already, as everything the program wrote is, and written anew (from `built`, when the
    // caller built it already) when a hand edit left it in another.
    void keep(const ElementText &element, std::optional<JsonValue> &built)
    {
        if (element.inWrittenForm) {
            writing([&] { text_->addText(element.bytes, element.moreInBuffer); });
            return;
        }
        if (!built)
            built = parse_json(element.bytes, name_);
        writing([&] { text_->add(*built); });
    }

    void append(const Record &record)
    {
        const std::string text = text_to_write(record, path_);
        writing([&] { text_->addText(text); });
    }

    // Returns what the commit returns: why the folder could not be synced once the new text
    // was in place, if it could not.
    std::optional<Error> commit()
    {
        if (writeFailure_)
            throw *writeFailure_;
        text_->finish();
        return file_->commit();
    }

private:
    // Runs a step of the writing; once one has failed, later steps are skipped, and the
    // failure waits for commit() when it is deferred.
    template <class Step>
    void writing(Step step)
    {
        if (writeFailure_)
            return;
        try {
            step();
        } catch (const Error &failure) {
            if (!deferred_)
                throw;
            writeFailure_ = failure;
            text_.reset();
            file_.reset(); // its temporary file goes now
        }
    }

    // No other rewrite can be running now: a temporary file of ours beside the store was
    // left by a rewrite that was killed, and holds records nobody needs. So does one of the
    // scratch file beside it, with a record's masked password and its pad.
    const QString &swept(const QString &path)
    {
        if (store_.locked()) {
            remove_stale_temporaries(files_, path);
            remove_stale_temporaries(files_, scratch_beside(path), AtomicFile::Mode::OwnerOnly);
        }
        return path;
    }

    FileSystem &files_;
    QString path_;
    std::string name_;
    LockedStore store_;
    bool deferred_;
    std::optional<Error> writeFailure_;
    std::optional<AtomicFile> file_;
    std::optional<ArrayText> text_;
};

namespace {

std::optional<Error> append_once(FileSystem &files, const Record &record, const QString &path,
                                 std::chrono::milliseconds lockWait)
{
    LockedRewrite change(files, path, lockWait, LockedRewrite::WriteFailure::Thrown);
    change.read([&](const ElementText &element) {
        std::optional<JsonValue> built;
        change.keep(element, built);
    });
    change.append(record);
    return change.commit();
}

} // namespace

// A failure names the temporary files it could not remove, once the rewrite has gone.
std::optional<Error> append_record(FileSystem &files, const Record &record, const QString &path,
                                   std::chrono::milliseconds lockWait)
{
    try {
        return append_once(files, record, path, lockWait);
    } catch (const Error &failure) {
        throw with_unremoved_temporaries(failure);
    }
}

StoreChange::StoreChange(FileSystem &files, const QString &path, std::string_view name, std::string_view text,
                         const std::function<bool(const Record &)> &takes, std::chrono::milliseconds lockWait)
    : rewrite_(std::make_unique<LockedRewrite>(files, path, lockWait, LockedRewrite::WriteFailure::AtCommit))
{
    try {
        read(name, text, takes);
    } catch (const Error &failure) {
        rewrite_.reset(); // its temporary file goes first, so that the failure can name it if it stays
        throw with_unremoved_temporaries(failure);
    }
}

void StoreChange::read(std::string_view name, std::string_view text, const std::function<bool(const Record &)> &takes)
{
    RecordsWithText records(name, text);
    rewrite_->read(
        [&](const ElementText &element) {
            // Once a record is taken, the rest are only written back.
            std::optional<JsonValue> built = taken_ ? std::nullopt : records.candidate(element, rewrite_->name());
            if (built && takes(*built->asObject())) {
                taken_ = std::move(*built->asObject());
                return;
            }
            rewrite_->keep(element, built);
        },
        records.mark());
    anyRecord_ = records.anyRecord();
}

StoreChange::~StoreChange() = default;

std::optional<Error> StoreChange::commit(const Record *appended)
{
    if (appended)
        rewrite_->append(*appended);
    std::optional<Error> unsynced = rewrite_->commit();
    rewrite_.reset(); // the new text is in place: the lock is free for the next change
    return unsynced;
}

void write_scratch(FileSystem &files, const Record &record, const QString &path)
{
    // It holds a record with its masked password: never through a link into some other
    // file, never readable by anyone else. It is read back at once, and never after a
    // power loss; the store's own rewrite, next in the same folder, syncs the folder and
    // so its new name too. Two syncs of its own would make every change wait on the disk
    // twice more for nothing.
    save_atomically(files, path, text_to_write(record, path), AtomicFile::Mode::OwnerOnly,
                    AtomicFile::Sync::RenameOnly);
}

Record read_scratch(FileSystem &files, const QString &path)
{
    const std::string name = path.toStdString();
    JsonValue value = parse_json(read_whole_file(files, path), name);
    JsonObject *record = value.asObject();
    if (!record)
        throw Error(Error::Kind::NotARecord, name);
    return std::move(*record);
}

} // namespace quillock
