#pragma once

#include "core/vault/SecretBytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The cost and salt of the key derivation of a level-4 vault, stored as a PHC string.
struct Argon2Params
{
    std::uint32_t memoryKiB = 0; // m
    std::uint32_t passes = 0;    // t
    std::uint32_t lanes = 0;     // p
    QByteArray salt;             // 16 bytes, not secret

    bool operator==(const Argon2Params &) const = default;
};

// Why a PHC string was refused.
enum class PhcError {
    None,
    Malformed,    // not of the form $argon2id$v=19$m=…,t=…,p=…$<salt>
    WrongVersion, // a version other than 19
    BadSalt,      // not canonical Base64 without padding, or not 16 bytes
    MemoryBounds, // m outside MinMemoryKiB..MaxMemoryKiB
    PassesBounds, // t outside MinPasses..MaxPasses
    LanesBounds,  // p outside MinLanes..MaxLanes
};

// Argon2id (RFC 9106) over the whole typed password, through the reference implementation libargon2, which runs the
// lanes in parallel threads (libsodium's crypto_pwhash always runs one lane).
namespace KeyDerivation {

constexpr std::size_t SaltBytes = 16;
constexpr std::size_t KeyBytes = 32;

// RFC 9106's second recommended option: 64 MiB, 3 passes, 4 lanes.
constexpr std::uint32_t DefaultMemoryKiB = 64 * 1024;
constexpr std::uint32_t DefaultPasses = 3;
constexpr std::uint32_t DefaultLanes = 4;

// What a stored string may ask for. The file is data an attacker may have written: these bounds keep one sign-in
// from asking for more than 4 GiB or running more than a few minutes (4 GiB × 32 passes), while leaving room to
// raise the cost well above the default. The lowest memory, 8 MiB, is what the tests use.
constexpr std::uint32_t MinMemoryKiB = 8 * 1024;
constexpr std::uint32_t MaxMemoryKiB = 4 * 1024 * 1024;
constexpr std::uint32_t MinPasses = 1;
constexpr std::uint32_t MaxPasses = 32;
constexpr std::uint32_t MinLanes = 1;
constexpr std::uint32_t MaxLanes = 16;

// The default cost (or the one given) with a new random salt: for a new vault and every change of the password.
Argon2Params newParams(std::uint32_t memoryKiB = DefaultMemoryKiB, std::uint32_t passes = DefaultPasses,
                       std::uint32_t lanes = DefaultLanes);

// None when the cost is within the bounds and the salt has 16 bytes.
PhcError check(const Argon2Params &params);

// "$argon2id$v=19$m=65536,t=3,p=4$<salt>": the salt in Base64 without padding, no hash part (the check is the
// wrapped vault key). The form the reference implementation writes, less its last field.
QString toPhc(const Argon2Params &params);

// Strict: exactly the form toPhc writes (decimal numbers without sign or leading zeros, m, t, p in that order,
// canonical Base64), version 19, a 16-byte salt and a cost within the bounds. Anything else is refused, saying why.
std::optional<Argon2Params> parsePhc(QStringView text, PhcError *error = nullptr);

// A text for the log or a detail line (the parameters are not secret): what was refused and the bounds.
QString describe(PhcError error);

// The 32-byte key from the password's UTF-8 bytes (every character; no normalisation). No value when the parameters
// are refused by check() or the memory cannot be had. Runs the lanes on up to as many threads as the machine has
// cores (threads = 0) or on the number given; the result is the same either way.
std::optional<SecretBytes> derive(QStringView password, const Argon2Params &params, unsigned threads = 0);

// libargon2's Argon2id with everything RFC 9106 allows (secret key, associated data, any length): the one call that
// derive() makes, open for the RFC's own test vector. No bounds here beyond the library's. True on success.
bool argon2id(const unsigned char *password, std::size_t passwordBytes, const QByteArray &salt,
              const QByteArray &secret, const QByteArray &associatedData, std::uint32_t memoryKiB, std::uint32_t passes,
              std::uint32_t lanes, unsigned threads, unsigned char *out, std::size_t outBytes);

} // namespace KeyDerivation
