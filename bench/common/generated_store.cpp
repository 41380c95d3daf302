#include "bench/common/generated_store.h"

#include "bench/common/store_generator.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/store_file.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace quillock::bench {

namespace {

std::string target_path(const std::string &folder, const std::string &name)
{
    return folder + "/kernwl-" + name + ".target";
}

std::size_t file_size(const std::string &path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::size_t>(info.st_size);
}

// The side file, written once the store is complete: a store without one is made again.
void write_side_file(const std::string &folder, const std::string &name, const GeneratedStore &store)
{
    std::ofstream side(target_path(folder, name), std::ios::trunc);
    side << store.records << '\n'
         << store.target << '\n'
         << store.targetName << '\n'
         << (store.writerForm ? 1 : 0) << '\n'
         << store.about << '\n';
    if (!side.flush())
        throw std::runtime_error("cannot write " + target_path(folder, name));
}

// A store's text, written through one buffer to a file beside it that takes the store's
// name only once complete, so that an interrupted run leaves no half store behind.
class StoreText {
public:
    explicit StoreText(std::string path)
        : path_(std::move(path))
        , partial_(path_ + ".part")
        , file_(std::fopen(partial_.c_str(), "wb"))
    {
        if (!file_)
            throw std::runtime_error("cannot create " + partial_);
        std::setvbuf(file_, nullptr, _IOFBF, std::size_t(1) << 20);
    }
    StoreText(const StoreText &) = delete;
    StoreText &operator=(const StoreText &) = delete;
    ~StoreText()
    {
        if (file_) {
            std::fclose(file_);
            std::remove(partial_.c_str());
        }
    }

