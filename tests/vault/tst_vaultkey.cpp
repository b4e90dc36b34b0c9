// The key derivation, the vault key and the sealed values of level 4. The known answers were computed for this test
// with Python's `cryptography` (its own Argon2id and ChaCha20-Poly1305), HChaCha20 written out from
// draft-irtf-cfrg-xchacha and hashlib's BLAKE2b: no code shared with libargon2 or libsodium.
#include "core/vault/KeyDerivation.h"
#include "core/vault/SecretBytes.h"
#include "core/vault/VaultKey.h"

#include <QSet>
#include <QTest>

#include <type_traits>

#include <sys/wait.h>
#include <unistd.h>

// Registering the error enums with the meta-type system lets them be columns of a data table:
// addColumn and QFETCH carry each cell by its meta-type.
Q_DECLARE_METATYPE(PhcError)
Q_DECLARE_METATYPE(OpenFailure)
Q_DECLARE_METATYPE(UnwrapFailure)

static_assert(!std::is_copy_constructible_v<SecretBytes> && !std::is_copy_assignable_v<SecretBytes>);
// Key material can be moved but never copied, so at any time one object owns it. Making either
// type copyable by accident stops the build here, before a test runs.
static_assert(!std::is_copy_constructible_v<VaultKey> && !std::is_copy_assignable_v<VaultKey>);

namespace {

// Five Chinese characters and ten ASCII ones: 15 UTF-16 units but 5×3 + 10 = 25 bytes of UTF-8. A
// mix-up of characters and bytes therefore changes the derived key.
const QString Password = QStringLiteral("路由器密码Adm1n#2024");

// The known answers' inputs: salt 00…0F, vault key 80…9F, nonce 00…17.
const QString KnownPhc = QStringLiteral("$argon2id$v=19$m=8192,t=2,p=4$AAECAwQFBgcICQoLDA0ODw");
// Hex of the 32-byte key that Password gives with the salt and costs of KnownPhc. A change to any
// of the three needs all the answers that depend on it computed anew.
const QByteArray KnownPasswordKey = "d9d84e040fe3eae82238ea28910896888609c327cce3b0680022cd980486b34e";
// 96 Base64 characters are 72 bytes: the 24-byte nonce in clear, then the 32 encrypted key bytes
// and a 16-byte tag.
const QString KnownWrapped =
    QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXPJyRFJ+7gjenO1q0TYUY4dWSwaGJzFRt7smJHSHEBsys"
                   "XSQz/Nd6MZ9wgXj9uo11");
// The same 16 bytes as the salt above, but a row id keeps its Base64 padding, giving 24 characters
// where the PHC string has 22.
const QString KnownRowId = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");
// 17 bytes of UTF-8, one over a 16-byte block, so it is padded to 32 bytes before encryption.
const QString KnownValue = QStringLiteral("北京 core-1 'x'");
const QString KnownSealed =
    QStringLiteral("AQABAgMEBQYHCAkKCwwNDg8QERITFBUWFxQJKL374JjYzPCfURZEMYE5zqcVtydzm24y3kc9lXRTw"
                   "kc0wWjHkNHchl6ecuj9jA==");
const QString KnownIndex = QStringLiteral("34Cce7ranE8v2WE+4glMk055ruEQI+pfzQ/YNe8Nfts=");

// Cheap enough for a test, within the bounds a stored string may have.
Argon2Params lowCost()
{
    // Each call draws a fresh salt. A test that derives the same key twice must keep one
    // Argon2Params and not call this again.
    return KeyDerivation::newParams(KeyDerivation::MinMemoryKiB, 1, 1);
}

QString hex(const SecretBytes &bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex());
}

