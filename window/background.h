#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace quillock {

inline constexpr char kBackgroundFileName[] = "window.gif";

// Opens a picture by name (its format is recognised from its content) and scales it to
// exactly width × height. Throws Error when it is missing or is not a picture.
QPixmap get_image(const QString &fileName, int width, int height);

// The pink canvas behind every control, with the picture drawn centred on it.
class BackgroundCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundCanvas(QWidget *parent = nullptr);
    void setPicture(QPixmap picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture_;
};

} // namespace quillock
