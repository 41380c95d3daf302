#include "store/store_file.h"

#include "store/atomic_file.h"
#include "store/error.h"
#include "store/json_reader.h"
#include "store/json_writer.h"

#include <algorithm>

namespace quillock {

namespace {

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
    const bool isArray = parse_json_elements(read_whole_file(path), name, [&visit](JsonValue &&element) { visit(element); });
    if (!isArray)
        throw Error(name + ": the top level is not an array");
}

void write_store(const JsonArray &elements, const QString &path)
{
    save_atomically(path, text_to_write(elements, path));
}

void remove_first_equal(JsonArray &elements, const Record &record, const QString &path)
{
    const auto found = std::find_if(elements.begin(), elements.end(), [&](const JsonValue &element) {
        const JsonObject *object = element.asObject();
        return object && *object == record;
    });
    if (found == elements.end())
        throw Error(path.toStdString() + ": the record is not in the store");
    elements.erase(found);
}

void append_record(const Record &record, const QString &path)
{
    JsonArray elements = read_store(path);
    elements.emplace_back(record);
    write_store(elements, path);
}

void remove_record(const Record &record, const QString &path)
{
    JsonArray elements = read_store(path);
    remove_first_equal(elements, record, path);
    write_store(elements, path);
}

void move_to_end(const Record &before, const Record &after, const QString &path)
{
    JsonArray elements = read_store(path);
    remove_first_equal(elements, before, path);
    elements.emplace_back(after);
    write_store(elements, path);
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
