/*
 * Keeps each secret in one libsodium allocation: the sizing constructor makes it, random and utf8
 * fill it, moves hand it over and release gives it back. The empty state is a null pointer
 * together with size zero.
 */
#include "core/vault/SecretBytes.h"

#include <QStringEncoder>

#include <cstring>
#include <new>
#include <utility>

#include <sodium.h>

bool sodiumReady()
{
    // A static local is initialised once even when several threads call; sodium_init returns 1 if
    // the library was already set up, so only a negative result means failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

SecretBytes::SecretBytes(std::size_t size)
{
    if (size == 0)
        return;
    if (!sodiumReady())
        throw std::bad_alloc();
    // sodium_malloc puts guard pages around the bytes and locks them in memory (a refused lock is not an error:
    // the bytes are still wiped); sodium_free wipes them.
    m_data = static_cast<unsigned char *>(sodium_malloc(size));
    if (!m_data)
        throw std::bad_alloc();
    m_size = size;
    sodium_memzero(m_data, m_size);
}

SecretBytes SecretBytes::random(std::size_t size)
{
    SecretBytes bytes(size);
    if (size)
        randombytes_buf(bytes.m_data, size);
    return bytes;
}

SecretBytes SecretBytes::utf8(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8);
    // requiredSpace is an upper bound, so the text is encoded here first and then copied into an
    // object of the exact length.
    SecretBytes room(std::size_t(encoder.requiredSpace(text.size())));
    char *const begin = reinterpret_cast<char *>(room.m_data);
    const char *const end = room.m_data ? encoder.appendToBuffer(begin, text) : begin;
    SecretBytes bytes(std::size_t(end - begin));
    if (bytes.m_size)
        std::memcpy(bytes.m_data, begin, bytes.m_size);
    return bytes;
}

SecretBytes::~SecretBytes()
{
    release();
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Without this test a self-move would free the very bytes it should keep.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool SecretBytes::equals(const SecretBytes &other) const
{
    if (m_size != other.m_size)
        return false;
    // Two empty objects are equal without handing null pointers to sodium_memcmp.
    return m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0;
}

void SecretBytes::release()
{
    if (m_data)
        sodium_free(m_data); // wipes before it frees
    m_data = nullptr;
    m_size = 0;
}
