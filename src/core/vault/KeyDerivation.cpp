/*
 * Derives a key from a password with Argon2id and converts the cost parameters and salt to and
 * from their PHC string. New parameters come from newParams, are written by toPhc and read back by
 * parsePhc; derive then feeds them with the password's UTF-8 bytes to argon2id, the thin layer
 * over libargon2. The same bounds are enforced in parsePhc and again in derive, so neither parsed
 * nor hand-built parameters reach the library outside them.
 */
#include "core/vault/KeyDerivation.h"

#include "core/vault/Base64.h"

#include <QList>

#include <algorithm>
#include <thread>

#include <argon2.h>
#include <sodium.h>

namespace {

constexpr QStringView Prefix = u"$argon2id$";
constexpr std::uint32_t Version = 19; // 0x13, the only version RFC 9106 describes

// A decimal number as PHC writes it: digits only, no sign, no leading zero. Longer than any bound allows is
// reported as too large rather than malformed, so "m=99999999999" says what is wrong with it.
std::optional<std::uint64_t> decimal(QStringView text)
{
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (text.isEmpty() || !digits || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    // Ten digits reach at most 9999999999, which fits 64 bits, so the loop below cannot overflow.
    // Anything longer becomes a value above every 32-bit bound and fails the caller's range check.
    if (text.size() > 10)
        return UINT64_MAX;
    std::uint64_t value = 0;
    for (QChar c : text)
        value = value * 10 + std::uint64_t(c.unicode() - u'0');
    return value;
}

// "name=<decimal>", the number.
std::optional<std::uint64_t> parameter(QStringView text, QStringView name)
{
    // The "=" must follow the name directly: with the name "m", "m=64" gives 64 while "mm=64" and
    // "m" give none.
    if (!text.startsWith(name) || text.size() <= name.size() || text[name.size()] != u'=')
        return std::nullopt;
    return decimal(text.mid(name.size() + 1));
}

// Drops the "=" that Base64::encode adds: 16 bytes encode to 24 characters, of which 22 remain.
QString unpadded(const QByteArray &bytes)
{
    QString text = Base64::encode(bytes);
    while (text.endsWith(u'='))
        text.chop(1);
    return text;
}

// PHC's B64: the standard alphabet without padding, in its one canonical form.
std::optional<QByteArray> unpaddedBase64(QStringView text)
{
    // A single character over whole groups carries 6 bits, too few for a byte, so no input encodes
    // to such a length.
    if (text.isEmpty() || text.size() % 4 == 1)
        return std::nullopt;
    // Base64::decode skips line breaks and accepts "=", neither of which belongs in this form, so
    // the characters are checked first.
    const bool alphabet = std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
               c == u'/';
    });
    if (!alphabet)
        return std::nullopt;
    QString padded = text.toString();
    // The outer % 4 turns 4 into 0 when the length is already whole; 22 characters get (4 - 2) % 4
    // = 2.
    padded.append(QString((4 - text.size() % 4) % 4, u'='));
    std::optional<QByteArray> bytes = Base64::decode(padded);
    // Encoding again catches unused low bits that are not zero: "QR" decodes to the same byte as
    // "QQ", but only "QQ" comes back.
    if (!bytes || unpadded(*bytes) != text)
        return std::nullopt;
    return bytes;
}

// Takes the value in 64 bits, so a number too large for 32 is compared before it is narrowed.
bool within(std::uint64_t value, std::uint32_t low, std::uint32_t high)
{
    return value >= low && value <= high;
}

} // namespace

namespace KeyDerivation {

Argon2Params newParams(std::uint32_t memoryKiB, std::uint32_t passes, std::uint32_t lanes)
{
    // The salt gets its full size here because randombytes_buf writes into it in place. The costs
    // are taken as given; check is what judges them.
    Argon2Params params{memoryKiB, passes, lanes, QByteArray(SaltBytes, '\0')};
    if (!sodiumReady())
        throw std::bad_alloc(); // no random source: nothing may be made
    randombytes_buf(params.salt.data(), SaltBytes);
    return params;
}

// Applies parsePhc's bounds, in the same order, to parameters that may never have been text; the
// first one broken is reported.
PhcError check(const Argon2Params &params)
{
    if (!within(params.memoryKiB, MinMemoryKiB, MaxMemoryKiB))
        return PhcError::MemoryBounds;
    if (!within(params.passes, MinPasses, MaxPasses))
        return PhcError::PassesBounds;
    if (!within(params.lanes, MinLanes, MaxLanes))
        return PhcError::LanesBounds;
    if (params.salt.size() != qsizetype(SaltBytes))
        return PhcError::BadSalt;
    return PhcError::None;
}

// Parameters that pass check come back unchanged through parsePhc, so field order and separators
// here must stay in step with it.
QString toPhc(const Argon2Params &params)
{
    return QStringLiteral("$argon2id$v=%1$m=%2,t=%3,p=%4$%5")
        .arg(Version)
        .arg(params.memoryKiB)
        .arg(params.passes)
        .arg(params.lanes)
        .arg(unpadded(params.salt));
}

std::optional<Argon2Params> parsePhc(QStringView text, PhcError *error)
{
    // error may be null, for a caller that only needs to know whether the text was accepted.
    const auto refuse = [error](PhcError why) -> std::optional<Argon2Params> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!text.startsWith(Prefix))
        return refuse(PhcError::Malformed);
    const QList<QStringView> fields = text.mid(Prefix.size()).split(u'$');
    // Exactly version, costs and salt: a further "$" anywhere, even at the end, makes a fourth
    // field and is refused.
    if (fields.size() != 3)
        return refuse(PhcError::Malformed);
    const std::optional<std::uint64_t> version = parameter(fields[0], u"v");
    if (!version)
        return refuse(PhcError::Malformed);
    // Tested before the costs are read, so another version is reported as such whatever follows
    // it.
    if (*version != Version)
        return refuse(PhcError::WrongVersion);

