#include "gui/widgets/ProgramIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon programIcon()
{
    // Drawn here at the sizes window managers and trays ask for, rather than through Qt's SVG icon plugin: no
    // plugin to find at run time, and the SVG library is a link dependency the package sees.
    QSvgRenderer svg(QStringLiteral(":/kestrova.svg"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
