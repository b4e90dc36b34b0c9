#include "vault/Shuffles.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array NamePositions{2, 1, 3, 6, 5, 4};
constexpr std::array PasswordPositions{7, 3, 1, 6, 5, 4, 8, 2};
constexpr std::array PasswordUnshufflePositions{3, 8, 2, 6, 5, 4, 1, 7};
constexpr std::array KeyPositions{5, 3, 8, 2, 7, 4, 1, 6};

// Each table is a permutation of 1..N, so the result has min(size, N) units, plus the tail when it is kept.
template <size_t N> qsizetype permutedSize(QStringView s, bool keepTail)
{
    return keepTail ? s.size() : std::min(s.size(), qsizetype(N));
}

template <size_t N> void permuteInto(QStringView s, const std::array<int, N> &positions, bool keepTail, char16_t *out)
{
    const char16_t *in = s.utf16();
    for (int pos : positions)
        if (pos <= s.size())
            *out++ = in[pos - 1];
    if (keepTail && s.size() > qsizetype(N))
        std::copy(in + N, in + s.size(), out);
}

template <size_t N> QString permute(QStringView s, const std::array<int, N> &positions, bool keepTail)
{
    // Written in place: this runs for every shuffled value the host list shows.
    QString out(permutedSize<N>(s, keepTail), Qt::Uninitialized);
    permuteInto(s, positions, keepTail, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

} // namespace

namespace Shuffles {

QString NameShuffle(QStringView s)
{
    return permute(s, NamePositions, true);
}

QString PasswordShuffle(QStringView s)
{
    return permute(s, PasswordPositions, true);
}

QString PasswordUnshuffle(QStringView s)
{
    return permute(s, PasswordUnshufflePositions, true);
}

QString KeyShuffle(QStringView key)
{
    return permute(key, KeyPositions, false);
}

void NameShuffleInto(QStringView s, char16_t *out)
{
    permuteInto(s, NamePositions, true, out);
}

void PasswordUnshuffleInto(QStringView s, char16_t *out)
{
    permuteInto(s, PasswordUnshufflePositions, true, out);
}

} // namespace Shuffles
