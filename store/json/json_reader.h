#pragma once

// Strict reading of JSON texts, whole or in pieces.

#include "store/json/element_scanner.h"
#include "store/json/json_limits.h"
#include "store/json/json_validator.h"
#include "store/json/json_value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillock {

// Parses one whole JSON text (RFC 8259) strictly: no byte-order mark, UTF-8 only, nothing
// after the value. Integers keep every digit; of duplicate member names the last value
// is kept at the first name's position. Throws Error naming `source` and the fault,
// the byte and the fault (Error kinds ByteOrderMark, InvalidUtf8, InvalidJson).
JsonValue parse_json(std::string_view text, std::string_view source);

// A text that arrives in pieces, such as a large file read piece by piece.
struct JsonPieces {
    std::string_view source;                // what error messages name
    std::function<std::string_view()> next; // the next piece; empty at the end
    // Starts again from the first piece. Only a fault calls it: the text is read once more
    // up to just past the fault, so that the fault is named exactly as for a whole text.
    std::function<void()> restart;
    // Optional: the next piece read straight into `buffer`, at most `size` bytes; how many,
    // 0 at the end. A reader that keeps its pieces reads them so, sparing a copy of each.
    std::function<std::size_t(char *buffer, std::size_t size)> nextInto = {};
    // Optional, for a reader that reads parts of the text at once: at most `size` bytes from
    // `offset` into `buffer`, how many (0 past the end), not moving where next() reads; and
    // the text's size as far as it can be told (0 when it cannot).
    std::function<std::size_t(std::uint64_t offset, char *buffer, std::size_t size)> readAt = {};
    std::function<std::uint64_t()> size = {};
};

// The strict parser alone over a text in pieces, building nothing: the check the quick
// validator spares every reading that finds no fault, and the judge it hands a fault to.
// Throws Error naming the fault, as parse_json_elements does. (The benchmarks time it
// against the validator.)
void check_json_strictly(const JsonPieces &text);

// The same strict parse of a text in pieces whose top level should be an array, handing
// each element to `element` as soon as it is complete instead of keeping them all: the same
// checks and errors as parse_json of the whole text. Returns false when the text is valid
// JSON but its top level is not an array. Elements handed over before a later fault is
// found are not trustworthy: act on them only once this has returned.
bool parse_json_elements(const JsonPieces &text, const std::function<void(JsonValue &&)> &element);

// The same check as parse_json_elements by the quick validator, which finds no fault in a
// text the parser accepts and accepts no text the parser refuses, finding in the same pass
// the elements of a top-level array: each goes to `element` once checked, with whether it is
// in the store's written form (as ElementScanner tells it). The parser stays the judge of a
// text the validator refuses, and names its fault. Returns false when the text is valid
// JSON but its top level is not an array; throws Error on any fault. Elements handed over
// before a later fault is found are not trustworthy: act on them only once this has returned.
bool check_json_elements(const JsonPieces &text, const ElementScanner::Sink &element);

// The rest of check_json_elements once a validator given the same sink has refused the
// text read so far, near byte `faultNear`, after `handedOver` elements went to the sink: the
// parser reads the text again from its start and throws the fault it names; should it find
// none, the elements after those follow as the parser checks them, and the result is
// check_json_elements's.
bool judge_refused_elements(const JsonPieces &text, std::uint64_t faultNear, std::size_t handedOver,
                            const ElementScanner::Sink &element);

} // namespace quillock