// Counts up from first and wraps after 0xFF. From 0x80 with 32 bytes it gives 80…9F, the vault key
// of the known answers.
SecretBytes bytesFrom(unsigned char first, std::size_t size)
{
    SecretBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes.data()[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// A fixed nonce makes the output repeatable, which is why it only goes to the WithNonce calls.
// Using a nonce twice with one key would break ChaCha20-Poly1305, so wrap and seal take none from
// the caller.
VaultKey::Nonce countingNonce()
{
    VaultKey::Nonce nonce;
    for (std::size_t i = 0; i < nonce.size(); ++i)
        nonce[i] = static_cast<unsigned char>(i);
    return nonce;
}

VaultKey knownVaultKey()
{
    return *VaultKey::fromBytes(bytesFrom(0x80, VaultKey::KeyBytes));
}

// QVERIFY ends a test with a plain return and so cannot be used in a function that returns a
// value; a failed derivation ends the whole run instead. The key is moved out of the optional
// because SecretBytes has no copy.
SecretBytes derived(const QString &password, const Argon2Params &params)
{
    std::optional<SecretBytes> key = KeyDerivation::derive(password, params);
    if (!key)
        qFatal("the key derivation failed");
    return std::move(*key);
}

// Joins the parts without checking them, so the refusal rows can pass broken costs or salts. The
// default salt decodes to the bytes 00…0F.
QString phcWith(const QString &costs, const QString &salt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw"))
{
    return QStringLiteral("$argon2id$v=19$") + costs + u'$' + salt;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it fills the table, and the slot of the same name without the ending then runs
// once for each row.
class TestVaultKey : public QObject
{
    Q_OBJECT

private slots:
    void secretBytes();
    void rfc9106Vector();
    void knownAnswers();
    void defaultParameters();
    void phcAccepted_data();
    void phcAccepted();
    void phcRefused_data();
    void phcRefused();
    void unwrap_data();
    void unwrap();
    void sealRoundTrip_data();
    void sealRoundTrip();
    void noncesNeverRepeat();
    void tampering_data();
    void tampering();
    void nameIndex();
};

// Checks that the bytes are exactly the UTF-8 of the text, that a move empties its source, and
// that equals compares contents.
void TestVaultKey::secretBytes()
{
    SecretBytes password = SecretBytes::utf8(Password);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(password.data()), qsizetype(password.size())),
             Password.toUtf8());

    SecretBytes moved(std::move(password));
    // Reading password after the move is intended: the source must hold neither a size nor a
    // pointer, otherwise two objects would claim the same secret memory.
    QVERIFY(password.empty() && password.data() == nullptr);
    QCOMPARE(moved.size(), std::size_t(Password.toUtf8().size()));
    QVERIFY(moved.equals(SecretBytes::utf8(Password)));
    // Differs from Password in the last byte only, so a comparison that stops early is caught.
    QVERIFY(!moved.equals(SecretBytes::utf8(QStringLiteral("路由器密码Adm1n#2025"))));
    QVERIFY(SecretBytes::utf8(QString()).empty());
    // Two honest draws of 32 bytes agree with a chance of 1 in 2^256, so equality here means that
    // the source is not random.
    QVERIFY(!SecretBytes::random(32).equals(SecretBytes::random(32)));
}

// RFC 9106, section 5.3: Argon2id with password 01×32, salt 02×16, secret 03×8, associated data 04×12, 32 KiB,
// 3 passes, 4 lanes, 32-byte tag. Through the same call as the vault's derivation, on 4 threads and on one.
void TestVaultKey::rfc9106Vector()
{
    const QByteArray password(32, '\x01');
    const QByteArray expected = QByteArray::fromHex("0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
    // Lanes are an input of Argon2 and shape the tag; threads only say how many lanes are worked
    // on at once. So one thread over four lanes has to give the same tag.
    for (unsigned threads : {4u, 1u}) {
        QByteArray tag(32, '\0');
        // 32 KiB is the least Argon2 allows for 4 lanes (8 KiB each) and far below the 8192 KiB
        // that parsePhc asks for. argon2id must therefore take its costs as given and leave the
        // vault's bounds to the parser.
        QVERIFY(KeyDerivation::argon2id(reinterpret_cast<const unsigned char *>(password.constData()),
                                        std::size_t(password.size()), QByteArray(16, '\x02'), QByteArray(8, '\x03'),
                                        QByteArray(12, '\x04'), 32, 3, 4, threads,
                                        reinterpret_cast<unsigned char *>(tag.data()), std::size_t(tag.size())));
        QCOMPARE(tag.toHex(), expected.toHex());
    }
}

// The whole chain from a password to every stored form, for another implementation to check itself against.
void TestVaultKey::knownAnswers()
{
    const std::optional<Argon2Params> params = KeyDerivation::parsePhc(KnownPhc);
    QVERIFY(params);
    // Writing the parsed parameters back must give the same text, character for character, so a
    // stored string has one spelling only.
    QCOMPARE(KeyDerivation::toPhc(*params), KnownPhc);
    const SecretBytes passwordKey = derived(Password, *params);
    QCOMPARE(hex(passwordKey), QString::fromLatin1(KnownPasswordKey));
    // The threads change the time, never the key.
    QCOMPARE(hex(*KeyDerivation::derive(Password, *params, 1)), QString::fromLatin1(KnownPasswordKey));

    const VaultKey vaultKey = knownVaultKey();
    QCOMPARE(vaultKey.wrapWithNonce(passwordKey, countingNonce()), KnownWrapped);
    // No nonce is passed in: unwrap reads it from the front of the wrapped text.
    const std::optional<VaultKey> unwrapped = VaultKey::unwrap(KnownWrapped, passwordKey);
    QVERIFY(unwrapped && unwrapped->equals(vaultKey));

    // The table and column names are not stored in the sealed text. They are authenticated with
    // it, so open needs the same pair, and the same row id, as seal did.
    const SealedColumn password(u"data", u"密码");
    // The 17-byte value becomes 1 + 24 + 32 + 16 = 73 bytes, which is 100 Base64 characters.
    QCOMPARE(vaultKey.sealWithNonce(password, KnownRowId, KnownValue, countingNonce()), KnownSealed);
    QCOMPARE(vaultKey.open(password, KnownRowId, KnownSealed), std::optional(KnownValue));
    QCOMPARE(vaultKey.nameIndex(u"data", u"北京核心"), KnownIndex);
}

// Pins the costs given to a new vault, 64 MiB, 3 passes and 4 lanes, together with their stored
// form. Stored strings carry their own costs, so a new default must still leave older strings
// readable.
void TestVaultKey::defaultParameters()
{
    const Argon2Params params = KeyDerivation::newParams();
    QCOMPARE(params.memoryKiB, 65536u);
    QCOMPARE(params.passes, 3u);
    QCOMPARE(params.lanes, 4u);
    QCOMPARE(params.salt.size(), 16);
    // The salt has to be drawn per call: with a shared one, equal passwords would give equal keys.
    QVERIFY(params.salt != KeyDerivation::newParams().salt);
    const QString phc = KeyDerivation::toPhc(params);
    QVERIFY2(phc.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=3,p=4$")), qPrintable(phc));
    // 31 characters up to and including the last dollar sign, then 22 for 16 salt bytes in
    // unpadded Base64. No hash follows, since that would be the key itself or a means to test
    // guesses.
    QCOMPARE(phc.size(), 31 + 22);
    QCOMPARE(KeyDerivation::parsePhc(phc), std::optional(params));
}

void TestVaultKey::phcAccepted_data()
{
    QTest::addColumn<QString>("costs");
    QTest::addColumn<uint>("m");
    QTest::addColumn<uint>("t");
    QTest::addColumn<uint>("p");
    // This row and the next sit exactly on the bounds, and both ends are allowed. phcRefused_data
    // holds the nearest values outside: 8191 and 4194305 KiB, 0 and 33 passes, 0 and 17 lanes.
    QTest::newRow("lowest") << "m=8192,t=1,p=1" << 8192u << 1u << 1u;
    QTest::newRow("highest") << "m=4194304,t=32,p=16" << 4194304u << 32u << 16u;
    QTest::newRow("RFC 9106 first option") << "m=2097152,t=1,p=4" << 2097152u << 1u << 4u;
}

void TestVaultKey::phcAccepted()
{
    QFETCH(QString, costs);
    QFETCH(uint, m);
    QFETCH(uint, t);
    QFETCH(uint, p);
    // Starts with a wrong value, so the comparison with None proves that parsePhc also writes the
    // error when it succeeds.
    PhcError error = PhcError::Malformed;
    const std::optional<Argon2Params> params = KeyDerivation::parsePhc(phcWith(costs), &error);
    QCOMPARE(error, PhcError::None);
    QVERIFY(params);
    QCOMPARE(params->memoryKiB, m);
    QCOMPARE(params->passes, t);
    QCOMPARE(params->lanes, p);
    QCOMPARE(params->salt.toHex(), QByteArray("000102030405060708090a0b0c0d0e0f"));
    QCOMPARE(KeyDerivation::toPhc(*params), phcWith(costs));
}

// Each row breaks one thing in an otherwise good string, so the reported error can only come from
// that. Text of the wrong shape is Malformed; a well-formed number out of range names the field it
// belongs to.
void TestVaultKey::phcRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<PhcError>("error");
    const QString salt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw");
    const auto add = [](const char *name, const QString &text, PhcError error) {
        QTest::newRow(name) << text << error;
    };
    add("empty", QString(), PhcError::Malformed);
    add("Argon2i", QStringLiteral("$argon2i$v=19$m=65536,t=3,p=4$") + salt, PhcError::Malformed);
    add("Argon2d", QStringLiteral("$argon2d$v=19$m=65536,t=3,p=4$") + salt, PhcError::Malformed);
    add("upper case", QStringLiteral("$ARGON2ID$v=19$m=65536,t=3,p=4$") + salt, PhcError::Malformed);
    add("no version", QStringLiteral("$argon2id$m=65536,t=3,p=4$") + salt, PhcError::Malformed);
    // A version that is written correctly but is not 19 gets its own error. With a leading zero,
    // as in 019 below, the text itself is wrong and the answer is Malformed.
    add("version 16", QStringLiteral("$argon2id$v=16$m=65536,t=3,p=4$") + salt, PhcError::WrongVersion);
    add("version 20", QStringLiteral("$argon2id$v=20$m=65536,t=3,p=4$") + salt, PhcError::WrongVersion);
    add("version with leading zero", QStringLiteral("$argon2id$v=019$m=65536,t=3,p=4$") + salt, PhcError::Malformed);
    add("other order", phcWith(QStringLiteral("t=3,m=65536,p=4")), PhcError::Malformed);
    add("missing lanes", phcWith(QStringLiteral("m=65536,t=3")), PhcError::Malformed);
    add("extra parameter", phcWith(QStringLiteral("m=65536,t=3,p=4,k=1")), PhcError::Malformed);
    add("blank", phcWith(QStringLiteral("m=65536, t=3,p=4")), PhcError::Malformed);
    // This row and those for the leading zero and the hex number spell costs that a lenient number
    // parser could accept: 0x10000 is 65536 too. Refusing them keeps one spelling for each set of
    // costs.
    add("plus sign", phcWith(QStringLiteral("m=+65536,t=3,p=4")), PhcError::Malformed);
    add("negative", phcWith(QStringLiteral("m=65536,t=-3,p=4")), PhcError::Malformed);
    add("leading zero", phcWith(QStringLiteral("m=065536,t=3,p=4")), PhcError::Malformed);
    add("hex", phcWith(QStringLiteral("m=0x10000,t=3,p=4")), PhcError::Malformed);
    // Without the last dollar sign there is no salt field at all, which is Malformed. The "empty
    // salt" row keeps the sign and leaves the field empty, which is BadSalt.
    add("no salt", QStringLiteral("$argon2id$v=19$m=65536,t=3,p=4"), PhcError::Malformed);
    add("hash part", phcWith(QStringLiteral("m=65536,t=3,p=4"), salt + QStringLiteral("$AAAA")), PhcError::Malformed);
    add("memory below 8 MiB", phcWith(QStringLiteral("m=8191,t=3,p=4")), PhcError::MemoryBounds);
    add("memory above 4 GiB", phcWith(QStringLiteral("m=4194305,t=3,p=4")), PhcError::MemoryBounds);
    // More than 64 bits can hold. Overflow must be reported as out of bounds, and must neither
    // wrap to a small number nor count as bad syntax.
    add("memory of terabytes", phcWith(QStringLiteral("m=99999999999999999999999,t=3,p=4")), PhcError::MemoryBounds);
    add("no passes", phcWith(QStringLiteral("m=65536,t=0,p=4")), PhcError::PassesBounds);
    add("33 passes", phcWith(QStringLiteral("m=65536,t=33,p=4")), PhcError::PassesBounds);
    // This is 2^32, which a 32-bit number would turn into 0.
    add("4294967296 passes", phcWith(QStringLiteral("m=65536,t=4294967296,p=4")), PhcError::PassesBounds);
    add("no lanes", phcWith(QStringLiteral("m=65536,t=3,p=0")), PhcError::LanesBounds);
    add("17 lanes", phcWith(QStringLiteral("m=65536,t=3,p=17")), PhcError::LanesBounds);
    add("salt of 15 bytes", phcWith(QStringLiteral("m=65536,t=3,p=4"), QStringLiteral("AAECAwQFBgcICQoLDA0O")),
        PhcError::BadSalt);
    add("salt of 17 bytes", phcWith(QStringLiteral("m=65536,t=3,p=4"), QStringLiteral("AAECAwQFBgcICQoLDA0ODxA")),
        PhcError::BadSalt);
    add("salt padded", phcWith(QStringLiteral("m=65536,t=3,p=4"), salt + QStringLiteral("==")), PhcError::BadSalt);
    // 22 characters carry 132 bits, of which 16 bytes use 128; the last 4 must be zero. The final
    // w is 110000 and x is 110001, so a lenient decoder would read the same salt from both.
    add("salt not canonical", phcWith(QStringLiteral("m=65536,t=3,p=4"), QStringLiteral("AAECAwQFBgcICQoLDA0ODx")),
        PhcError::BadSalt);
    // The URL alphabet writes - and _ where the standard one has + and /. Only the standard one is
    // accepted.
    add("salt in the URL alphabet",
        phcWith(QStringLiteral("m=65536,t=3,p=4"), QStringLiteral("AAECAwQFBgcICQoLDA0-Dw")), PhcError::BadSalt);
    add("line break after the salt", phcWith(QStringLiteral("m=65536,t=3,p=4"), salt + u'\n'), PhcError::BadSalt);
    add("empty salt", phcWith(QStringLiteral("m=65536,t=3,p=4"), QString()), PhcError::BadSalt);
}

void TestVaultKey::phcRefused()
{
    QFETCH(QString, text);
    QFETCH(PhcError, error);
    PhcError why = PhcError::None;
    // why starts as None, which no row expects, so parsePhc has to set it.
    QVERIFY(!KeyDerivation::parsePhc(text, &why));
    QCOMPARE(why, error);
    QVERIFY(!KeyDerivation::describe(why).isEmpty());
}

// The vault key wrapped under one password's key opens with that password only: every character counts.
void TestVaultKey::unwrap_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("otherSalt");
    QTest::addColumn<UnwrapFailure>("failure");
    QTest::newRow("the password") << Password << false << UnwrapFailure::None;
    QTest::newRow("last character changed")
        << QStringLiteral("路由器密码Adm1n#2025") << false << UnwrapFailure::WrongPassword;
    QTest::newRow("first character changed")
        << QStringLiteral("路由器密码Adm1n#2024").replace(0, 1, u'略') << false << UnwrapFailure::WrongPassword;
    QTest::newRow("one character more") << Password + u'!' << false << UnwrapFailure::WrongPassword;
    QTest::newRow("one character less") << Password.chopped(1) << false << UnwrapFailure::WrongPassword;
    // Catches a derivation that cuts long passwords: eight characters reach only as far as "Adm".
    QTest::newRow("first 8 characters only") << Password.left(8) << false << UnwrapFailure::WrongPassword;
    // An empty password must still derive a key, which then simply does not fit. If derive refused
    // it, derived() would end the run.
    QTest::newRow("empty") << QString() << false << UnwrapFailure::WrongPassword;
    // The same password must fail with another salt, which shows that the salt goes into the key.
    QTest::newRow("the password, another salt") << Password << true << UnwrapFailure::WrongPassword;
}

void TestVaultKey::unwrap()
{
    QFETCH(QString, typed);
    QFETCH(bool, otherSalt);
    QFETCH(UnwrapFailure, failure);
    const Argon2Params params = lowCost();
    const VaultKey vaultKey = VaultKey::generate();
    const QString wrapped = vaultKey.wrap(derived(Password, params));
    const SealedColumn column(u"data", u"IP");
    // Sealed with the original key, so that the unwrapped key can later be proved by use and not
    // only by unwrap's own report.
    const QString sealed = vaultKey.seal(column, KnownRowId, QStringLiteral("10.0.0.1"));

    Argon2Params tried = params;
    // Only the salt is replaced; the costs stay equal, so a failure can come from nothing else.
    if (otherSalt)
        tried.salt = lowCost().salt;
    const SecretBytes typedKey = derived(typed, tried);
    UnwrapFailure why = UnwrapFailure::Unreadable;
    const std::optional<VaultKey> unwrapped = VaultKey::unwrap(wrapped, typedKey, &why);
    QCOMPARE(why, failure);
    QCOMPARE(unwrapped.has_value(), failure == UnwrapFailure::None);
    if (unwrapped)
        QCOMPARE(unwrapped->open(column, KnownRowId, sealed), std::optional(QStringLiteral("10.0.0.1")));

    // A damaged wrapped key says so, whatever the password.
    for (const QString &damaged : {wrapped.chopped(4), wrapped + QStringLiteral("AAAA"), QStringLiteral("x")}) {
        // Cutting or adding four characters leaves valid Base64 of 69 or 75 bytes instead of 72,
        // so the length alone must give it away. The loop runs for right and wrong passwords
        // alike: damage must not be reported as a wrong password.
        QVERIFY(!VaultKey::unwrap(damaged, typedKey, &why));
        QCOMPARE(why, UnwrapFailure::Unreadable);
    }
}

void TestVaultKey::sealRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("storedLength"); // Base64 of 1 + 24 + padded + 16 bytes
    QTest::newRow("empty") << QString() << 76;
    // Padding is always added, up to the next multiple of 16. Empty and 15-byte values both become
    // one block: 1 + 24 + 16 + 16 = 57 bytes, or 76 characters.
    QTest::newRow("15 bytes") << QStringLiteral("192.168.100.254") << 76;
    // A value that fills its block gets another whole one, so that the padding can be told from
    // the text: 73 bytes, 100 characters.
    QTest::newRow("16 bytes: a whole block of padding more") << QStringLiteral("192.168.100.254:") << 100;
    // 12 characters of 3 bytes are 36, padded to 48: 89 bytes in all, 120 characters with Base64
    // padding.
    QTest::newRow("Chinese") << QStringLiteral("北京核心交换机房备用电源") << 120;
    QTest::newRow("outside the BMP") << QStringLiteral("𝄞 emoji 😀") << 76;
    // QStringLiteral takes its length from the array, so the text goes on after the NUL. Code that
    // treats it as a C string would lose the c.
    QTest::newRow("line breaks and NUL") << QStringLiteral("a\r\nb\0c") << 76;
    QTest::newRow("starts with a byte order mark") << QStringLiteral("\uFEFFhost") << 76;
    // 60000 bytes are exactly 3750 blocks, so one more is added: 60016 + 41 = 60057 bytes, 80076
    // characters.
    QTest::newRow("a long note") << QString(20000, u'文') << 80076;
}

void TestVaultKey::sealRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(int, storedLength);
    const VaultKey key = VaultKey::generate();
    const SealedColumn column(u"notepad", u"笔记内容");
    const QString sealed = key.seal(column, KnownRowId, value);
    QCOMPARE(sealed.size(), storedLength);
    OpenFailure why = OpenFailure::Unreadable;
    QCOMPARE(key.open(column, KnownRowId, sealed, &why), std::optional(value));
    QCOMPARE(why, OpenFailure::None);
    // A new nonce each time: equal values are not equal texts.
    QVERIFY(key.seal(column, KnownRowId, value) != sealed);
}

