// The records list's rows as kept: every cell comes back byte for byte, whatever its length
// and content, from any row, however many rows come before it.

#include "list_rows.h"
#include "window/records_model.h"
#include "window/rows.h"

#include <QTest>

#include <string>
#include <vector>

using namespace quillock;
using namespace quillock::testing;

namespace {

using Cells = std::vector<std::string>; // username, remark, masked password, row after row

// A cell of `length` bytes that differs from every other cell of that length in the table:
// its first bytes are its row, the rest every byte value in turn, NUL and bytes of broken
// UTF-8 included.
std::string cellOf(std::size_t length, int row)
{
    std::string cell(length, '\0');
    for (std::size_t at = 0; at < length; ++at)
        cell[at] = static_cast<char>((at + static_cast<std::size_t>(row) * 7) % 256);
    const std::string tag = std::to_string(row) + "|";
    cell.replace(0, std::min(tag.size(), length), tag.substr(0, std::min(tag.size(), length)));
    return cell;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<std::size_t>)

class TestRecordsModel : public QObject {
    Q_OBJECT

private slots:
    void cellsComeBackWhole_data();
    void cellsComeBackWhole();
    void newRowsReplaceTheOldOnes();
    void escapedCellsAreKeptAsWrittenAndReadDecoded();
};

void TestRecordsModel::cellsComeBackWhole_data()
{
    // The lengths of the cells, used in turn, row after row.
    QTest::addColumn<std::vector<std::size_t>>("lengths");
    QTest::addColumn<int>("rows");
    QTest::newRow("no rows") << std::vector<std::size_t>{0} << 0;
    QTest::newRow("one row of empty cells") << std::vector<std::size_t>{0} << 1;
    QTest::newRow("many rows of empty cells") << std::vector<std::size_t>{0} << 1000;
    QTest::newRow("short cells") << std::vector<std::size_t>{0, 1, 5, 126, 127} << 1000;
    QTest::newRow("lengths on both sides of 128 bytes") << std::vector<std::size_t>{127, 128, 129, 255, 256} << 300;
    QTest::newRow("lengths on both sides of 16 KiB") << std::vector<std::size_t>{16383, 16384, 16385, 0, 1} << 100;
    QTest::newRow("lengths on both sides of 2 MiB") << std::vector<std::size_t>{2097151, 2097152, 2097153, 0, 40} << 7;
}

// Rows of cells of every length, added one after another: each cell read back, from the
// first row to the last, has exactly the bytes added.
void TestRecordsModel::cellsComeBackWhole()
{
    QFETCH(std::vector<std::size_t>, lengths);
    QFETCH(int, rows);
    Cells cells;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < RecordsModel::ColumnCount; ++column)
            cells.push_back(cellOf(lengths[cells.size() % lengths.size()], row));

    Rows added;
    added.reserveForStore(100);
    for (std::size_t at = 0; at < cells.size(); at += RecordsModel::ColumnCount)
        added.add({cells[at]}, {cells[at + 1]}, {cells[at + 2]});
    RecordsModel model;
    model.setRows(std::move(added));

    QCOMPARE(model.rowCount(), rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < RecordsModel::ColumnCount; ++column) {
            const std::string &expected = cells[static_cast<std::size_t>(row * RecordsModel::ColumnCount + column)];
            const std::string got = model.text(row, RecordsModel::Column(column));
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("row %1, column %2: %3 bytes, not the %4 added")
                                     .arg(row)
                                     .arg(column)
                                     .arg(got.size())
                                     .arg(expected.size())));
        }
    if (rows > 0) {
        const int last = rows - 1;
        const ListRow shown = listRow(model, last);
        const std::string &username = cells[static_cast<std::size_t>(last * RecordsModel::ColumnCount)];
        QCOMPARE(shown[0], QString::fromUtf8(username.data(), static_cast<qsizetype>(username.size())));
    }
}

// Rows set on a model that held others show only the new ones, from their own first row.
void TestRecordsModel::newRowsReplaceTheOldOnes()
{
    RecordsModel model;
    Rows first;
    for (int row = 0; row < 40; ++row)
        first.add({"old" + std::to_string(row)}, {"remark"}, {"1"});
    model.setRows(std::move(first));
    QCOMPARE(model.rowCount(), 40);

    Rows second;
    second.add({"new"}, {""}, {"22"});
    model.setRows(std::move(second));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.text(0, RecordsModel::Username), std::string("new"));
    QCOMPARE(model.text(0, RecordsModel::Remark), std::string(""));
    QCOMPARE(model.text(0, RecordsModel::Masked), std::string("22"));

    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

// A cell the store holds with escapes is kept as its written bytes, beside plain cells of
// the same bytes: each is read back as its own text, and shown so.
void TestRecordsModel::escapedCellsAreKeptAsWrittenAndReadDecoded()
{
    const std::string written = R"(\u5bc6\u7801\n\ud83d\ude00)";
    const std::string longWritten(64, 'x'); // past one byte of length with the escaped mark
    Rows rows;
    rows.add({written, true}, {written, false}, {longWritten, true});
    rows.add({longWritten, false}, {R"(a\"b)", true}, {"", true});
    RecordsModel model;
    model.setRows(std::move(rows));

    QCOMPARE(model.text(0, RecordsModel::Username), std::string("密码\n😀"));
    QCOMPARE(model.text(0, RecordsModel::Remark), written);
    QCOMPARE(model.text(0, RecordsModel::Masked), longWritten);
    QCOMPARE(model.text(1, RecordsModel::Username), longWritten);
    QCOMPARE(model.text(1, RecordsModel::Remark), std::string("a\"b"));
    QCOMPARE(model.text(1, RecordsModel::Masked), std::string());
    QVERIFY(model.cell(0, RecordsModel::Username).escaped);
    QCOMPARE(model.cell(0, RecordsModel::Username).bytes, std::string_view(written));
    QVERIFY(!model.cell(1, RecordsModel::Username).escaped);
    QCOMPARE(model.index(0, 0).data().toString(), QString::fromUtf8("密码\n😀"));
    QCOMPARE(model.index(0, 1).data().toString(), QString::fromStdString(written));
}

QTEST_MAIN(TestRecordsModel)
#include "tst_records_model.moc"
