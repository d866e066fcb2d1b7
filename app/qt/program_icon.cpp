/*
 * Renders the picture once per size, so the returned icon holds only finished pixmaps.
 */
#include "app/qt/program_icon.h"

#include <QPixmap>

namespace vestrel {

QIcon ProgramIcon() {
    const QIcon picture(QStringLiteral(":/vestrel.svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) icon.addPixmap(picture.pixmap(size, size));
    return icon;
}

}  // namespace vestrel
