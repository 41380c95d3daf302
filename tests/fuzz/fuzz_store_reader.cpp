// Feeds arbitrary bytes to the store reader and the record decoding. Nothing may crash,
// every text the reader accepts must come back unchanged through the store's own text form
// and a second read, and reading the text in pieces (as a store file is read) must give
// the same elements, the same list cells and the same error message as reading it whole;
// each element's bytes, found without building it, must be that element, and be said to
// be in the written form exactly when the writer would write them so.

#include "store/checked_reading.h"
#include "store/error.h"
#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void decode_records(const quillock::JsonValue &value)
{
    const quillock::JsonArray *elements = value.asArray();
    if (!elements)
        return;
    for (const quillock::JsonValue &element : *elements) {
        const quillock::Record *record = element.asObject();
        if (!record)
            continue;
        for (std::string_view name : {quillock::member::username, quillock::member::inf, quillock::member::password})
            (void)quillock::member_text(*record, name);
        try {
            const quillock::BigUInt masked = quillock::number_member(*record, quillock::member::password);
            const quillock::BigUInt pad = quillock::number_member(*record, quillock::member::keys);
            if (masked.bitLength() <= 8 * 4096) // keep each input quick
                (void)quillock::decrypt(masked, pad);
        } catch (const quillock::Error &) {
        }
    }
}

constexpr std::string_view kCellNames[]
    = {quillock::member::username, quillock::member::inf, quillock::member::password};

// The text in pieces of `size` bytes.
quillock::JsonPieces pieces_of(std::string_view text, std::size_t size, std::size_t &offset)
{
    return {"fuzz input",
            [text, size, &offset] {
                const std::string_view piece = text.substr(std::min(offset, text.size()), size);
                offset += piece.size();
                return piece;
            },
            [&offset] { offset = 0; }};
}

// Reading in pieces agrees with reading whole: `whole` is the value read whole, or nothing
// with `fault` its error message.
void check_pieces(std::string_view text, std::size_t size, const std::optional<quillock::JsonValue> &whole,
                  const std::string &fault)
{
    std::vector<quillock::JsonValue> elements;
    std::vector<std::string> cells;
    std::vector<quillock::ElementText> elementTexts;
    std::vector<std::string> elementBytes;
    std::string error;
    std::string elementTextsError;
    bool isArray = false;
    bool elementTextsFromArray = false;
    try {
        std::size_t offset = 0;
        isArray = quillock::parse_json_elements(pieces_of(text, size, offset),
                                                [&](quillock::JsonValue &&e) { elements.push_back(std::move(e)); });
        offset = 0;
        quillock::parse_json_member_texts(pieces_of(text, size, offset), kCellNames, [&](quillock::MemberTexts texts) {
            for (const quillock::MemberText &cell : texts)
                cells.push_back(quillock::text_of(cell));
        });
    } catch (const quillock::Error &e) {
        error = e.what();
    }
    try {
        std::size_t offset = 0;
        elementTextsFromArray
            = quillock::parse_json_element_texts(pieces_of(text, size, offset), [&](const quillock::ElementText &e) {
                  elementTexts.push_back(e);
                  elementBytes.emplace_back(e.bytes);
              });
    } catch (const quillock::Error &e) {
        elementTextsError = e.what();
    }
    if (elementTextsError != error)
        std::abort();
    if (!whole) {
        if (error != fault)
            std::abort();
        return;
    }
    if (!error.empty() || elementTextsFromArray != isArray)
        std::abort();
    // Each element's bytes are the element, and they are in the written form exactly when
    // the writer would write them so.
    if (elementTexts.size() != elements.size())
        std::abort();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const quillock::JsonValue element = quillock::parse_json(elementBytes[i], "element");
        const std::string written = quillock::store_json_text(element);
        if (!(element == elements[i]) || elementTexts[i].inWrittenForm != (written == elementBytes[i]))
            std::abort();
    }
    const quillock::JsonArray *array = whole->asArray();
    if (isArray != (array != nullptr))
        std::abort();
    if (!array)
        return;
    if (quillock::store_json_text(quillock::JsonArray(std::move(elements))) != quillock::store_json_text(*array))
        std::abort();
    std::vector<std::string> expected;
    for (const quillock::JsonValue &element : *array) {
        if (const quillock::Record *record = element.asObject()) {
            for (std::string_view name : kCellNames)
                expected.push_back(quillock::member_text(*record, name));
        }
    }
    if (cells != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // The first byte picks the piece size, so that pieces cut the text everywhere.
    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[0] % 32;
    quillock::JsonValue value;
    try {
        value = quillock::parse_json(text, "fuzz input");
    } catch (const quillock::Error &e) {
        check_pieces(text, pieceSize, std::nullopt, e.what());
        return 0;
    }
    check_pieces(text, pieceSize, value, {});
    decode_records(value);
    const std::string written = quillock::store_json_text(value);
    const quillock::JsonValue reread = quillock::parse_json(written, "written text");
    if (!(reread == value) || quillock::store_json_text(reread) != written)
        std::abort();
    return 0;
}
