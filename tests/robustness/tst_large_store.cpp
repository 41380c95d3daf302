// The buttons against a store of 50 MB of valid records: every press reads the whole store
// afresh, the list shows all of it, and a rewrite keeps every other record byte for byte.
//
// Under the sanitizers one press on this store takes tens of seconds, so there the store
// meets four presses that between them list it, append to it, look a record up by the
// search box and by a selected row, and rewrite it; the other builds press every button.

#include "bad_store_cases.h"

#include <cstring>

using namespace quillock::testing;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr qsizetype kLargeStoreBytes = 50'000'000;

const BadStore &largeStore()
{
    static const BadStore store = makeLargeStore();
    return store;
}

bool sanitizedSelection(const Press &press)
{
    for (const char *label : {"所有数据", "插入数据", "删除数据 by search box", "修改 by row"})
        if (std::strcmp(press.label, label) == 0)
            return true;
    return false;
}

} // namespace

class TestLargeStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void actionAgainstLargeStore_data();
    void actionAgainstLargeStore();
};

void TestLargeStore::initTestCase() { QVERIFY(largeStore().bytes.size() >= kLargeStoreBytes); }

void TestLargeStore::actionAgainstLargeStore_data()
{
    static const std::vector<BadStore> stores = {largeStore()};
    addRows(stores, kSanitized ? &sanitizedSelection : nullptr);
}

void TestLargeStore::actionAgainstLargeStore() { pressAgainstStore(); }

QTEST_MAIN(TestLargeStore)
#include "tst_large_store.moc"
