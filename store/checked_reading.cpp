#include "store/checked_reading.h"

#include "store/files/platform.h"
#include "store/json/json_reader.h"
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
    // Checking the text is the larger part of the work: the validator checks each piece in a
    // thread of its own while this one finds the elements in the pieces checked before it
    // (and the caller writes them out), so the two take the time of the longer, not of both.
    // Only checked pieces reach the scanner; a fault ends the reading there and is thrown
    // here once the pieces before it are done, as a reading in one thread would throw it.
    struct NoLongerWanted { };
    PieceQueue checked;
    std::exception_ptr fault;
    std::thread checker([&text, &checked, &fault] {
        platform::block_signals_in_this_thread();
        try {
            check_json_pieces(text, [&checked](std::string_view piece) {
                if (!checked.push(piece))
                    throw NoLongerWanted();
            });
        } catch (const NoLongerWanted &) {
        } catch (...) {
            fault = std::current_exception();
        }
        checked.close();
    });
    ElementScanner scanner(element);
    try {
        while (const std::optional<std::string_view> piece = checked.pop())
            scanner.feed(*piece);
    } catch (...) {
        checked.stop();
        checker.join();
        throw;
    }
    checker.join();
    if (fault)
        std::rethrow_exception(fault);
    return scanner.topLevelIsArray();
}

} // namespace quillock
