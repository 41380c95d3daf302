#include "store/checked_reading.h"

#include "store/files/platform.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"
#include "store/json/json_writer.h"
#include "store/json/written_members.h"
#include "store/piece_queue.h"

#include <exception>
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
    return parse_json_element_texts(text, [&](const ElementText &found) {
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
    });
}

bool parse_json_element_texts(const JsonPieces &text, const std::function<void(const ElementText &)> &element)
{
    // One pass checks the text and finds its elements (the validator with a sink); the
    // file's pieces are read in a thread of their own, at most a few pieces ahead, so that
    // reading takes none of this thread's time. An element reaches the caller only once the
    // check has passed its last byte. A fault the reading meets is thrown here once the
    // pieces before it are done, as a reading in one thread would throw it.
    PieceQueue read;
    std::exception_ptr readFault;
    std::thread reader([&text, &read, &readFault] {
        platform::block_signals_in_this_thread();
        try {
            for (std::string_view piece = text.next(); !piece.empty(); piece = text.next()) {
                if (!read.push(piece))
                    break; // no longer wanted
            }
        } catch (...) {
            readFault = std::current_exception();
        }
        read.close();
    });
    const auto joinReader = [&read, &reader] {
        read.stop();
        reader.join();
    };
    JsonValidator validator(&element);
    bool sound = true;
    try {
        while (const std::optional<std::string_view> piece = read.pop()) {
            if (!validator.feed(*piece)) {
                sound = false;
                break;
            }
        }
    } catch (...) {
        joinReader();
        throw;
    }
    joinReader();
    if (sound && readFault)
        std::rethrow_exception(readFault);
    if (sound && validator.finish())
        return validator.topLevelIsArray();
    // The parser names the fault, reading the text again in this thread.
    return judge_refused_elements(text, validator, element);
}

} // namespace quillock
