// Runs the quick validator and the strict parser on every input and fails on any
// disagreement: the validator must accept exactly the texts the parser accepts, whether it
// gets the text whole or in pieces of any size, and whether or not it finds the elements
// in the same pass; the elements it finds must be the element scanner's, with the same
// verdicts on their written form; and reading a text in pieces for its elements (the one
// pass the store's reading takes) must fail exactly when the parser refuses the text, with
// the parser's own message, and give the same when it reads the text in parts at once,
// wherever they begin.

#include "store/checked_reading.h"
#include "store/error.h"
#include "store/json/element_scanner.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Found {
    std::string bytes;
    bool inWrittenForm;
    bool operator==(const Found &) const = default;
};

struct Elements {
    bool valid = false;
    bool isArray = false;
    std::vector<Found> found;
};

quillock::ElementScanner::Sink collector(std::vector<Found> &found)
{
    return [&found](const quillock::ElementText &e) { found.push_back({std::string(e.bytes), e.inWrittenForm}); };
}

bool valid_in_pieces(std::string_view text, std::size_t size)
{
    quillock::JsonValidator validator;
    for (std::size_t at = 0; at < text.size(); at += size) {
        if (!validator.feed(text.substr(at, size)))
            return false;
    }
    return validator.finish();
}

// The validator's one pass with the elements found, in pieces of `size` bytes.
Elements one_pass(std::string_view text, std::size_t size)
{
    Elements out;
    const quillock::ElementScanner::Sink sink = collector(out.found);
    quillock::JsonValidator validator(&sink);
    bool fed = true;
    for (std::size_t at = 0; fed && at < text.size(); at += size)
        fed = validator.feed(text.substr(at, size));
    out.valid = fed && validator.finish();
    out.isArray = validator.topLevelIsArray();
    return out;
}

// The element scanner's reading of a text the parser accepted.
Elements scanned(std::string_view text)
{
    Elements out;
    quillock::ElementScanner scanner(collector(out.found));
    scanner.feed(text);
    out.valid = true;
    out.isArray = scanner.topLevelIsArray();
    return out;
}

// The error message of reading the text's elements in pieces of `size` bytes, or "" when
// the text was accepted; the elements handed over go to `found`. With parts' starts, the
// text is read in those parts at once.
std::string element_texts_error(std::string_view text, std::size_t size, Elements &found,
                                const std::vector<std::uint64_t> &starts = {})
{
    std::size_t offset = 0;
    quillock::JsonPieces pieces{"fuzz input",
                                [text, size, &offset] {
                                    const std::string_view piece = text.substr(std::min(offset, text.size()), size);
                                    offset += piece.size();
                                    return piece;
                                },
                                [&offset] { offset = 0; }};
    pieces.readAt = [text, size](std::uint64_t at, char *buffer, std::size_t room) {
        const std::string_view piece
            = text.substr(std::size_t(std::min<std::uint64_t>(at, text.size())), std::min(room, size));
        std::copy(piece.begin(), piece.end(), buffer);
        return piece.size();
    };
    pieces.size = [text] { return std::uint64_t(text.size()); };
    try {
        found.isArray = starts.empty()
            ? quillock::parse_json_element_texts(pieces, collector(found.found))
            : quillock::parse_json_element_texts_in_parts(pieces, starts, collector(found.found));
    } catch (const quillock::Error &e) {
        return e.what();
    }
    found.valid = true;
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
    // The one pass finds the scanner's elements, with the same verdicts, however it is cut.
    const Elements expected = accepted ? scanned(text) : Elements{};
    for (const std::size_t pieceSize : {std::size_t(1), std::size_t(7), sizes[6], std::max<std::size_t>(size, 1)}) {
        const Elements found = one_pass(text, pieceSize);
        if (found.valid != accepted)
            std::abort();
        if (accepted && (found.isArray != expected.isArray || found.found != expected.found))
            std::abort();
    }
    // The store's reading: the checking thread hands the elements over piece by piece.
    Elements read;
    if (element_texts_error(text, size == 0 ? std::size_t(1) : std::size_t(1 + data[size - 1] % 32), read) != fault)
        std::abort();
    if (accepted && (read.isArray != expected.isArray || read.found != expected.found))
        std::abort();

    // Read in parts at once, it gives exactly what reading it in one gives: in two, cut
    // anywhere (a byte picks where) or just before the first brace past the middle, and in a
    // part before every brace (the first sixteen). White space after the text leaves enough
    // after any cut for a part to be read by a validator of its own.
    const std::string padded = std::string(text) + std::string(160, ' ');
    Elements inOne;
    const std::string inOneFault = element_texts_error(padded, 64, inOne);
    std::vector<std::vector<std::uint64_t>> readings;
    if (size > 1)
        readings.push_back({0, 1 + (std::uint64_t(data[1]) * 256 + data[0]) % (size - 1)});
    if (const std::size_t brace = text.find('{', size / 2); brace != std::string_view::npos && brace > 0)
        readings.push_back({0, brace});
    std::vector<std::uint64_t> atBraces{0};
    for (std::size_t brace = text.find('{', 1); brace != std::string_view::npos && atBraces.size() < 17;
         brace = text.find('{', brace + 1))
        atBraces.push_back(brace);
    if (atBraces.size() > 2)
        readings.push_back(atBraces);
    for (const std::vector<std::uint64_t> &starts : readings) {
        Elements inParts;
        if (element_texts_error(padded, 1 + (starts[1] % 64), inParts, starts) != inOneFault)
            std::abort();
        if (inParts.valid && (inParts.isArray != inOne.isArray || inParts.found != inOne.found))
            std::abort();
    }
    return 0;
}
