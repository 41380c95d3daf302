// About: the program's notes for the user in an info box.

#include "window/app.h"
#include "window/message_boxes.h"
#include "window/texts.h"

#include <QStringList>

namespace quillock {

using texts::qs;

void APP::love()
{
    const QStringList lines = {
        qs(texts::kAboutCommunity) + qs(texts::kCommunityAddress) + QLatin1Char('/'),
        qs(texts::kAbout1),
        qs(texts::kAbout2),
        qs(texts::kAbout3),
        qs(texts::kAbout4),
        qs(texts::kAbout5),
        qs(texts::kAbout6),
        qs(texts::kAbout7),
    };
    boxes().info(qs(texts::kAboutTitle), lines.join(QLatin1Char('\n')));
}

} // namespace quillock
