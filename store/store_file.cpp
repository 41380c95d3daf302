#include "store/store_file.h"

#include "store/atomic_file.h"
#include "store/error.h"
#include "store/json_reader.h"
#include "store/json_writer.h"

#include <QFileInfo>

#include <algorithm>

namespace quillock {

namespace {

// Runs `parse` over the file's text, read in pieces as the parser goes.
template <class Parse>
bool parse_pieces(const QString &path, const std::string &name, Parse parse)
{
    FileChunks chunks(path);
    const JsonPieces text{name, [&chunks] { return chunks.next(); }, [&path] { return read_whole_file(path); }};
    return parse(text);
}

// The text form of what is about to be written; a text that cannot be written is reported
// as the file's failure, before the file is touched.
template <class Value>
std::string text_to_write(const Value &value, const QString &path)
{
    try {
        return store_json_text(value);
    } catch (const Error &e) {
        throw Error(path.toStdString() + ": cannot be written: " + e.what());
    }
}

} // namespace

JsonArray read_store(const QString &path)
{
    const std::string name = path.toStdString();
    JsonValue value = parse_json(read_whole_file(path), name);
    JsonArray *elements = std::get_if<JsonArray>(&value.data);
    if (!elements)
        throw Error(name + ": the top level is not an array");
    return std::move(*elements);
}

void scan_store(const QString &path, const std::function<void(const JsonValue &)> &visit)
{
    const std::string name = path.toStdString();
    const bool isArray = parse_pieces(path, name, [&visit](const JsonPieces &text) {
        return parse_json_elements(text, [&visit](JsonValue &&element) { visit(element); });
    });
    if (!isArray)
        throw Error(name + ": the top level is not an array");
}

void scan_store_members(const QString &path, std::span<const std::string_view> names, const std::function<void(MemberTexts)> &visit)
{
    const std::string name = path.toStdString();
    const bool isArray = parse_pieces(path, name, [&](const JsonPieces &text) { return parse_json_member_texts(text, names, visit); });
    if (!isArray)
        throw Error(name + ": the top level is not an array");
}

void write_store(const JsonArray &elements, const QString &path)
{
    save_atomically(path, text_to_write(elements, path));
}

namespace {

// Reads the store and builds its new text element by element as the parser completes
// them, so that no copy of all the records is held: drops the first record equal to
// `removed` (when given; Error, with nothing written, when there is none) and appends
// `appended` (when given). Every other element is written back in the one text form.
void rewrite(const QString &path, const Record *removed, const Record *appended)
{
    const std::string name = path.toStdString();
    std::string text;
    text.reserve(static_cast<std::size_t>(std::max<qint64>(QFileInfo(path).size(), 0)) + (appended ? 512 : 0));
    text.push_back('[');
    bool dropped = false;
    const auto separate = [&text] {
        if (text.size() > 1)
            text += ", ";
    };
    const bool isArray = parse_pieces(path, name, [&](const JsonPieces &old) {
        return parse_json_elements(old, [&](JsonValue &&element) {
            if (removed && !dropped) {
                const JsonObject *record = element.asObject();
                if (record && *record == *removed) {
                    dropped = true;
                    return;
                }
            }
            separate();
            append_json_text(text, element);
        });
    });
    if (!isArray)
        throw Error(name + ": the top level is not an array");
    if (removed && !dropped)
        throw Error(name + ": the record is not in the store");
    if (appended) {
        const std::string record = text_to_write(*appended, path);
        separate();
        text += record;
    }
    text.push_back(']');
    save_atomically(path, text);
}

} // namespace

void append_record(const Record &record, const QString &path)
{
    rewrite(path, nullptr, &record);
}

void remove_record(const Record &record, const QString &path)
{
    rewrite(path, &record, nullptr);
}

void move_to_end(const Record &before, const Record &after, const QString &path)
{
    rewrite(path, &before, &after);
}

void write_scratch(const Record &record, const QString &path)
{
    save_atomically(path, text_to_write(record, path));
}

Record read_scratch(const QString &path)
{
    const std::string name = path.toStdString();
    JsonValue value = parse_json(read_whole_file(path), name);
    JsonObject *record = value.asObject();
    if (!record)
        throw Error(name + ": does not hold a record");
    return std::move(*record);
}

} // namespace quillock
