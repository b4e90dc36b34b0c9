#include "vault/Shuffles.h"

#include <array>

namespace {

template <size_t N>
QString permute(QStringView s, const std::array<int, N> &positions, bool keepTail)
{
    QString out;
    out.reserve(s.size());
    for (int pos : positions)
        if (pos <= s.size())
            out.append(s[pos - 1]);
    if (keepTail && s.size() > qsizetype(N))
        out.append(s.mid(N));
    return out;
}

} // namespace

namespace Shuffles {

QString NameShuffle(QStringView s)
{
    return permute(s, std::array{2, 1, 3, 6, 5, 4}, true);
}

QString PasswordShuffle(QStringView s)
{
    return permute(s, std::array{7, 3, 1, 6, 5, 4, 8, 2}, true);
}

QString PasswordUnshuffle(QStringView s)
{
    return permute(s, std::array{3, 8, 2, 6, 5, 4, 1, 7}, true);
}

QString KeyShuffle(QStringView key)
{
    return permute(key, std::array{5, 3, 8, 2, 7, 4, 1, 6}, false);
}

} // namespace Shuffles