namespace {

// The nonce of a sealed value: bytes 1-24 of the decoded text.
QByteArray nonceOf(const QString &sealed)
{
    return QByteArray::fromBase64(sealed.toLatin1()).mid(1, VaultKey::NonceBytes);
}

} // namespace

void TestVaultKey::noncesNeverRepeat()
{
    const VaultKey key = VaultKey::generate();
    const SealedColumn column(u"data", u"密码");
    // Nonces are drawn many at a time: across several draws, none comes twice.
    QSet<QByteArray> seen;
    for (int i = 0; i < 300; ++i)
        seen.insert(nonceOf(key.seal(column, KnownRowId, QStringLiteral("pw"))));
    QCOMPARE(seen.size(), 300);

    // A child process must not take the nonce its parent takes next from the same draw.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    // fork copies the parent's memory, including nonces drawn but not yet used. Unless the child
    // notices that it is a new process, both sides would seal different texts under the same key
    // and nonce.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child must leave through _exit. Returning would run the remaining tests a second time,
    // and a normal exit would run the parent's exit handlers.
    if (child == 0) {
        const QByteArray nonce = nonceOf(key.seal(column, KnownRowId, QStringLiteral("child")));
        const bool written = ::write(fds[1], nonce.constData(), std::size_t(nonce.size())) == nonce.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    const QByteArray parentNonce = nonceOf(key.seal(column, KnownRowId, QStringLiteral("parent")));
    char childNonce[VaultKey::NonceBytes];
    // With the parent's write end closed, a child that dies early gives end of file here and not
    // an endless wait. 24 bytes are written to a pipe in one piece, so one read gets them all.
    const bool read = ::read(fds[0], childNonce, sizeof childNonce) == qsizetype(sizeof childNonce);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after the pipe is closed and the child reaped, because a failing QVERIFY
    // returns at once.
    QVERIFY(read && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QByteArray(childNonce, sizeof childNonce) != parentNonce);
    QVERIFY(!seen.contains(parentNonce));
}

void TestVaultKey::tampering_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("byte"); // the byte of the decoded value to flip, or -1
    QTest::addColumn<OpenFailure>("failure");
    // The value sealed: version (byte 0), nonce (1–24), cipher text (25–56 for this 20-byte value), tag (57–72).
    QTest::newRow("unchanged") << "" << -1 << OpenFailure::None;
    // The version is checked before any decryption, so a changed one is Unreadable and not
    // Tampered.
    QTest::newRow("version byte") << "" << 0 << OpenFailure::Unreadable;
    QTest::newRow("first byte of the nonce") << "" << 1 << OpenFailure::Tampered;
    QTest::newRow("last byte of the nonce") << "" << 24 << OpenFailure::Tampered;
    QTest::newRow("cipher text") << "" << 30 << OpenFailure::Tampered;
    // The value has 22 bytes, so bytes 47–56 hold encrypted padding. A flip there must fail on the
    // tag, before the padding is looked at.
    QTest::newRow("padding") << "" << 56 << OpenFailure::Tampered;
    QTest::newRow("tag") << "" << 72 << OpenFailure::Tampered;
    // 72 bytes leave 31 for the cipher text, which is no multiple of 16: the length alone rules it
    // out.
    QTest::newRow("one byte cut off") << "cut 1" << -1 << OpenFailure::Unreadable;
    // 57 bytes is a possible length, that of a one-block value, so only the tag can show that
    // something is missing.
    QTest::newRow("a block cut off") << "cut 16" << -1 << OpenFailure::Tampered;
    // In this row and the next two the text is intact but opened in another place. They fail
    // because place is authenticated, which stops a sealed value from being moved to another cell.
    QTest::newRow("another column") << "column" << -1 << OpenFailure::Tampered;
    QTest::newRow("another row") << "row" << -1 << OpenFailure::Tampered;
    QTest::newRow("another table") << "table" << -1 << OpenFailure::Tampered;
    QTest::newRow("another vault key") << "key" << -1 << OpenFailure::Tampered;
    QTest::newRow("not Base64") << "text" << -1 << OpenFailure::Unreadable;
    QTest::newRow("empty") << "empty" << -1 << OpenFailure::Unreadable;
}

