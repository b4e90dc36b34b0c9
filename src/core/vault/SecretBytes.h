#pragma once

#include <QString>

#include <cstddef>

// Secret bytes (a key, the vault key, the bytes of a typed password) in memory of their own: guarded pages, locked
// against swapping where the system allows it, and wiped when dropped. Move-only, so a key is never copied by
// accident; a moved-from or default-made object is empty.
class SecretBytes
{
public:
    SecretBytes() = default;
    // `size` zero bytes. Throws std::bad_alloc when the system gives no memory.
    explicit SecretBytes(std::size_t size);
    // `size` bytes from the system's random source.
    static SecretBytes random(std::size_t size);
    // The text's UTF-8 bytes, without passing through unwiped memory. An unpaired surrogate becomes U+FFFD.
    static SecretBytes utf8(QStringView text);

    ~SecretBytes();
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    unsigned char *data() { return m_data; }
    const unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Compared in constant time, so a comparison tells nothing through its duration.
    bool equals(const SecretBytes &other) const;

private:
    void release();

    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

// libsodium made ready once per process; false when it cannot be (no random source).
bool sodiumReady();
