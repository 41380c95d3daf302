// The main window's layout: each control's place, size, colours, relief and font, in
// tables grouped the way the window shows them, and the few functions that make a control
// from its entry in a table.

#include "window/controls.h"

#include "window/badge.h"
#include "window/console_pane.h"
#include "window/focus_ring.h"
#include "window/fonts.h"
#include "window/palette.h"
#include "window/panel.h"
#include "window/password_box.h"
#include "window/records_model.h"
#include "window/records_view.h"
#include "window/texts.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRect>

#include <initializer_list>
#include <limits>

namespace quillock {

using texts::qs;

namespace {

// A button that Enter and Return press as Space does: what a keyboard user expects of the
// focused button in any window (QPushButton takes them only inside dialogs).
class WindowButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

constexpr int kNatural = -1; // the control's own preferred width or height (its size hint)

// An entry takes any length of text: QLineEdit's default maximum length would silently cut
// a pasted password (or any text) at 32,767 characters, and store a different one.
constexpr int kUnlimitedLength = std::numeric_limits<int>::max();

enum class Relief { Flat, Raised };
enum class Weight { Normal, Bold };

// A font by family, size in points and weight; without a family the control keeps the
// application's font.
struct FontChoice {
    QFont (*family)(int pointSize, bool bold) = nullptr;
    int points = 0;
    Weight weight = Weight::Normal;
};

// A label's caption is drawn over a background of its own: the window's background colour
// unless another is given, over the picture and over any control it overlaps.
struct LabelLayout {
    const char *caption;
    QPoint place;
    int width = kNatural;             // a fixed width centres the caption in it
    const char *background = nullptr; // none: the window's background colour
    const char *foreground = nullptr; // none: the window's text colour
    FontChoice font = {};
};

// How a button looks: its colours and its relief.
struct ButtonLook {
    const char *background;
    const char *foreground;
    Relief relief;
};

struct ButtonLayout {
    const char *caption;
    QPoint place;
    QSize size; // a kNatural width: as wide as the caption needs
    ButtonLook look;
    FontChoice font = {};
    const char *description = nullptr; // what pressing it does, for a screen reader
};

// Each entry has a 1-pixel ring that takes its colour while the entry holds the focus and
// the window's background colour otherwise.
struct EntryLayout {
    QRect place;
    const char *background; // none: the palette's base colour
    const char *foreground;
    const char *focusRing;
    bool masked = false; // every character shown as "*"
};

// The buttons along the top are flat; the others are raised.
constexpr ButtonLook kTopRed{palette::kTopButton, palette::kRed, Relief::Flat};
constexpr ButtonLook kTopPurple{palette::kTopButton, palette::kPurple, Relief::Flat};
constexpr ButtonLook kInsertLook{palette::kInsertButton, palette::kWhite, Relief::Raised};
constexpr ButtonLook kSideLook{palette::kSideButton, palette::kYellow, Relief::Raised};

constexpr FontChoice kHeiti10{fonts::heiti, 10};
constexpr FontChoice kHeiti10Bold{fonts::heiti, 10, Weight::Bold};
constexpr FontChoice kHeiti11{fonts::heiti, 11};
constexpr FontChoice kHeiti16Bold{fonts::heiti, 16, Weight::Bold};
constexpr FontChoice kSongti10Bold{fonts::songti, 10, Weight::Bold};
constexpr FontChoice kMonospace10Bold{fonts::monospace, 10, Weight::Bold};

// The search row, along the top: the search box and the buttons that act on one record.
constexpr struct {
    LabelLayout label{.caption = texts::kDataBoxLabel, .place = {10, 22}, .width = 60};
    ButtonLayout modify{.caption = texts::kModifyButton,
                        .place = {410, 15},
                        .size = {80, 40},
                        .look = kTopRed,
                        .font = kHeiti10Bold,
                        .description = texts::kModifyDescription};
    ButtonLayout search{.caption = texts::kSearchButton,
                        .place = {300, 15},
                        .size = {90, 40},
                        .look = kTopPurple,
                        .font = kSongti10Bold,
                        .description = texts::kSearchDescription};
    ButtonLayout clearSearch{.caption = texts::kClearSearchButton,
                             .place = {510, 15},
                             .size = {kNatural, 40},
                             .look = kTopRed,
                             .font = kHeiti10,
                             .description = texts::kClearSearchDescription};
    ButtonLayout clearInsert{.caption = texts::kClearInsertButton,
                             .place = {610, 15},
                             .size = {kNatural, 40},
                             .look = kTopRed,
                             .font = kHeiti10,
                             .description = texts::kClearInsertDescription};
    ButtonLayout showPassword{.caption = texts::kShowPasswordButton,
                              .place = {710, 15},
                              .size = {kNatural, 40},
                              .look = kTopPurple,
                              .font = kMonospace10Bold,
                              .description = texts::kShowPasswordDescription};
    EntryLayout box{
        .place = {70, 10, 220, 50}, .background = nullptr, .foreground = palette::kRed, .focusRing = palette::kRed};
} kSearchRow{};

// The insert row, below it: the three boxes of a new record and the button that adds it.
constexpr struct {
    LabelLayout usernameLabel{.caption = texts::kUsernameLabel, .place = {10, 80}, .width = 60};
    EntryLayout usernameBox{.place = {70, 75, 150, 30},
                            .background = palette::kEntry,
                            .foreground = palette::kYellow,
                            .focusRing = palette::kBlue};
    LabelLayout passwordLabel{.caption = texts::kPasswordLabel, .place = {230, 80}, .width = 60};
    EntryLayout passwordBox{.place = {290, 75, 150, 30},
                            .background = palette::kEntry,
                            .foreground = palette::kRed,
                            .focusRing = palette::kRed,
                            .masked = true};
    LabelLayout remarkLabel{.caption = texts::kRemarkLabel, .place = {450, 80}, .width = 40};
    EntryLayout remarkBox{.place = {500, 75, 200, 30},
                          .background = palette::kEntry,
                          .foreground = palette::kBlue,
                          .focusRing = palette::kYellow};
    ButtonLayout insert{.caption = texts::kInsertButton,
                        .place = {718, 73},
                        .size = {kNatural, 35},
                        .look = kInsertLook,
                        .description = texts::kInsertDescription};
} kInsertRow{};

// The side buttons, in a column between the records list and the console.
constexpr struct {
    ButtonLayout allData{.caption = texts::kAllDataButton,
                         .place = {565, 130},
                         .size = {kNatural, 40},
                         .look = kSideLook,
                         .font = kHeiti11,
                         .description = texts::kAllDataDescription};
    ButtonLayout copyPassword{.caption = texts::kCopyPasswordButton,
                              .place = {565, 190},
                              .size = {kNatural, 40},
                              .look = kSideLook,
                              .font = kHeiti11,
                              .description = texts::kCopyPasswordDescription};
    ButtonLayout remove{.caption = texts::kDeleteButton,
                        .place = {565, 250},
                        .size = {kNatural, 40},
                        .look = kSideLook,
                        .font = kHeiti11,
                        .description = texts::kDeleteDescription};
    ButtonLayout about{.caption = texts::kAboutButton,
                       .place = {565, 310},
                       .size = {kNatural, 40},
                       .look = kSideLook,
                       .font = kHeiti11,
                       .description = texts::kAboutDescription};
} kSideButtons{};

// The records list and the console, each filling a frame, and the labels over their edges:
// the console's heading over the console frame's top, "Velmori" over the list's bottom.
constexpr QRect kListFrame(20, 120, 540, 250);
constexpr int kListColumnWidths[RecordsModel::ColumnCount] = {200, 280, 60};
constexpr QRect kConsoleFrame(650, 150, 270, 200);
constexpr struct {
    LabelLayout consoleHeading{.caption = texts::kConsoleHeading,
                               .place = {650, 130},
                               .width = 251,
                               .background = palette::kConsole,
                               .foreground = palette::kRed,
                               .font = kHeiti16Bold};
    LabelLayout velmori{
        .caption = texts::kVelmoriLabel, .place = {460, 355}, .foreground = palette::kBlue, .font = kHeiti10Bold};
    LabelLayout designer{
        .caption = texts::kDesignedBy, .place = {730, 355}, .foreground = palette::kOrange, .font = kHeiti10Bold};
} kLabels{};

// The badge in the top right corner, with a copy button on each half.
constexpr QRect kBadge(780, 0, 140, 130);
constexpr struct {
    ButtonLayout copyUsername{.caption = texts::kCopyUsernameButton,
                              .place = {810, 20},
                              .size = {90, 32},
                              .look = kSideLook,
                              .font = kHeiti10,
                              .description = texts::kCopyUsernameDescription};
    ButtonLayout copyRemark{.caption = texts::kCopyRemarkButton,
                            .place = {810, 80},
                            .size = {90, 32},
                            .look = kSideLook,
                            .font = kHeiti10,
                            .description = texts::kCopyRemarkDescription};
} kBadgeButtons{};

void apply_font(QWidget *control, const FontChoice &font)
{
    if (font.family)
        control->setFont(font.family(font.points, font.weight == Weight::Bold));
}

QString button_style(const ButtonLook &look)
{
    const QString colours
        = QStringLiteral("background-color: %1; color: %2;").arg(qs(look.background), qs(look.foreground));
    // A flat button has no edge of its own, so the focus draws one in the caption's colour
    // (one pixel less padding keeps the caption where it was).
    if (look.relief == Relief::Flat)
        return QStringLiteral("QPushButton { %1 border: none; padding: 0 6px; }"
                              "QPushButton:focus { border: 1px dashed %2; padding: 0 5px; }")
            .arg(colours, qs(look.foreground));
    // Raised: a 2-pixel bevel lit from the top left and shaded at the bottom right, reversed
    // while the button is held down. (The style sheet's own "outset" border style only
    // lightens two sides and leaves the shaded ones in the fill colour.)
    const QColor fill(qs(look.background));
    const QString light = fill.lighter(140).name(), dark = fill.darker(160).name();
    const QString bevel = QStringLiteral(
        "border-style: solid; border-width: 2px;"
        "border-top-color: %1; border-left-color: %1; border-bottom-color: %2; border-right-color: %2;");
    // While it has the focus its edge takes the caption's colour; held down, it shows the
    // reversed bevel as ever.
    return QStringLiteral("QPushButton { %1 %2 padding: 0 6px; }"
                          "QPushButton:focus { border-color: %4; }"
                          "QPushButton:pressed { %3 }")
        .arg(colours, bevel.arg(light, dark), bevel.arg(dark, light), qs(look.foreground));
}

// The content takes the whole frame but for the frame's own line.
void fill_frame(QFrame *frame, QWidget *content)
{
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Makes controls on one window; a control with no colour of its own takes the window's.
class ControlMaker {
public:
    explicit ControlMaker(QWidget *window)
        : window_(window)
        , windowBackground_(window->palette().color(QPalette::Window).name())
        , windowText_(window->palette().color(QPalette::WindowText).name())
    {
    }

    QLabel *label(const LabelLayout &layout) const
    {
        auto *label = new QLabel(qs(layout.caption), window_);
        apply_font(label, layout.font);
        // Two plain colours need no style sheet, which every control that has one pays for
        // before the window can be shown.
        QPalette colours = label->palette();
        colours.setColor(QPalette::Window, QColor(layout.background ? qs(layout.background) : windowBackground_));
        colours.setColor(QPalette::WindowText, QColor(layout.foreground ? qs(layout.foreground) : windowText_));
        label->setPalette(colours);
        label->setAutoFillBackground(true);
        if (layout.width != kNatural)
            label->setAlignment(Qt::AlignCenter);
        const QSize natural = label->sizeHint();
        label->setGeometry(
            QRect(layout.place, QSize(layout.width == kNatural ? natural.width() : layout.width, natural.height())));
        return label;
    }

    QPushButton *button(const ButtonLayout &layout) const
    {
        auto *button = new WindowButton(qs(layout.caption), window_);
        button->setStyleSheet(button_style(layout.look));
        apply_font(button, layout.font);
        button->setFocusPolicy(Qt::TabFocus);
        if (layout.description)
            button->setAccessibleDescription(qs(layout.description));
        const int width = layout.size.width() == kNatural ? button->sizeHint().width() : layout.size.width();
        button->setGeometry(QRect(layout.place, QSize(width, layout.size.height())));
        return button;
    }

    QLineEdit *entry(const EntryLayout &layout) const
    {
        QLineEdit *box = layout.masked ? new PasswordBox(window_) : new QLineEdit(window_);
        const QString fill
            = layout.background ? QStringLiteral("background-color: %1;").arg(qs(layout.background)) : QString();
        const QString mask = layout.masked
            ? QStringLiteral("lineedit-password-character: %1;").arg(PasswordBox::kMaskCharacter.unicode())
            : QString();
        box->setStyleSheet(QStringLiteral("QLineEdit { %1 color: %2; border: 1px solid %3; %4 }"
                                          "QLineEdit:focus { border-color: %5; }")
                               .arg(fill, qs(layout.foreground), windowBackground_, mask, qs(layout.focusRing)));
        box->setGeometry(layout.place);
        box->setMaxLength(kUnlimitedLength);
        return box;
    }

    // The records list fills its frame, with the vertical scrollbar always along its right
    // edge and no horizontal one.
    RecordsView *recordsList(RecordsModel *records) const
    {
        auto *frame = new Panel(qs(texts::kRecordsListName), window_);
        frame->setGeometry(kListFrame);
        auto *list = new RecordsView(frame);
        list->setModel(records);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setAccessibleName(qs(texts::kRecordsListName));
        list->setTextElideMode(Qt::ElideNone); // a long masked password is clipped by its column, never elided
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionsMovable(false);
        list->header()->setDefaultAlignment(Qt::AlignCenter);
        for (int column = 0; column < RecordsModel::ColumnCount; ++column)
            list->header()->resizeSection(column, kListColumnWidths[column]);
        fill_frame(frame, list);
        return list;
    }

    // The console pane fills a raised panel frame with a 1-pixel line: lit at the top left,
    // shaded at the bottom right.
    ConsolePane *console() const
    {
        auto *frame = new Panel(qs(texts::kConsoleHeading), window_);
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        frame->setLineWidth(1);
        frame->setGeometry(kConsoleFrame);
        auto *pane = new ConsolePane(frame);
        fill_frame(frame, pane);
        return pane;
    }

    BadgeCanvas *badge() const
    {
        auto *badge = new BadgeCanvas(window_);
        badge->setGeometry(kBadge);
        return badge;
    }

private:
    QWidget *window_;
    QString windowBackground_;
    QString windowText_;
};

} // namespace

Controls make_controls(QWidget *window, RecordsModel *records)
{
    const ControlMaker make(window);
    Controls c;
    c.searchLabel = make.label(kSearchRow.label);
    c.modifyButton = make.button(kSearchRow.modify);
    c.searchButton = make.button(kSearchRow.search);
    c.clearSearchButton = make.button(kSearchRow.clearSearch);
    c.clearInsertButton = make.button(kSearchRow.clearInsert);
    c.showPasswordButton = make.button(kSearchRow.showPassword);
    c.searchBox = make.entry(kSearchRow.box);

    c.usernameLabel = make.label(kInsertRow.usernameLabel);
    c.usernameBox = make.entry(kInsertRow.usernameBox);
    c.passwordLabel = make.label(kInsertRow.passwordLabel);
    c.passwordBox = make.entry(kInsertRow.passwordBox);
    c.remarkLabel = make.label(kInsertRow.remarkLabel);
    c.remarkBox = make.entry(kInsertRow.remarkBox);
    c.insertButton = make.button(kInsertRow.insert);

    c.allDataButton = make.button(kSideButtons.allData);
    c.copyPasswordButton = make.button(kSideButtons.copyPassword);
    c.deleteButton = make.button(kSideButtons.remove);
    c.aboutButton = make.button(kSideButtons.about);

    c.recordsList = make.recordsList(records);
    c.console = make.console();
    c.consoleHeading = make.label(kLabels.consoleHeading);
    c.velmoriLabel = make.label(kLabels.velmori);
    c.designerLabel = make.label(kLabels.designer);

    c.badge = make.badge();
    c.copyUsernameButton = make.button(kBadgeButtons.copyUsername);
    c.copyRemarkButton = make.button(kBadgeButtons.copyRemark);

    // Each box, and the console pane, is known by the caption beside it or over it.
    const std::pair<QLabel *, QWidget *> named[] = {
        {c.searchLabel, c.searchBox}, {c.usernameLabel, c.usernameBox}, {c.passwordLabel, c.passwordBox},
        {c.remarkLabel, c.remarkBox}, {c.consoleHeading, c.console},
    };
    for (const auto &[label, control] : named) {
        label->setBuddy(control);
        control->setAccessibleName(label->text());
    }

    // Tab walks the controls as the window reads: along the search row and the badge beside
    // it, along the insert row, then the records list, the side buttons beside it and the
    // console pane; from the last it goes round to the first, and Shift+Tab walks back.
    const std::initializer_list<QWidget *> tabOrder = {
        c.searchBox,          c.searchButton,       c.modifyButton,     c.clearSearchButton, c.clearInsertButton,
        c.showPasswordButton, c.copyUsernameButton, c.copyRemarkButton, c.usernameBox,       c.passwordBox,
        c.remarkBox,          c.insertButton,       c.recordsList,      c.allDataButton,     c.copyPasswordButton,
        c.deleteButton,       c.aboutButton,        c.console,
    };
    for (auto next = std::next(tabOrder.begin()); next != tabOrder.end(); ++next)
        QWidget::setTabOrder(*std::prev(next), *next);
    // Above every control: the ring round the focused one.
    new FocusRing(window);
    // The window opens with the focus in the search box.
    c.searchBox->setFocus();
    return c;
}

} // namespace quillock
