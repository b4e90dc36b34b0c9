#pragma once

#include <QFont>
#include <QWidget>

#include <cmath>

// Sizes are laid out in twips: 15 to the pixel at 96 dpi, scaled with the screen's logical dpi.
namespace Twips {

inline int px(int twips, const QWidget *widget)
{
    const double dpi = widget ? widget->logicalDpiX() : 96.0;
    return static_cast<int>(std::lround(twips / 15.0 * dpi / 96.0));
}

// Puts a widget at a rectangle given in twips of its window.
inline void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(px(left, widget), px(top, widget), px(width, widget), px(height, widget));
}

// The windows' font; where SimSun is missing the system's CJK font stands in for it.
inline QFont songTi(double points)
{
    QFont f(QStringLiteral("SimSun"));
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSizeF(points);
    return f;
}

} // namespace Twips