    const QList<QStringView> costs = fields[1].split(u',');
    if (costs.size() != 3)
        return refuse(PhcError::Malformed);
    // The order m, t, p is fixed; the same parameters in another order are malformed.
    const std::optional<std::uint64_t> m = parameter(costs[0], u"m");
    const std::optional<std::uint64_t> t = parameter(costs[1], u"t");
    const std::optional<std::uint64_t> p = parameter(costs[2], u"p");
    if (!m || !t || !p)
        return refuse(PhcError::Malformed);
    if (!within(*m, MinMemoryKiB, MaxMemoryKiB))
        return refuse(PhcError::MemoryBounds);
    if (!within(*t, MinPasses, MaxPasses))
        return refuse(PhcError::PassesBounds);
    if (!within(*p, MinLanes, MaxLanes))
        return refuse(PhcError::LanesBounds);

    std::optional<QByteArray> salt = unpaddedBase64(fields[2]);
    if (!salt || salt->size() != qsizetype(SaltBytes))
        return refuse(PhcError::BadSalt);
    if (error)
        *error = PhcError::None;
    // Narrowing loses nothing, as each value has passed its 32-bit upper bound.
    return Argon2Params{std::uint32_t(*m), std::uint32_t(*t), std::uint32_t(*p), *salt};
}

QString describe(PhcError error)
{
    // Without a default label a compiler can warn when a new PhcError has no text here; the return
    // after the switch covers values outside the enumeration.
    switch (error) {
    case PhcError::None:
        return QString();
    case PhcError::Malformed:
        return QStringLiteral("key derivation: not of the form $argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>");
    case PhcError::WrongVersion:
        return QStringLiteral("key derivation: Argon2 version other than 19");
    case PhcError::BadSalt:
        return QStringLiteral("key derivation: the salt is not %1 bytes in Base64 without padding").arg(SaltBytes);
    case PhcError::MemoryBounds:
        return QStringLiteral("key derivation: memory cost m outside %1..%2 KiB").arg(MinMemoryKiB).arg(MaxMemoryKiB);
    case PhcError::PassesBounds:
        return QStringLiteral("key derivation: passes t outside %1..%2").arg(MinPasses).arg(MaxPasses);
    case PhcError::LanesBounds:
        return QStringLiteral("key derivation: lanes p outside %1..%2").arg(MinLanes).arg(MaxLanes);
    }
    return QString();
}

std::optional<SecretBytes> derive(QStringView password, const Argon2Params &params, unsigned threads)
{
    if (check(params) != PhcError::None)
        return std::nullopt;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const SecretBytes bytes = SecretBytes::utf8(password);
    SecretBytes key(KeyBytes);
    // Lanes are part of the Argon2 result, threads are not: the same password gives the same key
    // on any machine. More threads than lanes would have no work, so 16 cores with 4 lanes use 4.
    if (!argon2id(bytes.data(), bytes.size(), params.salt, QByteArray(), QByteArray(), params.memoryKiB, params.passes,
                  params.lanes, std::min(threads, params.lanes), key.data(), key.size()))
        return std::nullopt;
    return key;
}

// Checks no bounds of its own: values that libargon2 refuses, or a failed allocation, come back as
// false. Lengths are narrowed to 32 bits, so callers must keep them within that.
bool argon2id(const unsigned char *password, std::size_t passwordBytes, const QByteArray &salt,
              const QByteArray &secret, const QByteArray &associatedData, std::uint32_t memoryKiB, std::uint32_t passes,
              std::uint32_t lanes, unsigned threads, unsigned char *out, std::size_t outBytes)
{
    // libargon2 takes non-const pointers but changes only `out` (no clearing flags are set); the password's own
    // copy is the caller's, and the library wipes its internal memory (FLAG_clear_internal_memory is on).
    argon2_context context{};
    context.out = out;
    context.outlen = std::uint32_t(outBytes);
    context.pwd = const_cast<unsigned char *>(password);
    context.pwdlen = std::uint32_t(passwordBytes);
    context.salt = reinterpret_cast<std::uint8_t *>(const_cast<char *>(salt.constData()));
    context.saltlen = std::uint32_t(salt.size());
    // A null pointer with length 0 is how the library is told that there is no secret; the
    // associated data below follows the same rule.
    context.secret = secret.isEmpty() ? nullptr : reinterpret_cast<std::uint8_t *>(const_cast<char *>(secret.data()));
    context.secretlen = std::uint32_t(secret.size());
    context.ad = associatedData.isEmpty()
                     ? nullptr
                     : reinterpret_cast<std::uint8_t *>(const_cast<char *>(associatedData.constData()));
    context.adlen = std::uint32_t(associatedData.size());
    context.t_cost = passes;
    context.m_cost = memoryKiB;
    context.lanes = lanes;
    context.threads = std::max(1u, threads);
    // Must stay the version that toPhc writes (0x13 is 19), or stored parameters would describe a
    // different derivation.
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;
    return argon2_ctx(&context, Argon2_id) == ARGON2_OK;
}

} // namespace KeyDerivation
