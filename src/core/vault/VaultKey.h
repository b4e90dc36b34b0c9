#pragma once

#include "core/vault/SecretBytes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// Where a sealed value lives: its table and column, bound into the value's associated data, so that a value moved to
// another column or table does not open. Made once per column and kept (a list load opens thousands per column).
class SealedColumn
{
public:
    SealedColumn(QStringView table, QStringView column);
    // "kestrova value v1" 00 table 00 column 00, table and column in UTF-8: what precedes the row's identity.
    const QByteArray &associatedDataPrefix() const { return m_prefix; }

private:
    QByteArray m_prefix;
};

// Why a stored value did not open. Either way the value must not be shown or handed on.
enum class OpenFailure {
    None,
    Unreadable, // not Base64, too short, not whole blocks, or an unknown version byte: not a sealed value
    Tampered,   // the authentication failed: a changed byte, another row, column, table or vault key
};

// Why a wrapped vault key did not unwrap.
enum class UnwrapFailure {
    None,
    Unreadable,    // not Base64 of 72 bytes: the login row is damaged
    WrongPassword, // the authentication failed: another password (or a changed byte)
};

// The vault key of a level-4 vault: 256 random bits, kept wrapped under the key derived from the master password.
// Values are sealed under a subkey of it, the name index is keyed by another: the key itself serves no two purposes.
// Every key lives in wiped memory; the object is move-only.
class VaultKey
{
public:
    static constexpr std::size_t KeyBytes = 32;
    static constexpr std::size_t NonceBytes = 24; // XChaCha20-Poly1305
    static constexpr std::size_t TagBytes = 16;
    static constexpr std::size_t WrappedBytes = NonceBytes + KeyBytes + TagBytes; // 72, 96 characters of Base64
    static constexpr unsigned char ValueVersion = 1;
    static constexpr std::size_t PaddingBlock = 16; // a value's length shows only in steps of this
    static constexpr std::size_t RowIdBytes = 16;
    static constexpr std::size_t IndexBytes = 32; // 44 characters of Base64

    static constexpr char WrapLabel[] = "kestrova vault key v1";
    static constexpr char ValueLabel[] = "kestrova value v1";
    static constexpr char SubkeyContext[] = "kestrova"; // crypto_kdf's 8-byte context
    static constexpr unsigned long long ValueSubkeyId = 1;
    static constexpr unsigned long long IndexSubkeyId = 2;

    // A new random vault key: for a new vault and every change of the master password.
    static VaultKey generate();
    // The key from its 32 bytes; no value for any other length.
    static std::optional<VaultKey> fromBytes(SecretBytes key);

    VaultKey(VaultKey &&) noexcept = default;
    VaultKey &operator=(VaultKey &&) noexcept = default;

    // The key wrapped under passwordKey (KeyDerivation::derive's 32 bytes): Base64 of nonce ‖ cipher text ‖ tag,
    // with WrapLabel as associated data and a random nonce.
    QString wrap(const SecretBytes &passwordKey) const;
    // The key back, or no value and why: a wrong password is the ordinary failure, never an exception.
    static std::optional<VaultKey> unwrap(QStringView wrapped, const SecretBytes &passwordKey,
                                          UnwrapFailure *why = nullptr);

    // The value sealed for this place: Base64 of version ‖ nonce ‖ cipher text ‖ tag, the plain text being the
    // value's UTF-8 padded to whole blocks of 16 bytes; a random nonce each time, so equal values look different.
    // rowId is the row's identity (see newRowId), bound into the associated data with the table and column.
    QString seal(const SealedColumn &column, QStringView rowId, QStringView value) const;
    // The value, or no value and why. Only a value sealed by this key for exactly this table, column and row opens.
    std::optional<QString> open(const SealedColumn &column, QStringView rowId, QStringView stored,
                                OpenFailure *why = nullptr) const;

    // The keyed hash (BLAKE2b) of the table and name, in Base64: equal names give equal texts under one vault key,
    // so a row is found by its name without opening any value. A lookup aid only: the caller confirms by opening.
    QString nameIndex(QStringView table, QStringView name) const;

    // A new identity for a row: 16 random bytes in Base64. It stays with the row whatever SQLite does to rowids.
    static QString newRowId();

    bool equals(const VaultKey &other) const { return m_key.equals(other.m_key); }

    // Known answers only: the same forms with the nonce given. A nonce must never be used twice under one key.
    using Nonce = std::array<unsigned char, NonceBytes>;
    QString wrapWithNonce(const SecretBytes &passwordKey, const Nonce &nonce) const;
    QString sealWithNonce(const SealedColumn &column, QStringView rowId, QStringView value, const Nonce &nonce) const;

private:
    explicit VaultKey(SecretBytes key);

    SecretBytes m_key;
    SecretBytes m_valueKey; // subkey ValueSubkeyId
    SecretBytes m_indexKey; // subkey IndexSubkeyId
};
