// Timings of the store layer on generated stores of 1,000, 10,000 and 100,000 records.
// The stores are generated when a benchmark first needs them, in a temporary folder:
// content from a fixed seed, pads from encrypt(), so each run measures the same shapes.

#include "bench/common/store_generator.h"
#include "store/error.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace quillock;

namespace {

using bench::Generator;

struct StoreFixture {
    QString path;       // the store as the program writes it
    std::string text;   // its bytes
    JsonArray elements; // its records in memory
    Record extra;       // the record the append cycle adds
};

QTemporaryDir *g_folder = nullptr;

const StoreFixture &store_of(std::size_t records)
{
    static std::map<std::size_t, std::unique_ptr<StoreFixture>> stores;
    std::unique_ptr<StoreFixture> &slot = stores[records];
    if (!slot) {
        slot = std::make_unique<StoreFixture>();
        Generator generate(Generator::store_seed(records));
        slot->elements.reserve(records);
        for (std::size_t i = 0; i < records; ++i)
            slot->elements.emplace_back(generate.record());
        slot->extra = generate.record();
        slot->path = g_folder->filePath(QStringLiteral("kernwl-%1.ini").arg(records));
        write_store(system_file_system(), slot->elements, slot->path);
        slot->text = store_json_text(slot->elements);
        std::fprintf(stderr, "generated %zu records: %zu bytes, %.1f bytes a record\n", records, slot->text.size(),
                     double(slot->text.size()) / double(records));
    }
    return *slot;
}

// Puts the store back to its generated content, outside the timed part. Synced, as the
// program's own previous rewrite leaves it, so the timed rewrite does not pay for this one.
void restore(const StoreFixture &store)
{
    QFile file(store.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(store.text.data(), qint64(store.text.size())) != qint64(store.text.size()) || !file.flush()
        || ::fsync(file.handle()) != 0)
        std::abort();
}

void set_store_counters(benchmark::State &state, const StoreFixture &store)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(store.elements.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(store.text.size()));
}

void BM_ReadStore(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        JsonArray elements = read_store(system_file_system(), store.path);
        benchmark::DoNotOptimize(elements.data());
    }
    set_store_counters(state, store);
}

void BM_WriteStore(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        write_store(system_file_system(), store.elements, store.path);
    set_store_counters(state, store);
}

// What adding one record costs the program: lock and read the store afresh, rewrite it
// whole with the record at the end.
void BM_AppendCycle(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        append_record(system_file_system(), store.extra, store.path);
        state.PauseTiming();
        restore(store);
        state.ResumeTiming();
    }
    set_store_counters(state, store);
}

// The two halves of a rewrite without the disk: the text form, and parsing it.
void BM_StoreJsonText(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = store_json_text(store.elements);
        benchmark::DoNotOptimize(text.data());
    }
    set_store_counters(state, store);
}

void BM_ParseJson(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        JsonValue value = parse_json(store.text, "kernwl.ini");
        benchmark::DoNotOptimize(&value);
    }
    set_store_counters(state, store);
}

// Checking a store's text, the work a lookup, a listing or a rewrite waits for: the quick
// validator, and the strict parser that checked it before and still names the faults, as
// the program runs it when it only checks. Both get the text in the 256 KiB pieces the file
// is read in.
constexpr std::size_t kFilePiece = 256 * 1024;

void BM_ValidateStore(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    const std::string_view text = store.text;
    for (auto _ : state) {
        JsonValidator validator;
        bool valid = true;
        for (std::size_t at = 0; at < text.size() && valid; at += kFilePiece)
            valid = validator.feed(text.substr(at, kFilePiece));
        valid = valid && validator.finish();
        if (!valid)
            std::abort();
    }
    set_store_counters(state, store);
}

void BM_ParserCheckStore(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    const std::string_view text = store.text;
    std::size_t at = 0;
    const JsonPieces pieces{"kernwl.ini",
                            [&] {
                                const std::string_view piece = text.substr(std::min(at, text.size()), kFilePiece);
                                at += piece.size();
                                return piece;
                            },
                            [&] { at = 0; }};
    for (auto _ : state) {
        at = 0;
        try {
            check_json_strictly(pieces);
        } catch (const Error &) {
            std::abort();
        }
    }
    set_store_counters(state, store);
}

// Unmasking every password of a store, as a search through all records would.
void BM_DecryptStore(benchmark::State &state)
{
    const StoreFixture &store = store_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (const JsonValue &element : store.elements) {
            const Record &record = *element.asObject();
            std::string password
                = decrypt(number_member(record, member::password), number_member(record, member::keys));
            benchmark::DoNotOptimize(password.data());
        }
    }
    set_store_counters(state, store);
}

