#pragma once

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// What the targets share: texts out of the fuzzer's bytes, and a failed property that stops the run.
namespace Fuzz {

// A text: mostly UTF-8 (readable seeds), sometimes raw UTF-16, which reaches lone surrogates too.
inline QString text(FuzzedDataProvider &data)
{
    const bool utf16 = data.ConsumeBool();
    const std::string bytes = data.ConsumeRandomLengthString();
    if (utf16)
        return QString(reinterpret_cast<const QChar *>(bytes.data()), qsizetype(bytes.size() / 2));
    return QString::fromStdString(bytes);
}

// The private-use points that GB18030 gave away to standard characters: glibc has no bytes for them, so they are
// written as "?" (measured with iconv on this system).
inline bool hasNoByteForm(char16_t c)
{
    static constexpr char16_t Points[] = {0xE78D, 0xE78E, 0xE78F, 0xE790, 0xE791, 0xE792, 0xE793, 0xE794,
                                          0xE795, 0xE796, 0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B,
                                          0xE82C, 0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864};
    return std::find(std::begin(Points), std::end(Points), c) != std::end(Points);
}

// A text the code page gives back as it was: valid UTF-16 with a byte form for every character.
inline bool hasCodePageForm(const QString &text)
{
    return text.isValidUtf16() &&
           std::none_of(text.cbegin(), text.cend(), [](QChar c) { return hasNoByteForm(c.unicode()); });
}

// A text the cipher gives back as it was: one with a code page form and without U+0000, which the zero padding
// and the decryption drop (a plain text never holds it).
inline bool comesBack(const QString &text)
{
    return hasCodePageForm(text) && !text.contains(QChar(0));
}

[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    // The text, and its UTF-16 code units, since what fails is often invisible.
    std::fprintf(stderr, "property failed: %s %s\n", what, qPrintable(detail));
    for (const QChar c : detail)
        std::fprintf(stderr, "%04X ", c.unicode());
    std::fprintf(stderr, "\n");
    std::abort();
}

inline void require(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition)
        fail(what, detail);
}

} // namespace Fuzz
