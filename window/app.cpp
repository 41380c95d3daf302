#include "window/app.h"

#include "window/action_guard.h"
#include "window/badge.h"
#include "window/failure_texts.h"
#include "window/fonts.h"
#include "window/palette.h"
#include "window/texts.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <limits>
#include <optional>

namespace quillock {

using texts::qs;

namespace {

enum class Relief { Default, Flat, Raised };

constexpr int kNatural = -1; // the control's own preferred size

// An entry takes any length of text: QLineEdit's default maximum length would silently cut
// a pasted password (or any text) at 32,767 characters, and store a different one.
constexpr int kUnlimitedLength = std::numeric_limits<int>::max();

QString buttonStyle(const char *background, const char *foreground, Relief relief)
{
    const QString colours = QStringLiteral("background-color: %1; color: %2;").arg(qs(background), qs(foreground));
    if (relief == Relief::Flat)
        return QStringLiteral("QPushButton { %1 border: none; padding: 0 6px; }").arg(colours);
    // Raised: a 2-pixel bevel lit from the top left and shaded at the bottom right, reversed
    // while the button is held down. (The style sheet's own "outset" border style only
    // lightens two sides and leaves the shaded ones in the fill colour.)
    const QColor fill(qs(background));
    const QString light = fill.lighter(140).name(), dark = fill.darker(160).name();
    const QString bevel = QStringLiteral("border-style: solid; border-width: 2px;"
                                         "border-top-color: %1; border-left-color: %1; border-bottom-color: %2; border-right-color: %2;");
    return QStringLiteral("QPushButton { %1 %2 padding: 0 6px; }"
                          "QPushButton:pressed { %3 }")
        .arg(colours, bevel.arg(light, dark), bevel.arg(dark, light));
}

// The 15-line greeting banner, each line ending with a line break.
QString greetingBanner()
{
    QStringList lines;
    const auto indented = [](int spaces, const char *text) { return QString(spaces, QLatin1Char(' ')) + qs(text); };
    lines << QString() << qs(texts::kBannerHeading) << QString();
    const int firstIndents[] = {2, 4, 6, 8};
    for (int i = 0; i < 4; ++i)
        lines << indented(firstIndents[i], texts::kBannerVerseOne[i]);
    lines << QString(3, QLatin1Char(' ')) + QString(31, QLatin1Char('*'));
    const int secondIndents[] = {8, 6, 4, 2};
    for (int i = 0; i < 4; ++i)
        lines << indented(secondIndents[i], texts::kBannerVerseTwo[i]);
    lines << QString() << qs(texts::kBannerCredit) + qs(texts::kCommunityAddress) + QString(11, QLatin1Char(' ')) << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

APP::APP(QWidget *master, MessageBoxes &boxes)
    : QObject(master)
    , master(master)
    , boxes_(boxes)
    , secretClipboard_(new SecretClipboard(this))
{
    initWidgets();
}

void APP::log(const QString &message)
{
    text->log(message);
}

void APP::set_log_colour(const QString &colour)
{
    text->set_log_colour(colour);
}

void APP::report_failure(const std::exception &failure)
{
    const QString description = failure_text(failure);
    log(description);
    log(QStringLiteral("\n"));
    boxes_.info(qs(texts::kFailureTitle), description);
}

void APP::initWidgets()
{
    const QString windowBackground = master->palette().color(QPalette::Window).name();

    // Labels with the default look are opaque in the window's default background colour,
    // over the picture and over any control they overlap.
    const QString labelStyle = QStringLiteral("QLabel { background-color: %1; color: %2; }");
    const QString defaultText = master->palette().color(QPalette::WindowText).name();
    const auto label = [&](const char *caption, int x, int y, int width) {
        auto *l = new QLabel(qs(caption), master);
        l->setStyleSheet(labelStyle.arg(windowBackground, defaultText));
        l->setAlignment(Qt::AlignCenter);
        const QSize natural = l->sizeHint();
        l->setGeometry(x, y, width == kNatural ? natural.width() : width, natural.height());
        return l;
    };
    const auto button = [&](const char *caption, std::function<void()> action, int x, int y, int width, int height, const char *background,
                            const char *foreground, Relief relief, std::optional<QFont> font) {
        auto *b = new QPushButton(qs(caption), master);
        b->setStyleSheet(buttonStyle(background, foreground, relief));
        if (font)
            b->setFont(*font);
        b->setFocusPolicy(Qt::TabFocus);
        b->setGeometry(x, y, width == kNatural ? b->sizeHint().width() : width, height);
        connect(b, &QPushButton::clicked, this, [action = std::move(action)] { run_guarded(action); });
        return b;
    };
    // Each entry has a 1-pixel ring that takes its colour while the entry holds the focus.
    const auto entry = [&](int x, int y, int width, int height, const char *background, const char *foreground, const char *ring,
                           const QString &extra = {}) {
        auto *box = new QLineEdit(master);
        const QString fill = background ? QStringLiteral("background-color: %1;").arg(qs(background)) : QString();
        box->setStyleSheet(QStringLiteral("QLineEdit { %1 color: %2; border: 1px solid %3; %4 }"
                                          "QLineEdit:focus { border-color: %5; }")
                               .arg(fill, qs(foreground), windowBackground, extra, qs(ring)));
        box->setGeometry(x, y, width, height);
        box->setMaxLength(kUnlimitedLength);
        return box;
    };
    const auto act = [this](void (APP::*action)()) { return [this, action] { (this->*action)(); }; };

    using namespace palette;
    label(texts::kDataBoxLabel, 10, 22, 60);
    button(texts::kModifyButton, act(&APP::modify_data), 410, 15, 80, 40, kTopButton, kRed, Relief::Flat, fonts::heiti(10, true));
    button(texts::kSearchButton, [this] { search_data(); }, 300, 15, 90, 40, kTopButton, kPurple, Relief::Flat,
           fonts::songti(10, true));
    button(texts::kClearSearchButton, act(&APP::dele_l), 510, 15, kNatural, 40, kTopButton, kRed, Relief::Flat, fonts::heiti(10));
    button(texts::kClearInsertButton, act(&APP::dele_insert), 610, 15, kNatural, 40, kTopButton, kRed, Relief::Flat,
           fonts::heiti(10));
    button(texts::kShowPasswordButton, act(&APP::jmp_show_password), 710, 15, kNatural, 40, kTopButton, kPurple, Relief::Flat,
           fonts::monospace(10, true));
    e = entry(70, 10, 220, 50, nullptr, kRed, kRed);
    textentry = TextVariable(e);
    label(texts::kUsernameLabel, 10, 80, 60);
    username = entry(70, 75, 150, 30, kEntry, kYellow, kBlue);
    label(texts::kPasswordLabel, 230, 80, 60);
    password = entry(290, 75, 150, 30, kEntry, kRed, kRed, QStringLiteral("lineedit-password-character: 42;"));
    password->setEchoMode(QLineEdit::Password);
    label(texts::kRemarkLabel, 450, 80, 40);
    inf = entry(500, 75, 200, 30, kEntry, kBlue, kYellow);
    button(texts::kInsertButton, act(&APP::insert_all), 718, 73, kNatural, 35, kInsertButton, kWhite, Relief::Default, std::nullopt);
    button(texts::kAllDataButton, act(&APP::insertdata), 565, 130, kNatural, 40, kSideButton, kYellow, Relief::Raised, fonts::heiti(11));
    button(texts::kCopyPasswordButton, act(&APP::copy), 565, 190, kNatural, 40, kSideButton, kYellow, Relief::Raised, fonts::heiti(11));
    button(texts::kDeleteButton, act(&APP::de_data), 565, 250, kNatural, 40, kSideButton, kYellow, Relief::Raised, fonts::heiti(11));
    button(texts::kAboutButton, act(&APP::love), 565, 310, kNatural, 40, kSideButton, kYellow, Relief::Raised, fonts::heiti(11));
    buildRecordsList();
    buildConsole();

    QLabel *heading = label(texts::kConsoleHeading, 650, 130, 251);
    heading->setFont(fonts::heiti(16, true));
    heading->setStyleSheet(labelStyle.arg(qs(kConsole), qs(kRed)));
    heading->resize(251, heading->sizeHint().height());

    QLabel *velmori = new QLabel(qs(texts::kVelmoriLabel), master);
    velmori->setFont(fonts::heiti(10, true));
    velmori->setStyleSheet(labelStyle.arg(windowBackground, qs(kBlue)));
    velmori->setGeometry(QRect(QPoint(460, 355), velmori->sizeHint()));
    QLabel *designer = new QLabel(qs(texts::kDesignedBy), master);
    designer->setFont(fonts::heiti(10, true));
    designer->setStyleSheet(labelStyle.arg(windowBackground, qs(kOrange)));
    designer->setGeometry(QRect(QPoint(730, 355), designer->sizeHint()));

    buildBadge();
    button(texts::kCopyUsernameButton, act(&APP::copy_u), 810, 20, 90, 32, kSideButton, kYellow, Relief::Raised, fonts::heiti(10));
    button(texts::kCopyRemarkButton, act(&APP::copy_i), 810, 80, 90, 32, kSideButton, kYellow, Relief::Raised, fonts::heiti(10));

    text->log(greetingBanner());
}

void APP::buildRecordsList()
{
    auto *frame = new QFrame(master);
    frame->setGeometry(20, 120, 540, 250);
    records_ = new RecordsModel(this);
    tree = new QTreeView(frame);
    tree->setModel(records_);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setTextElideMode(Qt::ElideNone); // a long masked password is clipped by its column, never elided
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsMovable(false);
    tree->header()->setDefaultAlignment(Qt::AlignCenter);
    const int widths[RecordsModel::ColumnCount] = {200, 280, 60};
    for (int column = 0; column < RecordsModel::ColumnCount; ++column)
        tree->header()->resizeSection(column, widths[column]);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);
}

void APP::buildConsole()
{
    auto *frame = new QFrame(master);
    // A raised panel with a 1-pixel line: lit at the top left, shaded at the bottom right.
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setGeometry(650, 150, 270, 200);
    text = new ConsolePane(frame);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
}

void APP::buildBadge()
{
    auto *badge = new BadgeCanvas(master);
    badge->setGeometry(780, 0, 140, 130);
}

} // namespace quillock
