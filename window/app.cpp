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
    const QString description = failure_text(failure);
    log(description);
    log(QStringLiteral("\n"));
    boxes_.info(qs(texts::kFailureTitle), description);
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

    // Only these twelve buttons start actions, each through the action guard. The search
    // button only reports what the lookup found; its result is dropped. What a press wrote
    // to the console is announced to a screen reader once the action has ended, however it
    // ended; a failure the guard reports only on the standard error stream is not.
    const struct {
        QPushButton *button;
        std::function<void(APP &)> action;
    } buttonActions[] = {
        {controls.modifyButton, &APP::modify_data},
        {controls.searchButton, [](APP &app) { app.search_data(); }},
        {controls.clearSearchButton, &APP::dele_l},
        {controls.clearInsertButton, &APP::dele_insert},
        {controls.showPasswordButton, &APP::jmp_show_password},
        {controls.insertButton, &APP::insert_all},
        {controls.allDataButton, &APP::insertdata},
        {controls.copyPasswordButton, &APP::copy},
        {controls.deleteButton, &APP::de_data},
        {controls.aboutButton, &APP::love},
        {controls.copyUsernameButton, &APP::copy_u},
        {controls.copyRemarkButton, &APP::copy_i},
    };
    for (const auto &wired : buttonActions)
        connect(wired.button, &QPushButton::clicked, this, [this, action = wired.action] {
            text->startTranscript(ResultAnnouncer::kMostCharacters);
            run_guarded([this, &action] { action(*this); });
            announcer_->announce(text->takeTranscript());
        });
}

void APP::greet() { text->log(greeting_banner()); }

} // namespace quillock