    void put(std::string_view text)
    {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            throw std::runtime_error("cannot write " + partial_);
    }
    // `count` copies of `piece`, through a block of many copies at a time.
    void repeat(std::string_view piece, std::size_t count)
    {
        const std::size_t perBlock
            = std::max<std::size_t>(1, (std::size_t(1) << 20) / std::max<std::size_t>(1, piece.size()));
        std::string block;
        block.reserve(piece.size() * std::min(count, perBlock));
        for (std::size_t i = 0; i < std::min(count, perBlock); ++i)
            block += piece;
        for (; count >= perBlock; count -= perBlock)
            put(block);
        put(std::string_view(block).substr(0, piece.size() * count));
    }
    void finish()
    {
        std::FILE *file = std::exchange(file_, nullptr);
        if (std::fclose(file) != 0 || std::rename(partial_.c_str(), path_.c_str()) != 0)
            throw std::runtime_error("cannot write " + path_);
    }

private:
    std::string path_;
    std::string partial_;
    std::FILE *file_;
};

// The record every shape's lookups aim at: an ordinary record whose username no other
// record of the shape has.
Record target_record(Generator &generate)
{
    const MaskedPassword masked = encrypt(generate.password());
    return make_record(masked.pad, "bench.target@example.org", masked.masked, generate.remark());
}

// Ends a store of `before` records with the record the lookups aim at, and the array.
void end_with_target(StoreText &out, GeneratedStore &store, Generator &generate, std::size_t before)
{
    const Record target = target_record(generate);
    out.put(", ");
    out.put(store_json_text(target));
    out.put("]");
    store.records = before + 1;
    store.target = before;
    store.targetName = *text_member(target, member::username);
}

// "empty": [{},{},...] as a hand edit could leave it, without the spaces the program
// writes, so that 94 MiB hold 33 million elements; the ordinary record sits 1,000
// elements before the end. The program's own rewrite of it is a third longer.
constexpr std::size_t kEmptyObjects = 33'000'000;
constexpr std::size_t kEmptyAfterTarget = 1000;

void write_empty_objects(StoreText &out, GeneratedStore &store, Generator &generate)
{
    const Record target = target_record(generate);
    store.records = kEmptyObjects;
    store.target = kEmptyObjects - kEmptyAfterTarget - 1;
    store.targetName = *text_member(target, member::username);
    store.writerForm = false;
    store.about = "33,000,000 empty objects [{},{},...] written without spaces, and one ordinary record 1,000 "
                  "elements before the end";
    out.put("[");
    out.repeat("{},", store.target);
    out.put(store_json_text(target));
    out.repeat(",{}", kEmptyAfterTarget);
    out.put("]");
}

// "remark": one record whose remark is 100,000,000 characters of ASCII words. ASCII,
// because the budget is counted in multiples of the store's size and ASCII is the
// heaviest text per byte of the store: a written byte is a byte of UTF-8 and two of a
// QString, where a CJK character's six written bytes (its \uXXXX escape) become three
// bytes of UTF-8 and two of a QString.
constexpr std::size_t kLongRemarkBlock = 1'000'000;
constexpr std::size_t kLongRemarkBlocks = 100;

std::string ascii_words(Generator &generate, std::size_t length)
{
    static constexpr std::array<std::string_view, 16> words
        = {"bank", "mail",  "work", "home",  "router", "server", "forum", "shop",
           "game", "cloud", "old",  "spare", "login",  "notes",  "phone", "backup"};
    std::string out;
    out.reserve(length + 8);
    while (out.size() < length) {
        out += generate.pick(words);
        out += ' ';
    }
    out.resize(length);
    out.back() = '.';
    return out;
}

void write_long_remark(StoreText &out, GeneratedStore &store, Generator &generate)
{
    constexpr std::size_t kBefore = 4, kAfter = 3;
    out.put("[");
    for (std::size_t i = 0; i < kBefore; ++i) {
        out.put(store_json_text(generate.record()));
        out.put(", ");
    }
    // The record with its remark empty, cut before the remark's closing quote, then the
    // remark written in blocks.
    const MaskedPassword masked = encrypt(generate.password());
    const std::string head
        = store_json_text(make_record(masked.pad, "long.remark@example.org", masked.masked, std::string()));
    out.put(std::string_view(head).substr(0, head.size() - 2)); // up to `"inf": "`
    out.repeat(ascii_words(generate, kLongRemarkBlock), kLongRemarkBlocks);
    out.put("\"}");
    for (std::size_t i = 0; i < kAfter; ++i) {
        out.put(", ");
        out.put(store_json_text(generate.record()));
    }
    end_with_target(out, store, generate, kBefore + 1 + kAfter);
    store.about = "one record with a remark of 100,000,000 ASCII characters, among 8 ordinary records";
}

// "digits": records whose pad and masked password have 3,000,000 random digits each, as
// no password the program masks could give; listing and rewriting never unmask them, so
// they need not be a real pad and its masked password.
constexpr std::size_t kLongNumberDigits = 3'000'000;
constexpr std::size_t kLongNumberRecords = 5;

std::string random_digits(Generator &generate, std::size_t count)
{
    std::string digits(count, '0');
    digits[0] = static_cast<char>('1' + generate.below(9));
    for (std::size_t i = 1; i < count; ++i)
        digits[i] = static_cast<char>('0' + generate.below(10));
    return digits;
}

void write_long_numbers(StoreText &out, GeneratedStore &store, Generator &generate)
{
    out.put("[");
    out.put(store_json_text(generate.record()));
    out.put(", ");
    out.put(store_json_text(generate.record()));
    for (std::size_t i = 0; i < kLongNumberRecords; ++i) {
        Record record;
        record.members = {
            {std::string(member::keys), JsonValue::number(random_digits(generate, kLongNumberDigits))},
            {std::string(member::username), JsonValue::string("digits" + std::to_string(i + 1) + "@example.org")},
            {std::string(member::password), JsonValue::number(random_digits(generate, kLongNumberDigits))},
            {std::string(member::inf), JsonValue::string(generate.remark())},
        };
        out.put(", ");
        out.put(store_json_text(record));
        out.put(", ");
        out.put(store_json_text(generate.record()));
    }
    end_with_target(out, store, generate, 2 + 2 * kLongNumberRecords);
    store.about = "5 records whose pad and masked password have 3,000,000 digits each, among 8 ordinary records";
}

} // namespace

