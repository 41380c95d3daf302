#include "store/store_file.h"

#include "store/atomic_file.h"
#include "store/error.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/store_lock.h"

#include <string>
#include <string_view>
#include <utility>

namespace quillock {

namespace {

Error not_an_array(const std::string &name) { return Error(Error::Kind::NotAnArray, name); }

// The file's text as the parser asks for it, piece by piece.
JsonPieces pieces_of(FileChunks &chunks, const std::string &name)
{
    return {name, [&chunks] { return chunks.next(); }, [&chunks] { chunks.restart(); }};
}

// Runs `parse` (which says whether the top level is an array) over the store's text, read
// in pieces; Error when it is not an array.
template <class Parse>
void parse_store(const QString &path, Parse parse)
{
    const std::string name = path.toStdString();
    FileChunks chunks(path);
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

JsonArray read_store(const QString &path)
{
    // Through the same reading in pieces as every change of the store.
    JsonArray elements;
    parse_store(path, [&elements](const JsonPieces &text) {
        return parse_json_elements(text, [&elements](JsonValue &&element) { elements.push_back(std::move(element)); });
    });
    return elements;
}

void scan_store(const QString &path, const std::function<void(const JsonValue &)> &visit)
{
    parse_store(path, [&visit](const JsonPieces &text) {
        return parse_json_elements(text, [&visit](JsonValue &&element) { visit(element); });
    });
}

void scan_store_members(const QString &path, std::span<const std::string_view> names,
                        const std::function<void(MemberTexts)> &visit)
{
    parse_store(path, [&](const JsonPieces &text) { return parse_json_member_texts(text, names, visit); });
}

namespace {

// The store's one text form of an array written element by element into `file`: "[", the
// elements separated by ", ", and "]".
class ArrayText {
public:
    explicit ArrayText(AtomicFile &file)
        : file_(file)
    {
        file_.append("[");
    }

    void add(const JsonValue &element)
    {
        piece_.assign(separator());
        append_json_text(piece_, element);
        file_.append(piece_);
    }
    // An element already in the text form.
    void addText(std::string_view elementText)
    {
        file_.append(separator());
        file_.append(elementText);
    }
    void finish() { file_.append("]"); }

private:
    std::string_view separator() { return std::exchange(first_, false) ? std::string_view() : ", "; }

    AtomicFile &file_;
    std::string piece_; // reused, so that an element costs no allocation of its own
    bool first_ = true;
};

} // namespace

void write_store(const JsonArray &elements, const QString &path)
{
    AtomicFile file(path);
    ArrayText text(file);
    for (const JsonValue &element : elements)
        text.addText(text_to_write(element, path));
    text.finish();
    file.commit();
}

namespace {

// Reads the store and writes its new text element by element as the parser completes
// them, so that neither the old nor the new text is ever held whole: drops the first record
// equal to `removed` (when given; Error, with nothing written, when there is none) and
// appends `appended` (when given). Every other element is written back in the one text form.
//
// The whole cycle holds the store's lock, from before the read until after the new text
// has been renamed into place, so that two changes of one store never both start from the
// same old text and one of them is lost.
void rewrite(const QString &path, const Record *removed, const Record *appended, std::chrono::milliseconds lockWait)
{
    const std::string name = path.toStdString();
    // Opened first, so that a missing or unreadable store is reported as such.
    LockedStore store(path, lockWait);
    // No other rewrite can be running now: a temporary file of ours beside the store was
    // left by a rewrite that was killed, and holds records nobody needs.
    if (store.locked())
        remove_stale_temporaries(path);

    AtomicFile file(path);
    ArrayText text(file);
    bool dropped = false;
    const bool isArray = parse_json_elements(pieces_of(store.chunks(), name), [&](JsonValue &&element) {
        const JsonObject *record = element.asObject();
        if (removed && !dropped && record && *record == *removed)
            dropped = true;
        else
            text.add(element);
    });
    if (!isArray)
        throw not_an_array(name);
    if (removed && !dropped)
        throw Error(Error::Kind::RecordNotInStore, name);
    if (appended)
        text.addText(text_to_write(*appended, path));
    text.finish();
    file.commit();
}

} // namespace

void append_record(const Record &record, const QString &path, std::chrono::milliseconds lockWait)
{
    rewrite(path, nullptr, &record, lockWait);
}

void remove_record(const Record &record, const QString &path, std::chrono::milliseconds lockWait)
{
    rewrite(path, &record, nullptr, lockWait);
}

void move_to_end(const Record &before, const Record &after, const QString &path, std::chrono::milliseconds lockWait)
{
    rewrite(path, &before, &after, lockWait);
}

void write_scratch(const Record &record, const QString &path)
{
    // It holds a record with its masked password: never through a link into some other
    // file, never readable by anyone else.
    save_atomically(path, text_to_write(record, path), AtomicFile::Mode::OwnerOnly);
}

Record read_scratch(const QString &path)
{
    const std::string name = path.toStdString();
    JsonValue value = parse_json(read_whole_file(path), name);
    JsonObject *record = value.asObject();
    if (!record)
        throw Error(Error::Kind::NotARecord, name);
    return std::move(*record);
}

} // namespace quillock