std::vector<std::string> sample_passwords()
{
    Generator generate(0x5eed);
    std::vector<std::string> passwords(1024);
    for (std::string &password : passwords)
        password = generate.password();
    return passwords;
}

void BM_Encrypt(benchmark::State &state)
{
    const std::vector<std::string> passwords = sample_passwords();
    std::size_t next = 0;
    for (auto _ : state) {
        MaskedPassword masked = encrypt(passwords[next++ % passwords.size()]);
        benchmark::DoNotOptimize(&masked);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Decrypt(benchmark::State &state)
{
    std::vector<MaskedPassword> masked;
    for (const std::string &password : sample_passwords())
        masked.push_back(encrypt(password));
    std::size_t next = 0;
    for (auto _ : state) {
        const MaskedPassword &m = masked[next++ % masked.size()];
        std::string password = decrypt(m.masked, m.pad);
        benchmark::DoNotOptimize(password.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Hand-made records meant to cost the program time.

// A record of `count` members "member 0" onwards, each holding its number.
Record record_of_many_members(int count)
{
    Record record;
    record.members.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        record.members.push_back({"member " + std::to_string(i), JsonValue::number(std::to_string(i))});
    return record;
}

Record reversed(Record record)
{
    std::reverse(record.members.begin(), record.members.end());
    return record;
}

// Record equality against the same members in the opposite order.
void BM_RecordEqualityManyMembers(benchmark::State &state)
{
    const Record record = record_of_many_members(static_cast<int>(state.range(0)));
    const Record lookedUp = reversed(record);
    for (auto _ : state) {
        bool equal = record == lookedUp;
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What the delete action costs for a record of 100,000 members (its username the last) in a
// store of 1,000 ordinary records: the store locked and read, the record found by its
// username and kept out of the new text, the rest rewritten.
void BM_DeleteRecordOfManyMembers(benchmark::State &state)
{
    const StoreFixture &small = store_of(1000);
    Record record = record_of_many_members(static_cast<int>(state.range(0)));
    record.members.push_back({std::string(member::username), JsonValue::string("many members")});
    JsonArray elements = small.elements;
    elements.emplace_back(record);
    const std::string text = store_json_text(elements);
    const QString path = g_folder->filePath(QStringLiteral("many-members.ini"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            std::abort();
        file.close();
        state.ResumeTiming();
        StoreChange change(system_file_system(), path, member::username, "many members", [](const Record &found) {
            return member_text_equals(found, member::username, "many members");
        });
        if (!change.takeRecord())
            std::abort();
        change.commit(nullptr);
    }
}

// Copying or showing the password of a record whose numbers have three million digits:
// refused before any arithmetic.
void BM_UnmaskOverlongNumber(benchmark::State &state)
{
    Record record;
    // 1 and zeros, built in place: GCC 12 warns falsely (-Wrestrict) about "1" + a string at -O3.
    std::string digits(static_cast<std::size_t>(state.range(0)), '0');
    digits.front() = '1';
    record.members = {{std::string(member::keys), JsonValue::number(digits)},
                      {std::string(member::password), JsonValue::number(digits)}};
    for (auto _ : state) {
        try {
            std::string password
                = decrypt(number_member(record, member::password), number_member(record, member::keys));
            benchmark::DoNotOptimize(password.data());
        } catch (const Error &) {
        }
    }
}

void store_sizes(benchmark::internal::Benchmark *b)
{
    // At least a second each, so that even the largest store is timed over several runs.
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

} // namespace

BENCHMARK(BM_ReadStore)->Apply(store_sizes);
BENCHMARK(BM_WriteStore)->Apply(store_sizes);
BENCHMARK(BM_AppendCycle)->Apply(store_sizes);
BENCHMARK(BM_StoreJsonText)->Apply(store_sizes);
BENCHMARK(BM_ParseJson)->Apply(store_sizes);
BENCHMARK(BM_ValidateStore)->Apply(store_sizes);
BENCHMARK(BM_ParserCheckStore)->Apply(store_sizes);
BENCHMARK(BM_DecryptStore)->Apply(store_sizes);
BENCHMARK(BM_Encrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordEqualityManyMembers)->Arg(4)->Arg(16)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteRecordOfManyMembers)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnmaskOverlongNumber)->Arg(3000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    g_folder = &folder;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
