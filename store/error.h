#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// The one failure type of the program. It carries what went wrong as a kind and its
// details (the file, the byte, the system's error number, the member or record), never
// words for the user: the window's catalogue turns it into the text a person reads, and
// only the window decides how a failure is shown. what() is a short English form of the
// same facts, built in one place, for the standard error stream of tools and for tests of
// the store alone.
class Error : public std::exception {
public:
    enum class Kind : std::uint8_t {
        // Reading a file.
        FileNotFound,   // file
        IsFolder,       // file
        NotRegularFile, // file: a device, a pipe or a socket
        ReadFailed,     // file, systemError
        // Writing a file.
        WriteFailed,           // file, and systemError or cause
        WriteTargetIsFolder,   // file
        WriteTargetNotRegular, // file
        WriteTargetIsLink,     // file: a file the program never writes through a link
        // The new content is in place, but a power cut may still undo it: never thrown,
        // only returned by a commit (see AtomicFile).
        FolderOpenFailed, // file, systemError: its folder could not be opened to sync it
        FolderSyncFailed, // file, systemError
        StoreBusy,        // file: another copy of the program kept it locked too long
        LockFailed,       // file, systemError: locking it failed for another reason than "busy"
        // A file's text.
        ByteOrderMark, // file
        InvalidUtf8,   // file, byte
        InvalidJson,   // file, byte, jsonFault (and detail for JsonFault::Other, limit for TooDeep)
        NotAnArray,    // file
        NotARecord,    // file: the scratch file holds something else
        TextNotUtf8,   // byte: a text about to be written
        // A record's members.
        MissingMember,         // member
        NotNonNegativeInteger, // member
        NumberTooLong,         // member; limit: the most digits allowed
        PasswordTooLong,       // limit: the most UTF-8 bytes a password may have
        NotAnInteger,          // excerpt: the first characters of the text
        UnmaskedNotUtf8,
        CannotUnmask,      // file, username (empty: the record has none), cause
        RandomUnavailable, // the secure random source
        // Found above the store, by the program that uses it: outsideFault is its number in
        // that program's own list, which also says what file and detail hold for it. The
        // store never throws it; it is here so that every failure is this one type.
        Outside,
    };

    // Why a text is not valid JSON.
    enum class JsonFault : std::uint8_t {
        Syntax,
        Incomplete,
        TooDeep,          // limit holds the most levels of nesting allowed
        LoneSurrogate,    // a \uD800-\uDFFF escape without its pair: texts are kept as UTF-8
        ExponentTooLarge, // beyond what the reader can represent
        BadHexDigit,      // a \u escape without its four hexadecimal digits
        ContentAfterValue,
        Other, // detail holds the parser's own words
    };

    // A fault with no details beyond the file (which may be empty).
    Error(Kind kind, std::string file = {});

    // Named constructors for the faults that carry more than a file.
    static Error system(Kind kind, std::string file, int systemError);
    static Error writeFailed(std::string file, const Error &cause);
    static Error json(std::string file, std::uint64_t byte, JsonFault fault, std::string detail = {},
                      std::uint64_t limit = 0);
    static Error invalidUtf8(std::string file, std::uint64_t byte);
    static Error textNotUtf8(std::uint64_t byte);
    static Error member(Kind kind, std::string name);
    static Error numberTooLong(std::string name, std::uint64_t maxDigits);
    static Error passwordTooLong(std::uint64_t maxBytes);
    static Error notAnInteger(std::string_view text);
    static Error cannotUnmask(std::string file, std::string username, const Error &cause);
    static Error outside(std::uint8_t fault, std::string file = {}, std::string detail = {});

    // The same fault, and besides it temporary files that could not be removed after it
    // (their paths): they stay until a later change of the file removes them.
    Error withLeftovers(std::vector<std::string> paths) const;

    Kind kind() const { return kind_; }
    const std::string &file() const { return file_; }
    std::uint64_t byte() const { return byte_; }     // where in the file or text the fault is
    std::uint64_t limit() const { return limit_; }   // the bound that was passed
    int systemError() const { return systemError_; } // errno of the call that failed
    JsonFault jsonFault() const { return jsonFault_; }
    const std::string &memberName() const { return member_; }   // the name of a record's member
    const std::string &username() const { return username_; }   // the username of the record at fault
    const std::string &excerpt() const { return excerpt_; }     // the start of a text that is at fault
    const std::string &detail() const { return detail_; }       // the words of the library that found the fault
    std::uint8_t outsideFault() const { return outsideFault_; } // see Kind::Outside
    const Error *cause() const { return cause_.get(); }         // the fault underneath this one
    const std::vector<std::string> &leftovers() const { return leftovers_; } // see withLeftovers

    const char *what() const noexcept override { return what_.c_str(); }

private:
    Error &finish(); // builds what_ once the details are in

    Kind kind_;
    std::string file_;
    std::uint64_t byte_ = 0;
    std::uint64_t limit_ = 0;
    int systemError_ = 0;
    JsonFault jsonFault_ = JsonFault::Syntax;
    std::string member_;
    std::string username_;
    std::string excerpt_;
    std::string detail_;
    std::uint8_t outsideFault_ = 0;
    std::shared_ptr<const Error> cause_;
    std::vector<std::string> leftovers_;
    std::string what_;
};

} // namespace quillock
