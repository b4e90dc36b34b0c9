#include "core/vault/VaultKey.h"

#include "core/vault/Base64.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include <pthread.h>
#include <sodium.h>

static_assert(VaultKey::KeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(VaultKey::NonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(VaultKey::TagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(sizeof VaultKey::SubkeyContext - 1 == crypto_kdf_CONTEXTBYTES);
static_assert(VaultKey::IndexBytes >= crypto_generichash_BYTES_MIN &&
              VaultKey::IndexBytes <= crypto_generichash_BYTES_MAX);

namespace {

// Header of a sealed value: version byte, then the nonce.
constexpr std::size_t HeaderBytes = 1 + VaultKey::NonceBytes;
constexpr std::size_t SmallestSealed = HeaderBytes + VaultKey::PaddingBlock + VaultKey::TagBytes;

// A new nonce for every sealed value, drawn from the system's generator many at a time: one call per value made a
// rewrite of every value pay a system call for each. Nonces are public (stored beside their values), so drawing them
// ahead hides nothing; a child process after fork() draws afresh instead of repeating its parent's.
class NoncePool
{
public:
    void take(VaultKey::Nonce &nonce)
    {
        if (m_used == sizeof m_bytes || m_generation != s_forks) {
            randombytes_buf(m_bytes, sizeof m_bytes);
            m_used = 0;
            m_generation = s_forks;
        }
        std::memcpy(nonce.data(), m_bytes + m_used, nonce.size());
        sodium_memzero(m_bytes + m_used, nonce.size()); // a nonce is used once
        m_used += nonce.size();
    }

    static void countFork() { ++s_forks; }

private:
    static inline std::atomic<unsigned> s_forks{0};
    unsigned char m_bytes[64 * VaultKey::NonceBytes];
    std::size_t m_used = sizeof m_bytes;
    unsigned m_generation = 0;
};

void newNonce(VaultKey::Nonce &nonce)
{
    static const int registered = pthread_atfork(nullptr, nullptr, NoncePool::countFork);
    Q_UNUSED(registered);
    thread_local NoncePool pool;
    pool.take(nonce);
}

// Bytes on the stack for one value (most fit), wiped when dropped: plain values never stay in freed memory.
class WipedBuffer
{
public:
    explicit WipedBuffer(qsizetype size) : m_bytes(size) {}
    ~WipedBuffer() { sodium_memzero(m_bytes.data(), std::size_t(m_bytes.size())); }
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;

    unsigned char *data() { return m_bytes.data(); }
    std::size_t size() const { return std::size_t(m_bytes.size()); }

private:
    QVarLengthArray<unsigned char, 512> m_bytes;
};

// The text's UTF-8 at `out`, which has room for 3 bytes per UTF-16 unit; the number of bytes.
std::size_t utf8Into(QStringView text, unsigned char *out)
{
    QStringEncoder encoder(QStringConverter::Utf8);
    char *const begin = reinterpret_cast<char *>(out);
    return std::size_t(encoder.appendToBuffer(begin, text) - begin);
}

// The associated data of a value: the column's prefix, then the row's identity in UTF-8.
QVarLengthArray<unsigned char, 256> associatedData(const SealedColumn &column, QStringView rowId)
{
    const QByteArray &prefix = column.associatedDataPrefix();
    QVarLengthArray<unsigned char, 256> ad(prefix.size() + 3 * rowId.size());
    std::memcpy(ad.data(), prefix.constData(), std::size_t(prefix.size()));
    ad.resize(prefix.size() + qsizetype(utf8Into(rowId, ad.data() + prefix.size())));
    return ad;
}

SecretBytes subkey(const SecretBytes &key, unsigned long long id)
{
    SecretBytes sub(VaultKey::KeyBytes);
    crypto_kdf_derive_from_key(sub.data(), sub.size(), id, VaultKey::SubkeyContext, key.data());
    return sub;
}

void requireKey(const SecretBytes &passwordKey)
{
    if (passwordKey.size() != VaultKey::KeyBytes)
        throw std::invalid_argument("the key from the password has 32 bytes");
}

QString base64(const unsigned char *bytes, std::size_t size)
{
    return Base64::encode(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size)));
}

} // namespace

SealedColumn::SealedColumn(QStringView table, QStringView column)
{
    m_prefix.append(VaultKey::ValueLabel, sizeof VaultKey::ValueLabel); // with its terminating 00
    m_prefix.append(table.toUtf8()).append('\0');
    m_prefix.append(column.toUtf8()).append('\0');
}

VaultKey::VaultKey(SecretBytes key)
    : m_key(std::move(key)), m_valueKey(subkey(m_key, ValueSubkeyId)), m_indexKey(subkey(m_key, IndexSubkeyId))
{
}

VaultKey VaultKey::generate()
{
    if (!sodiumReady())
        throw std::bad_alloc(); // no random source: no key may be made
    return VaultKey(SecretBytes::random(KeyBytes));
}

std::optional<VaultKey> VaultKey::fromBytes(SecretBytes key)
{
    if (key.size() != KeyBytes)
        return std::nullopt;
    return VaultKey(std::move(key));
}

QString VaultKey::wrap(const SecretBytes &passwordKey) const
{
    Nonce nonce;
    randombytes_buf(nonce.data(), nonce.size());
    return wrapWithNonce(passwordKey, nonce);
}

QString VaultKey::wrapWithNonce(const SecretBytes &passwordKey, const Nonce &nonce) const
{
    requireKey(passwordKey);
    unsigned char wrapped[WrappedBytes];
    std::memcpy(wrapped, nonce.data(), NonceBytes);
    crypto_aead_xchacha20poly1305_ietf_encrypt(wrapped + NonceBytes, nullptr, m_key.data(), m_key.size(),
                                               reinterpret_cast<const unsigned char *>(WrapLabel), sizeof WrapLabel - 1,
                                               nullptr, nonce.data(), passwordKey.data());
    return base64(wrapped, sizeof wrapped);
}

std::optional<VaultKey> VaultKey::unwrap(QStringView wrapped, const SecretBytes &passwordKey, UnwrapFailure *why)
{
    requireKey(passwordKey);
    const auto fail = [why](UnwrapFailure failure) -> std::optional<VaultKey> {
        if (why)
            *why = failure;
        return std::nullopt;
    };
    QVarLengthArray<unsigned char, 128> bytes(wrapped.size() / 4 * 3);
    if (Base64::decode(wrapped, bytes.data()) != qsizetype(WrappedBytes))
        return fail(UnwrapFailure::Unreadable);
    SecretBytes key(KeyBytes);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(key.data(), nullptr, nullptr, bytes.data() + NonceBytes,
                                                   KeyBytes + TagBytes,
                                                   reinterpret_cast<const unsigned char *>(WrapLabel),
                                                   sizeof WrapLabel - 1, bytes.data(), passwordKey.data()) != 0)
        return fail(UnwrapFailure::WrongPassword);
    if (why)
        *why = UnwrapFailure::None;
    return VaultKey(std::move(key));
}

