#pragma once

#include "core/vault/KeyScheme.h"

#include <QCoreApplication>
#include <QString>

#include <array>

// The star colours of a host in one place: the code kept in 星标, the colour's names in the star window (its
// control and its caption), the English name the command line also takes, and the colour the host list and the
// star window paint with. Code 0 (black) takes the star away.
struct StarColour
{
    int code;
    const char *name;    // UTF-8, never translated: the control's object name, and a name the command line takes
    const char *caption; // UTF-8, as the command line takes it; shown translated (captionText)
    const char *english;
    Rgb colour;
};

// In the star window's order, top to bottom.
inline constexpr std::array<StarColour, 6> StarColours{{
    {1, "红", QT_TRANSLATE_NOOP("StarColours", "红色"), "red", {255, 0, 0}},
    {2, "绿", QT_TRANSLATE_NOOP("StarColours", "绿色"), "green", {0, 128, 0}},
    {3, "蓝", QT_TRANSLATE_NOOP("StarColours", "蓝色"), "blue", {0, 0, 255}},
    {4, "紫", QT_TRANSLATE_NOOP("StarColours", "紫色"), "purple", {192, 0, 192}},
    {5, "橙", QT_TRANSLATE_NOOP("StarColours", "橙色"), "orange", {255, 128, 0}},
    {0, "黑", QT_TRANSLATE_NOOP("StarColours", "黑色"), "black", {0, 0, 0}},
}};

// The colour's caption as the star window shows it, in the user's language.
inline QString captionText(const StarColour &colour)
{
    return QCoreApplication::translate("StarColours", colour.caption);
}
