// Runs the quick validator and the strict parser on every input and fails on any
// disagreement: the validator must accept exactly the texts the parser accepts, whether it
// gets the text whole or in pieces of any size, and reading a text in pieces for its
// elements (which the validator checks) must fail exactly when the parser refuses the
// text, with the parser's own message.

#include "store/checked_reading.h"
#include "store/error.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool valid_in_pieces(std::string_view text, std::size_t size)
{
    quillock::JsonValidator validator;
    for (std::size_t at = 0; at < text.size(); at += size) {
        if (!validator.feed(text.substr(at, size)))
            return false;
    }
    return validator.finish();
}

// The error message of reading the text's elements in pieces of `size` bytes, or "" when
// the text was accepted.
std::string element_texts_error(std::string_view text, std::size_t size)
{
    std::size_t offset = 0;
    const quillock::JsonPieces pieces{"fuzz input",
                                      [text, size, &offset] {
                                          const std::string_view piece
                                              = text.substr(std::min(offset, text.size()), size);
                                          offset += piece.size();
                                          return piece;
                                      },
                                      [&offset] { offset = 0; }};
    try {
        quillock::parse_json_element_texts(pieces, [](const quillock::ElementText &) {});
    } catch (const quillock::Error &e) {
        return e.what();
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string fault;
    try {
        (void)quillock::parse_json(text, "fuzz input");
    } catch (const quillock::Error &e) {
        fault = e.what();
    }
    const bool accepted = fault.empty();

    if (quillock::JsonValidator::valid(text) != accepted)
        std::abort();
    // Pieces cut through every character, escape, number and literal; the first byte picks
    // one more size, so that the cuts fall everywhere.
    const std::size_t sizes[] = {1, 2, 3, 5, 16, 33, size == 0 ? std::size_t(1) : std::size_t(1 + data[0] % 64)};
    for (const std::size_t pieceSize : sizes) {
        if (valid_in_pieces(text, pieceSize) != accepted)
            std::abort();
    }
    if (element_texts_error(text, size == 0 ? std::size_t(1) : std::size_t(1 + data[size - 1] % 32)) != fault)
        std::abort();
    return 0;
}