QString VaultKey::seal(const SealedColumn &column, QStringView rowId, QStringView value) const
{
    Nonce nonce;
    newNonce(nonce);
    return sealWithNonce(column, rowId, value, nonce);
}

QString VaultKey::sealWithNonce(const SealedColumn &column, QStringView rowId, QStringView value,
                                const Nonce &nonce) const
{
    // Plain text: UTF-8, then ISO/IEC 7816-4 padding (80 00 …) to whole blocks, so the length shows only roughly.
    const std::size_t room = (3 * std::size_t(value.size()) / PaddingBlock + 1) * PaddingBlock;
    WipedBuffer plain{qsizetype(room)};
    std::size_t padded = 0;
    sodium_pad(&padded, plain.data(), utf8Into(value, plain.data()), PaddingBlock, plain.size());

    const auto ad = associatedData(column, rowId);
    QVarLengthArray<unsigned char, 512> sealed(qsizetype(HeaderBytes + padded + TagBytes));
    sealed[0] = ValueVersion;
    std::memcpy(sealed.data() + 1, nonce.data(), NonceBytes);
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + HeaderBytes, nullptr, plain.data(), padded, ad.data(),
                                               std::size_t(ad.size()), nullptr, nonce.data(), m_valueKey.data());
    return base64(sealed.data(), std::size_t(sealed.size()));
}

std::optional<QString> VaultKey::open(const SealedColumn &column, QStringView rowId, QStringView stored,
                                      OpenFailure *why) const
{
    const auto fail = [why](OpenFailure failure) -> std::optional<QString> {
        if (why)
            *why = failure;
        return std::nullopt;
    };
    QVarLengthArray<unsigned char, 512> sealed(stored.size() / 4 * 3);
    const qsizetype size = Base64::decode(stored, sealed.data());
    if (size < qsizetype(SmallestSealed) || (std::size_t(size) - HeaderBytes - TagBytes) % PaddingBlock != 0 ||
        sealed[0] != ValueVersion)
        return fail(OpenFailure::Unreadable);

    const auto ad = associatedData(column, rowId);
    const std::size_t cipherBytes = std::size_t(size) - HeaderBytes;
    WipedBuffer plain{qsizetype(cipherBytes - TagBytes)};
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, sealed.data() + HeaderBytes,
                                                   cipherBytes, ad.data(), std::size_t(ad.size()), sealed.data() + 1,
                                                   m_valueKey.data()) != 0)
        return fail(OpenFailure::Tampered);
    std::size_t length = 0;
    if (sodium_unpad(&length, plain.data(), plain.size(), PaddingBlock) != 0)
        return fail(OpenFailure::Unreadable); // authentic but not padded: written by a faulty writer
    if (why)
        *why = OpenFailure::None;
    // Not QString::fromUtf8: it drops a U+FEFF at the start, and the value must come back as it was sealed.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(plain.data(), qsizetype(length)));
}

QString VaultKey::nameIndex(QStringView table, QStringView name) const
{
    // Message: table 00 name, both UTF-8; the table keeps a note and an entry of the same name apart.
    WipedBuffer message(3 * (table.size() + name.size()) + 1);
    std::size_t size = utf8Into(table, message.data());
    message.data()[size++] = 0;
    size += utf8Into(name, message.data() + size);
    unsigned char index[IndexBytes];
    crypto_generichash(index, sizeof index, message.data(), size, m_indexKey.data(), m_indexKey.size());
    return base64(index, sizeof index);
}

QString VaultKey::newRowId()
{
    if (!sodiumReady())
        throw std::bad_alloc();
    unsigned char id[RowIdBytes];
    randombytes_buf(id, sizeof id);
    return base64(id, sizeof id);
}
