#pragma once

#include <QStringView>

// Star and recycle-bin codes are one-character texts compared as numbers; anything else counts as 0.
inline int codeOf(QStringView stored)
{
    bool ok = false;
    const int v = stored.trimmed().toInt(&ok);
    return ok ? v : 0;
}