bool is_shape(std::string_view name) { return std::find(kShapes.begin(), kShapes.end(), name) != kShapes.end(); }

std::string store_path(const std::string &folder, const std::string &name)
{
    return folder + "/kernwl-" + name + ".ini";
}

GeneratedStore generate_store(const std::string &folder, std::size_t records)
{
    if (records < 2)
        throw std::invalid_argument("a generated store holds at least two records");
    const std::string name = std::to_string(records);
    Generator generate(Generator::store_seed(records));
    JsonArray elements;
    elements.reserve(records);
    for (std::size_t i = 0; i < records; ++i)
        elements.emplace_back(generate.record());

    // The first index at which each username occurs; the target is the last record that
    // is the first of its name.
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(records);
    for (std::size_t i = 0; i < records; ++i)
        first.try_emplace(*text_member(*elements[i].asObject(), member::username), i);
    std::size_t target = records - 1;
    while (first.at(*text_member(*elements[target].asObject(), member::username)) != target)
        --target; // ends at the latest: index 0 is always the first of its name

    GeneratedStore store;
    store.path = store_path(folder, name);
    store.records = records;
    store.target = target;
    store.targetName = *text_member(*elements[target].asObject(), member::username);
    std::remove(target_path(folder, name).c_str());
    write_store(system_file_system(), elements, QString::fromStdString(store.path));
    store.bytes = file_size(store.path);
    char about[160];
    std::snprintf(about, sizeof about,
                  "%zu realistic records: e-mail-like usernames, CJK remarks, masked passwords, %.0f bytes each",
                  records, double(store.bytes) / double(records));
    store.about = about;
    write_side_file(folder, name, store);
    return store;
}

GeneratedStore generate_shape(const std::string &folder, std::string_view shape)
{
    const auto index = static_cast<std::size_t>(std::find(kShapes.begin(), kShapes.end(), shape) - kShapes.begin());
    if (index == kShapes.size())
        throw std::invalid_argument("no store shape is called " + std::string(shape));
    const std::string name(shape);
    GeneratedStore store;
    store.path = store_path(folder, name);
    std::remove(target_path(folder, name).c_str());
    Generator generate(0x5ba9e000u + index);
    StoreText out(store.path);
    if (shape == "empty")
        write_empty_objects(out, store, generate);
    else if (shape == "remark")
        write_long_remark(out, store, generate);
    else
        write_long_numbers(out, store, generate);
    out.finish();
    store.bytes = file_size(store.path);
    write_side_file(folder, name, store);
    return store;
}

GeneratedStore generate_named(const std::string &folder, const std::string &name)
{
    if (is_shape(name))
        return generate_shape(folder, name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("'" + name + "' is neither a record count nor a store shape");
    return generate_store(folder, std::stoul(name));
}

bool load_generated_store(const std::string &folder, const std::string &name, GeneratedStore &out)
{
    std::ifstream side(target_path(folder, name));
    GeneratedStore store;
    store.path = store_path(folder, name);
    int writerForm = 0;
    if (!(side >> store.records >> store.target) || store.target >= store.records)
        return false;
    if (!is_shape(name) && std::to_string(store.records) != name)
        return false;
    side.ignore(1); // the line break after the index
    if (!std::getline(side, store.targetName) || store.targetName.empty() || !(side >> writerForm))
        return false;
    side.ignore(1);
    if (!std::getline(side, store.about))
        return false;
    store.writerForm = writerForm != 0;
    store.bytes = file_size(store.path);
    if (store.bytes == 0)
        return false;
    out = std::move(store);
    return true;
}

} // namespace quillock::bench
