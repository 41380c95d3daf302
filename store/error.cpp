/*
 * Turns a fault's kind and details into the one English line that what() returns, and builds the
 * faults that carry details. A named constructor makes an Error from its kind, fills in the fields
 * that kind needs, then calls finish(), which has english() read them back through the accessors
 * and stores the finished text. The text is a snapshot, so a field set after the last finish()
 * would not show in what(). A wrapping fault keeps its own copy of the cause and quotes the
 * cause's text.
 */
#include "store/error.h"

#include <cstring>

namespace quillock {

namespace {

// Null means there is no fixed wording. The caller then shows the parser's own words from
// detail().
const char *json_reason(Error::JsonFault fault)
{
    switch (fault) {
    case Error::JsonFault::Syntax:
        return "syntax error";
    case Error::JsonFault::Incomplete:
        return "incomplete JSON";
    case Error::JsonFault::TooDeep:
        return nullptr; // named with the limit below
    case Error::JsonFault::LoneSurrogate:
        return "a UTF-16 surrogate escape without its pair";
    case Error::JsonFault::ExponentTooLarge:
        return "exponent too large";
    case Error::JsonFault::ContentAfterValue:
        return "unexpected content after the value";
    case Error::JsonFault::BadHexDigit:
        return "expected hex digit";
    case Error::JsonFault::Other:
        break;
    }
    return nullptr;
}

// The English form of a fault, without the file's name.
std::string english(const Error &e)
{
    using Kind = Error::Kind;
    // strerror(0) would yield a text for "no error", so a fault without an error number gets an
    // empty string. The result is copied at once because strerror may reuse its buffer.
    const std::string errnoText = e.systemError() ? std::strerror(e.systemError()) : "";
    // The cause's what() already begins with its own file name, if it has one, so a nested message
    // can name two files.
    const std::string cause = e.cause() ? e.cause()->what() : "";
    switch (e.kind()) {
    case Kind::FileNotFound:
        return "file not found";
    case Kind::IsFolder:
        return "is a folder, not a file";
    case Kind::NotRegularFile:
        return "is not a regular file (a device, a pipe or a socket)";
    case Kind::ReadFailed:
        return "cannot be read: " + errnoText;
    case Kind::WriteFailed:
        // A cause wins over the error number: writeFailed() sets only the cause, system() only the
        // number.
        return "cannot be written: " + (e.cause() ? cause : errnoText);
    case Kind::WriteTargetIsFolder:
        return "cannot be written: it is a folder";
    case Kind::WriteTargetNotRegular:
        return "cannot be written: it is not a regular file";
    case Kind::WriteTargetIsLink:
        return "cannot be written: it is a symbolic link";
    case Kind::FolderOpenFailed:
        return "written, but its folder cannot be opened to sync it: " + errnoText;
    case Kind::FolderSyncFailed:
        return "written, but its folder cannot be synced: " + errnoText;
    case Kind::StoreBusy:
        return "another copy of the program kept it locked too long; nothing was changed";
    case Kind::LockFailed:
        return "cannot be locked: " + errnoText + "; nothing was changed";
    case Kind::ByteOrderMark:
        return "starts with a byte-order mark, which a JSON text may not";
    case Kind::InvalidUtf8:
        return "not valid UTF-8 at byte " + std::to_string(e.byte());
    case Kind::InvalidJson: {
        // Must come before json_reason(), which returns null for TooDeep and would let the detail
        // be shown instead of the limit. Byte 12 with limit 64 gives "not valid JSON at byte 12
        // (nested deeper than 64 levels)".
        if (e.jsonFault() == Error::JsonFault::TooDeep)
            return "not valid JSON at byte " + std::to_string(e.byte()) + " (nested deeper than "
                + std::to_string(e.limit()) + " levels)";
        const char *reason = json_reason(e.jsonFault());
        return "not valid JSON at byte " + std::to_string(e.byte()) + " (" + (reason ? std::string(reason) : e.detail())
            + ")";
    }
    case Kind::NotAnArray:
        return "the top level is not an array";
    case Kind::NotARecord:
        return "does not hold a record";
    case Kind::TextNotUtf8:
        return "a text in it is not valid UTF-8 (at byte " + std::to_string(e.byte()) + " of the text)";
    case Kind::MissingMember:
        return "the record has no \"" + e.memberName() + "\" member";
    case Kind::NotNonNegativeInteger:
        return "the record's \"" + e.memberName() + "\" is not a non-negative integer";
    case Kind::NumberTooLong:
        return "the record's \"" + e.memberName() + "\" has more than " + std::to_string(e.limit()) + " digits";
    case Kind::PasswordTooLong:
        return "the password is longer than " + std::to_string(e.limit()) + " bytes";
    case Kind::NotAnInteger:
        return "\"" + e.excerpt() + "\" is not a non-negative integer";
    case Kind::UnmaskedNotUtf8:
        return "the stored password does not unmask to UTF-8 text";
    case Kind::CannotUnmask: {
        const std::string which = e.username().empty() ? std::string("a record without a username")
                                                       : "the record of \"" + e.username() + "\"";
        return "the password of " + which + " cannot be unmasked: " + cause;
    }
    case Kind::RandomUnavailable:
        return "the secure random source is not available";
    case Kind::Outside:
        // to_string promotes the 8-bit number to int, so fault 7 prints as "7" and not as a
        // character.
        return "fault " + std::to_string(e.outsideFault()) + " of the program that uses the store"
            + (e.detail().empty() ? std::string() : ": " + e.detail());
    }
    // Reached only by a value that is none of the enumerators. With no default label, compilers
    // can warn when a new kind lacks its wording.
    return "unknown fault";
}

} // namespace

Error::Error(Kind kind, std::string file)
    : kind_(kind)
    , file_(std::move(file))
{
    // Kinds without further details are complete here; for the others this text is provisional and
    // is replaced by the named constructor's own finish().
    finish();
}

Error &Error::finish()
{
    // Assigned, not appended, so finish() can run again on the same object without repeating
    // anything. With file "a.json", FileNotFound reads "a.json: file not found"; an empty file
    // drops the prefix and its colon.
    what_ = file_.empty() ? english(*this) : file_ + ": " + english(*this);
    for (const std::string &leftover : leftovers_)
        what_ += "; the temporary file " + leftover + " could not be removed";
    return *this;
}

Error Error::system(Kind kind, std::string file, int systemError)
{
    Error e(kind, std::move(file));
    e.systemError_ = systemError;
    // finish() returns a reference to the local e; returning by value copies it before e is
    // destroyed.
    return e.finish();
}

Error Error::writeFailed(std::string file, const Error &cause)
{
    Error e(Kind::WriteFailed, std::move(file));
    // Copied because the cause is often a caught exception that ends with its handler. Copies of
    // this Error share the one immutable cause.
    e.cause_ = std::make_shared<const Error>(cause);
    return e.finish();
}

// The detail is worded only for JsonFault::Other and the limit only for TooDeep; with other faults
// they stay readable through the accessors but do not appear in what().
Error Error::json(std::string file, std::uint64_t byte, JsonFault fault, std::string detail, std::uint64_t limit)
{
    Error e(Kind::InvalidJson, std::move(file));
    e.byte_ = byte;
    e.jsonFault_ = fault;
    e.detail_ = std::move(detail);
    e.limit_ = limit;
    return e.finish();
}

Error Error::invalidUtf8(std::string file, std::uint64_t byte)
{
    Error e(Kind::InvalidUtf8, std::move(file));
    e.byte_ = byte;
    return e.finish();
}

Error Error::textNotUtf8(std::uint64_t byte)
{
    Error e(Kind::TextNotUtf8);
    e.byte_ = byte;
    return e.finish();
}

// For kinds whose wording needs the member's name alone. NumberTooLong also prints a limit, which
// would read 0 from here.
Error Error::member(Kind kind, std::string name)
{
    Error e(kind);
    e.member_ = std::move(name);
    return e.finish();
}

Error Error::numberTooLong(std::string name, std::uint64_t maxDigits)
{
    Error e(Kind::NumberTooLong);
    e.member_ = std::move(name);
    e.limit_ = maxDigits;
    return e.finish();
}

Error Error::passwordTooLong(std::uint64_t maxBytes)
{
    Error e(Kind::PasswordTooLong);
    e.limit_ = maxBytes;
    return e.finish();
}

Error Error::notAnInteger(std::string_view text)
{
    constexpr std::size_t kShown = 40; // enough to recognise it, never a whole huge token
    Error e(Kind::NotAnInteger);
    // substr stops at the end of a shorter text: 12 characters are kept whole, 100 are cut to the
    // first 40, and an empty text gives an empty excerpt.
    e.excerpt_ = std::string(text.substr(0, kShown));
    return e.finish();
}

Error Error::cannotUnmask(std::string file, std::string username, const Error &cause)
{
    Error e(Kind::CannotUnmask, std::move(file));
    e.username_ = std::move(username);
    e.cause_ = std::make_shared<const Error>(cause);
    return e.finish();
}

Error Error::outside(std::uint8_t fault, std::string file, std::string detail)
{
    Error e(Kind::Outside, std::move(file));
    e.outsideFault_ = fault;
    e.detail_ = std::move(detail);
    return e.finish();
}

Error Error::withLeftovers(std::vector<std::string> paths) const
{
    Error e(*this);
    // Replaces any earlier list instead of adding to it, and leaves the original fault untouched.
    // Two paths add two clauses to the message, an empty list none.
    e.leftovers_ = std::move(paths);
    return e.finish();
}

} // namespace quillock
