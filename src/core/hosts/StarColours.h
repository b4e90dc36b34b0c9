#pragma once

#include "core/vault/KeyScheme.h"

#include <array>

// The star colours of a host in one place: the code kept in 星标, the colour's names in the star window (its
// control and its caption), the English name the command line also takes, and the colour the host list and the
// star window paint with. Code 0 (black) takes the star away.
struct StarColour
{
    int code;
    const char16_t *name;
    const char16_t *caption;
    const char *english;
    Rgb colour;
};

// In the star window's order, top to bottom.
inline constexpr std::array<StarColour, 6> StarColours{{
    {1, u"红", u"红色", "red", {255, 0, 0}},
    {2, u"绿", u"绿色", "green", {0, 128, 0}},
    {3, u"蓝", u"蓝色", "blue", {0, 0, 255}},
    {4, u"紫", u"紫色", "purple", {192, 0, 192}},
    {5, u"橙", u"橙色", "orange", {255, 128, 0}},
    {0, u"黑", u"黑色", "black", {0, 0, 0}},
}};
