// Qt's own words (the message boxes' buttons, a box's context menu) follow the user's
// locale once Qt's translations are loaded at start-up: Chinese under a Chinese locale,
// English as before under the others.

#include "window/qt_translations.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace quillock;

class TestQtTranslations : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void toolkitWordsFollowTheLocale_data();
    void toolkitWordsFollowTheLocale();
};

// Each case starts with no translation loaded.
void TestQtTranslations::cleanup()
{
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestQtTranslations::toolkitWordsFollowTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("undo"); // the first entry of a box's context menu
    QTest::newRow("Chinese") << QStringLiteral("zh_CN") << true << QStringLiteral("确定") << QStringLiteral("是(&Y)")
                             << QStringLiteral("否(&N)") << QStringLiteral("撤消(&U)");
    QTest::newRow("C") << QStringLiteral("C") << false << QStringLiteral("OK") << QStringLiteral("&Yes")
                       << QStringLiteral("&No") << QStringLiteral("&Undo");
    // Debian ships an English catalogue too: loading it changes nothing.
    QTest::newRow("English") << QStringLiteral("en_US") << true << QStringLiteral("OK") << QStringLiteral("&Yes")
                             << QStringLiteral("&No") << QStringLiteral("&Undo");
}

void TestQtTranslations::toolkitWordsFollowTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, loaded);
    QFETCH(QString, ok);
    QFETCH(QString, yes);
    QFETCH(QString, no);
    QFETCH(QString, undo);
    QCOMPARE(install_qt_translations(*qApp, QLocale(locale)), loaded);

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
    QCOMPARE(box.button(QMessageBox::No)->text(), no);

    QLineEdit line;
    const std::unique_ptr<QMenu> menu(line.createStandardContextMenu());
    QVERIFY(!menu->actions().isEmpty());
    QCOMPARE(menu->actions().first()->text().section(QLatin1Char('\t'), 0, 0), undo);
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
