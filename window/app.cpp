#include "window/app.h"

#include "window/action_guard.h"
#include "window/announcer.h"
#include "window/clipboard.h"
#include "window/console_pane.h"
#include "window/controls.h"
#include "window/failure_texts.h"
#include "window/message_boxes.h"
#include "window/records_model.h"
#include "window/texts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <utility>

namespace quillock {

using texts::qs;

namespace {

// The 15-line greeting banner, each line ending with a line break.
QString greeting_banner()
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
    lines << QString() << qs(texts::kBannerCredit) + qs(texts::kCommunityAddress) + QString(11, QLatin1Char(' '))
          << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

void LineEditText::set(const QString &text) { box_->setText(text); }

QString LineEditText::get() const { return box_->text(); }

APP::APP(QWidget *master, MessageBoxes &boxes, FileSystem &files)
    : QObject(master)
    , master(master)
    , boxes_(boxes)
    , files_(files)
    , secretClipboard_(new SecretClipboard(this))
{
    initWidgets();
}

void APP::log(const QString &message) { text->log(message); }

void APP::set_log_colour(const QString &colour) { text->set_log_colour(colour); }

void APP::reportFailure(const std::exception &failure)
{
    if (!mayTell(FailureRoad::ConsoleAndBox))
        throw; // the failure being handled goes on to the action guard
    const QString description = failure_text(failure);
    log(description);
    log(QStringLiteral("\n"));
    boxes_.info(qs(texts::kFailureTitle), description);
}

void APP::runAction(void (*action)(APP &), FailureRoads roads)
{
    // A failure that escapes the action is told on the standard error stream whatever its
    // row says: nothing may end an action untold. The roads are those of this action only.
    const FailureRoads previous = std::exchange(roads_, roads);
    text->startTranscript(ResultAnnouncer::kMostCharacters);
    run_guarded([this, action] { action(*this); });
    announcer_->announce(text->takeTranscript());
    roads_ = previous;
}

void APP::initWidgets()
{
    records_ = new RecordsModel(this);
    const Controls controls = make_controls(master, records_);
    e = controls.searchBox;
    textentry = LineEditText(e);
    username = controls.usernameBox;
    password = controls.passwordBox;
    inf = controls.remarkBox;
    tree = controls.recordsList;
    text = controls.console;
    announcer_ = new ResultAnnouncer(master);

    // Only these twelve buttons start actions, each through the action guard, and this is
    // where each action's failures go (the roads are described, and chosen on purpose, in
    // window/failure_policy.h). The names of the actions are the design's, fixed (app.h
    // says what each does): love shows the about box, dele_l empties the search box,
    // de_data deletes the looked-up record, copy_i copies its remark; timer_schd, which no
    // button runs, empties the search box when the three seconds of "显示密码" are up. So
    // are the members the actions use: e is the search box, text the console pane, inf the
    // remark box. The search button only reports what the lookup found; its result is
    // dropped. What a press wrote to the console is announced to a screen reader once the
    // action has ended, however it ended; a failure the guard reports only on the standard
    // error stream is not. Every action that looks a record up names ConsoleAndBox for the
    // lookup by the selected row, and ActionGuard for the lookup by the search box, whose
    // failure ends it.
    using Road = FailureRoad;
    const struct {
        QPushButton *button;
        void (*action)(APP &);
        FailureRoads roads;
    } buttonActions[] = {
        {controls.modifyButton,
         [](APP &app) { app.modify_data(); },
         {Road::ActionGuard, Road::ConsoleAndBox, Road::WarningLine}}, // its own steps: console and box
        {controls.searchButton, [](APP &app) { app.search_data(); }, {Road::ActionGuard, Road::ConsoleAndBox}},
        {controls.clearSearchButton, [](APP &app) { app.dele_l(); }, {}},
        {controls.clearInsertButton, [](APP &app) { app.dele_insert(); }, {}},
        {controls.showPasswordButton,
         [](APP &app) { app.jmp_show_password(); },
         {Road::ActionGuard, Road::ConsoleAndBox}},
        {controls.insertButton,
         [](APP &app) { app.insert_all(); },
         {Road::RefusalBoxes, Road::ActionGuard, Road::WarningLine}},
        {controls.allDataButton, [](APP &app) { app.insertdata(); }, {Road::ActionGuard}},
        {controls.copyPasswordButton, [](APP &app) { app.copy(); }, {Road::ActionGuard, Road::ConsoleAndBox}},
        {controls.deleteButton,
         [](APP &app) { app.de_data(); },
         {Road::ActionGuard, Road::ConsoleAndBox, Road::WarningLine}},
        {controls.aboutButton, [](APP &app) { app.love(); }, {}},
        {controls.copyUsernameButton, [](APP &app) { app.copy_u(); }, {Road::ActionGuard, Road::ConsoleAndBox}},
        {controls.copyRemarkButton, [](APP &app) { app.copy_i(); }, {Road::ActionGuard, Road::ConsoleAndBox}},
    };
    for (const auto &wired : buttonActions)
        connect(wired.button, &QPushButton::clicked, this,
                [this, action = wired.action, roads = wired.roads] { runAction(action, roads); });
}

void APP::greet() { text->log(greeting_banner()); }

} // namespace quillock