void TestVaultKey::tampering()
{
    QFETCH(QString, change);
    QFETCH(int, byte);
    QFETCH(OpenFailure, failure);
    const VaultKey key = VaultKey::generate();
    const VaultKey otherKey = VaultKey::generate();
    const QString rowId = VaultKey::newRowId();
    const SealedColumn password(u"data", u"密码");
    const QString value = QStringLiteral("Str0ng!路由器密码");
    QByteArray bytes = QByteArray::fromBase64(key.seal(password, rowId, value).toLatin1());
    // 7 ASCII bytes and 5×3 Chinese ones are 22, padded to 32: 1 + 24 + 32 + 16 = 73. The byte
    // positions in the table rely on this length, so another value may need new ones.
    QCOMPARE(bytes.size(), 73);

    if (byte >= 0)
        bytes[byte] = char(bytes[byte] ^ 0x01);
    if (change.startsWith(QStringLiteral("cut ")))
        bytes.chop(change.mid(4).toInt());
    QString stored = QString::fromLatin1(bytes.toBase64());
    if (change == QStringLiteral("text"))
        stored = value;
    if (change == QStringLiteral("empty"))
        stored.clear();

    // The other table keeps the column name, and the other column keeps the table, so each row
    // changes one part of the place.
    const SealedColumn column = change == QStringLiteral("column")  ? SealedColumn(u"data", u"IP")
                                : change == QStringLiteral("table") ? SealedColumn(u"notepad", u"密码")
                                                                    : password;
    const QString row = change == QStringLiteral("row") ? VaultKey::newRowId() : rowId;
    // A reference, since a VaultKey cannot be copied.
    const VaultKey &opener = change == QStringLiteral("key") ? otherKey : key;

    OpenFailure why = OpenFailure::None;
    const std::optional<QString> opened = opener.open(column, row, stored, &why);
    QCOMPARE(why, failure);
    // On failure nothing may come back, not even partly decrypted text. The unchanged row shows
    // that the set-up itself opens, without which the refusals would prove little.
    QCOMPARE(opened, failure == OpenFailure::None ? std::optional(value) : std::nullopt);
}

// The index must be repeatable, so that a name can be looked up without opening every row, yet
// depend on the key, the table and each character of the name.
void TestVaultKey::nameIndex()
{
    const VaultKey key = VaultKey::generate();
    const QString index = key.nameIndex(u"data", u"北京核心");
    // 32 bytes in padded Base64.
    QCOMPARE(index.size(), 44);
    QCOMPARE(key.nameIndex(u"data", QStringLiteral("北京核心")), index);
    // A trailing blank makes another name: nothing is trimmed before the index is computed.
    QVERIFY(key.nameIndex(u"data", u"北京核心 ") != index);
    QVERIFY(key.nameIndex(u"data", u"北京核心2") != index);
    QVERIFY(key.nameIndex(u"notepad", u"北京核心") != index);
    QVERIFY(VaultKey::generate().nameIndex(u"data", u"北京核心") != index);
    // The table and the name cannot trade characters: "data" + "x" is not "datax" + "".
    QVERIFY(key.nameIndex(u"datax", u"") != key.nameIndex(u"data", u"x"));
}

// Needs no window system: only a QCoreApplication is created.
QTEST_GUILESS_MAIN(TestVaultKey)
#include "tst_vaultkey.moc"
