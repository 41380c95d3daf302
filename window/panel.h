#pragma once

#include <QFrame>

namespace quillock {

// A frame that holds one control (the records list, the console pane) and draws its edge.
// To a screen reader it is a named grouping inside the window: a plain QFrame reaches
// AT-SPI as an unnamed object of role "frame", the role of a top-level window, and a
// screen reader such as Orca then takes it for an inactive window and drops every event
// from the control inside it.
class Panel : public QFrame {
    Q_OBJECT
public:
    // `name` is what a screen reader calls the grouping: the name of the control it holds.
    Panel(const QString &name, QWidget *parent);
};

} // namespace quillock
