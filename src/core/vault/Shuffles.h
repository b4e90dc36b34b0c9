#pragma once

#include <QString>

// Fixed character permutations of cipher texts and keys. Cipher texts always have at least 12 characters;
// for a shorter input a position past the end contributes nothing, so no input is out of range.
namespace Shuffles {

QString NameShuffle(QStringView text);       // 2 1 3 6 5 4, then 7.. unchanged; its own inverse
QString PasswordShuffle(QStringView text);   // 7 3 1 6 5 4 8 2, then 9.. unchanged
QString PasswordUnshuffle(QStringView text); // 3 8 2 6 5 4 1 7, then 9.. unchanged
QString KeyShuffle(QStringView key);         // 5 3 8 2 7 4 1 6

// The same two permutations written into out, which has room for text.size() units (the result is always as long
// as text). For decrypting many stored values without a string of their own each.
void NameShuffleInto(QStringView text, char16_t *out);
void PasswordUnshuffleInto(QStringView text, char16_t *out);

} // namespace Shuffles

using Shuffles::KeyShuffle;
using Shuffles::NameShuffle;
using Shuffles::PasswordShuffle;
using Shuffles::PasswordUnshuffle;
