#include "core/vault/Shuffles.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array NamePositions{2, 1, 3, 6, 5, 4};
constexpr std::array PasswordPositions{7, 3, 1, 6, 5, 4, 8, 2};
constexpr std::array PasswordUnshufflePositions{3, 8, 2, 6, 5, 4, 1, 7};
constexpr std::array KeyPositions{5, 3, 8, 2, 7, 4, 1, 6};

// Each table is a permutation of 1..N, so the result has min(size, N) units, plus the tail when it is kept.
template <size_t N> qsizetype permutedSize(QStringView text, bool keepTail)
{
    return keepTail ? text.size() : std::min(text.size(), qsizetype(N));
}

template <size_t N>
void permuteInto(QStringView text, const std::array<int, N> &positions, bool keepTail, char16_t *out)
{
    const char16_t *in = text.utf16();
    for (int pos : positions)
        if (pos <= text.size())
            *out++ = in[pos - 1];
    if (keepTail && text.size() > qsizetype(N))
        std::copy(in + N, in + text.size(), out);
}

template <size_t N> QString permute(QStringView text, const std::array<int, N> &positions, bool keepTail)
{
    // Written in place: this runs for every shuffled value the host list shows.
    QString out(permutedSize<N>(text, keepTail), Qt::Uninitialized);
    permuteInto(text, positions, keepTail, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

} // namespace

namespace Shuffles {

QString NameShuffle(QStringView text)
{
    return permute(text, NamePositions, true);
}

QString PasswordShuffle(QStringView text)
{
    return permute(text, PasswordPositions, true);
}

QString PasswordUnshuffle(QStringView text)
{
    return permute(text, PasswordUnshufflePositions, true);
}

QString KeyShuffle(QStringView key)
{
    return permute(key, KeyPositions, false);
}

void NameShuffleInto(QStringView text, char16_t *out)
{
    permuteInto(text, NamePositions, true, out);
}

void PasswordUnshuffleInto(QStringView text, char16_t *out)
{
    permuteInto(text, PasswordUnshufflePositions, true, out);
}

} // namespace Shuffles
