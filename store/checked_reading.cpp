#include "store/checked_reading.h"

#include "store/files/platform.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"
#include "store/json/json_writer.h"
#include "store/json/written_members.h"
#include "store/piece_queue.h"

#include <algorithm>
#include <cstdint>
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
        element(ElementText{piece.bytesOf(found), found.inWrittenForm});
}

} // namespace

bool parse_json_element_texts(const JsonPieces &text, const std::function<void(const ElementText &)> &element)
{
    // One pass checks the text and finds its elements (the validator with a sink), in a
    // thread of its own that reads the file's pieces too, at most a few pieces ahead of
    // this one, which hands the elements to the caller (who looks into them or writes them
    // out), so that the two take the time of the longer, not of both. Only elements whose
    // every byte the check has passed reach the caller. A fault ends the checking there; a
    // fault the reading meets is thrown here once the pieces before it are done, as a
    // reading in one thread would throw it; a fault in the text is named by the parser.
    PieceQueue checked;
    std::exception_ptr readFault;
    bool refused = false;
    bool isArray = false;
    std::uint64_t faultNear = 0;
    std::thread checker([&] {
        platform::block_signals_in_this_thread();
        CheckedPiece piece;
        JsonValidator *pass = nullptr;
        const ElementScanner::Sink found = [&piece, &pass](const ElementText &e) {
            const char *const bytes = piece.buffer.get();
            if (e.bytes.data() >= bytes && e.bytes.data() < bytes + piece.size) {
                piece.elements.push_back({std::size_t(e.bytes.data() - bytes), e.bytes.size(), false, e.inWrittenForm});
            } else {
                // Begun in an earlier piece: its gathered bytes are taken over as they are.
                piece.gathered = pass->takeGathered();
                piece.elements.push_back({0, piece.gathered.size(), true, e.inWrittenForm});
            }
        };
        JsonValidator validator(&found);
        pass = &validator;
        try {
            bool wanted = true;
            for (;;) {
                piece = checked.spare();
                if (!read_piece(text, piece))
                    break;
                // The elements the check passed before a fault in this piece go on too.
                refused = !validator.feed(piece.bytes());
                wanted = checked.push(std::move(piece));
                if (refused || !wanted)
                    break;
            }
            if (wanted && !refused && !validator.finish())
                refused = true;
        } catch (...) {
            readFault = std::current_exception();
        }
        isArray = validator.topLevelIsArray();
        faultNear = validator.faultNear();
        checked.close();
    });
    std::size_t handedOver = 0;
    try {
        while (const CheckedPiece *piece = checked.pop()) {
            hand_over(*piece, element);
            handedOver += piece->elements.size();
        }
    } catch (...) {
        checked.stop();
        checker.join();
        throw;
    }
    checker.join();
    if (readFault)
        std::rethrow_exception(readFault);
    if (!refused)
        return isArray;
    // The parser reads the text again in this thread and names the fault.
    return judge_refused_elements(text, faultNear, handedOver, element);
}

} // namespace quillock
