#pragma once

// Reading a store's text in pieces: a thread of its own reads them from the file, checks
// them and finds their elements in one pass (the JSON room's validator with a sink), a few
// pieces ahead of the caller's thread, which takes the elements of each checked piece, so
// that no unchecked byte reaches a record. A lookup in a large store reads it so in parts,
// two threads at once.

#include "store/json/element_scanner.h"
#include "store/json/json_reader.h"
#include "store/json/written_members.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace quillock {

// The strict parse of parse_json_elements, handing over of each object element of the top-level array only
// the texts of the members named in `names` (printable ASCII without quotes or backslashes),
// in that order: a text as it is, any other value in its written text form, a missing
// member as "". Of a name given twice in an object the last value counts, as when reading
// the element whole. An element already in the written form is read from its bytes without
// being built, and a string with escapes is handed over as its written bytes, to be decoded
// where its text is wanted (text_of). Elements that are not objects are skipped. Returns
// false as parse_json_elements does.
// The texts are valid until the callback returns.
using MemberTexts = std::span<const MemberText>;
bool parse_json_member_texts(const JsonPieces &text, std::span<const std::string_view> names,
                             const std::function<void(MemberTexts)> &element);

// The strict parse of parse_json_elements, handing over each element of the top-level array as its bytes,
// with whether they are already in the store's written form, without building it. Returns
// false as parse_json_elements does.
//
// With `mark`, each element is also handed to `mark` in the thread that checked it, while its
// bytes are still at hand there, and what it says goes with the element as `marked`: work
// that looks at every byte of every element, such as a search, is done there, in parallel
// with the rest, and the caller's thread need not read the bytes again. `mark` may be called
// from two threads at once.
//
// `checking` says whether a large text that can be read at any offset is checked in parts
// by two threads at once (see parse_json_element_texts_in_parts): that suits a caller whose own work
// per element is light (a lookup), not one as busy as the check (the list reading every
// record's cells, a rewrite copying every element into a new file), which would then share
// two processors among three threads.
//
// `unmarked` says whether the elements `mark` refuses are handed over too (marked false) or
// dropped where they were checked: a caller that wants only the marked ones (a lookup)
// then gets them alone, and the pieces that hold none are read into again at once instead
// of waiting for the caller, which spares their memory and its first touch.
using ElementMark = std::function<bool(const ElementText &)>;
enum class Checking { InOneThread, InPartsWhenLarge };
enum class Unmarked { HandedOver, Dropped };
bool parse_json_element_texts(const JsonPieces &text, const std::function<void(const ElementText &)> &element,
                              const ElementMark &mark = {}, Checking checking = Checking::InPartsWhenLarge,
                              Unmarked unmarked = Unmarked::HandedOver);

// The same, with the text read and checked in parts by two threads at once, for a text that
// can be read at any offset (`readAt`): a part begins at 0 and at each of `starts` (one
// less than 128 bytes after the start before it is passed over). The result, the elements and the faults are those of
// parse_json_element_texts wherever the parts begin; only their speed depends on it:
// parse_json_element_texts cuts a large text so, just before elements that share it evenly.
bool parse_json_element_texts_in_parts(const JsonPieces &text, std::vector<std::uint64_t> starts,
                                       const std::function<void(const ElementText &)> &element,
                                       const ElementMark &mark = {}, Unmarked unmarked = Unmarked::HandedOver);

} // namespace quillock
