#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The string cipher of every secret text: single DES in codebook mode over the text's code page 936 bytes,
// zero padding, Base64 text. One instance is shared by the whole program; it remembers the last key, and an
// empty key means "the key last set".
class FieldCipher
{
public:
    FieldCipher();

    QString EncryptString(const QString &text, const QString &key);
    // No value when cipherText is not Base64, or not whole 8-byte blocks: that is never the output of
    // EncryptString.
    std::optional<QString> DecryptString(QStringView cipherText, const QString &key);

    // The byte layer under the strings, in place. EncryptByte pads bytes with zero bytes to whole blocks first.
    void EncryptByte(QByteArray &bytes, const QString &key);
    // Returns false when bytes is not whole blocks (it is left as it was).
    bool DecryptByte(QByteArray &bytes, const QString &key);

    // Sets the key text; an unchanged text keeps the schedule, an empty one keeps the last key.
    void setKey(const QString &key);

    static constexpr std::size_t KeySize = 8; // bytes of a DES key
    // The 8 key bytes of a key text: its first min(characters, 8) code page bytes, zero-filled.
    static std::array<std::uint8_t, KeySize> keyBytes(const QString &key);

private:
    // nettle's key schedule (its des_ctx), kept here as bare storage of the same size and alignment so that
    // nettle's header stays out of this one. FieldCipher.cpp checks that the two agree.
    struct alignas(std::uint32_t) KeySchedule
    {
        unsigned char bytes[32 * sizeof(std::uint32_t)];
    };
    struct Schedule
    {
        QString text;
        KeySchedule ctx;
    };
    const KeySchedule &current() const { return m_cache[m_current].ctx; }

    // Callers alternate between a few keys (the data key and the derived key of one row, say); setting a DES
    // key costs more than a block, so the last few schedules are kept.
    static constexpr int CacheSize = 4;
    std::array<Schedule, CacheSize> m_cache;
    int m_current = 0;
    int m_next = 1;
};
