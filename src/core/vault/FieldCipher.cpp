#include "core/vault/FieldCipher.h"

#include "core/vault/Base64.h"
#include "core/vault/CodePage936.h"

#include <QVarLengthArray>

#include <cstring>
#include <new>
#include <type_traits>

#include <nettle/des.h>

static_assert(FieldCipher::KeySize == DES_KEY_SIZE);

namespace {

// A schedule's storage as nettle's des_ctx. The storage is an unsigned char array of the struct's size and
// alignment, and des_ctx is a plain struct of integers, so the array holds one from the start (implicit object
// creation); nothing is copied or allocated on the way.
template <typename Storage> auto *desContext(Storage &schedule)
{
    static_assert(sizeof(Storage) == sizeof(des_ctx) && alignof(Storage) >= alignof(des_ctx));
    static_assert(std::is_trivially_copyable_v<des_ctx>);
    using Context = std::conditional_t<std::is_const_v<Storage>, const des_ctx, des_ctx>;
    return std::launder(reinterpret_cast<Context *>(&schedule));
}

} // namespace

FieldCipher::FieldCipher()
{
    // Until a key is set the schedule is that of eight zero bytes: what the key bytes of "" are.
    const auto zero = keyBytes(QString());
    for (auto &s : m_cache)
        des_set_key(desContext(s.ctx), zero.data());
    m_cache[0].text = QStringLiteral("");
}

std::array<std::uint8_t, FieldCipher::KeySize> FieldCipher::keyBytes(const QString &key)
{
    std::array<std::uint8_t, KeySize> bytes{};
    const QByteArray form = CodePage936::encode(key);
    // A key of 4 double-byte characters has 8 bytes but uses only 4 of them: the count is in characters.
    const qsizetype m = std::min<qsizetype>({key.size(), qsizetype(KeySize), form.size()});
    std::memcpy(bytes.data(), form.constData(), static_cast<size_t>(m));
    return bytes;
}

void FieldCipher::setKey(const QString &key)
{
    if (key.isEmpty() || key == m_cache[m_current].text)
        return;
    for (int i = 0; i < CacheSize; ++i) {
        if (!m_cache[i].text.isNull() && m_cache[i].text == key) {
            m_current = i;
            return;
        }
    }
    if (m_next == m_current)
        m_next = (m_next + 1) % CacheSize;
    Schedule &s = m_cache[m_next];
    // des_set_key reports weak keys but builds a working schedule for them too: the return value is moot.
    const auto bytes = keyBytes(key);
    des_set_key(desContext(s.ctx), bytes.data());
    s.text = key;
    m_current = m_next;
    m_next = (m_next + 1) % CacheSize;
}

void FieldCipher::EncryptByte(QByteArray &bytes, const QString &key)
{
    setKey(key);
    const qsizetype padded = bytes.isEmpty() ? DES_BLOCK_SIZE : (bytes.size() + 7) / 8 * 8;
    bytes.append(padded - bytes.size(), '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    des_encrypt(desContext(current()), static_cast<size_t>(padded), p, p);
}

bool FieldCipher::DecryptByte(QByteArray &bytes, const QString &key)
{
    setKey(key);
    if (bytes.size() % DES_BLOCK_SIZE != 0)
        return false;
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    des_decrypt(desContext(current()), static_cast<size_t>(bytes.size()), p, p);
    return true;
}

QString FieldCipher::EncryptString(const QString &text, const QString &key)
{
    QByteArray bytes = CodePage936::encode(text);
    EncryptByte(bytes, key);
    return Base64::encode(bytes);
}

std::optional<QString> FieldCipher::DecryptString(QStringView cipherText, const QString &key)
{
    setKey(key);
    // The bytes stay on the stack: this runs for every shown value of the host list, and stored values are short.
    QVarLengthArray<unsigned char, 256> bytes(cipherText.size() / 4 * 3);
    const qsizetype size = Base64::decode(cipherText, bytes.data());
    if (size < 0 || size % DES_BLOCK_SIZE != 0)
        return std::nullopt;
    des_decrypt(desContext(current()), static_cast<size_t>(size), bytes.data(), bytes.data());
    // The zero padding goes first (it decodes to NUL characters only, whatever stands before it); then any
    // NUL the text itself carried: a plain text never holds NUL.
    qsizetype n = size;
    while (n > 0 && bytes[n - 1] == 0)
        --n;
    QString text = CodePage936::decode(reinterpret_cast<const char *>(bytes.data()), n);
    if (text.contains(QChar(u'\0')))
        text.remove(QChar(u'\0'));
    return text;
}
