/*
 * Checks DES field encryption and the character shuffles against fixed answers and by undoing each
 * operation. Text goes through code page bytes, zero padding to 8-byte blocks, DES and Base64, and
 * decryption runs that path backwards. Qt Test calls each slot once for each row that its matching
 * _data slot supplies. No cipher object outlives its test function, so the tests don't depend on
 * one another. Within a function the order of calls does matter, because a FieldCipher remembers
 * the last key it was given.
 */
#include "core/vault/FieldCipher.h"
#include "core/vault/Shuffles.h"

#include <QTest>

class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void desKnownAnswers_data();
    void desKnownAnswers();
    void stringKnownAnswers_data();
    void stringKnownAnswers();
    void cipherTextLength_data();
    void cipherTextLength();
    void roundTrip_data();
    void roundTrip();
    void keyBytes_data();
    void keyBytes();
    void onlyEightKeyBytesCount();
    void emptyKeyMeansLastKey();
    void scheduleCacheFollowsKeyChanges();
    void wrongKeyGivesTextNotError();
    void notBase64_data();
    void notBase64();
    void lineBreaksAreSkipped();
    void nulCharactersAreRemoved();
    void shuffles_data();
    void shuffles();
    void shufflesUndoThemselves();
};

// A key text whose code page bytes are exactly the given 8 bytes (each byte below 0x80 is one character; 0x80
// is the euro sign).
static QString keyText(const QByteArray &bytes)
{
    // Works only for bytes up to 80: a higher byte would become a Latin-1 character, whose code
    // page form is not that single byte. The casts matter where char is signed, since 0x80 would
    // then be -128 and never match. For example, 80 01 01 01 01 01 01 01 becomes the euro sign and
    // seven U+0001 characters.
    QString k;
    for (char b : bytes)
        k += static_cast<unsigned char>(b) == 0x80 ? QChar(0x20AC) : QChar(static_cast<unsigned char>(b));
    return k;
}

void TestCipher::desKnownAnswers_data()
{
    // DES ignores the lowest bit of each key byte, which is there for parity. The bytes 01 in
    // these keys therefore add nothing to the effective key.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // NIST SP 800-17, Table A.1 (variable plaintext known answer test), rounds 1 and 2.
    QTest::newRow("SP800-17 A.1 #1") << QByteArray::fromHex("0101010101010101")
                                     << QByteArray::fromHex("8000000000000000")
                                     << QByteArray::fromHex("95F8A5E5DD31D900");
    QTest::newRow("SP800-17 A.1 #2") << QByteArray::fromHex("0101010101010101")
                                     << QByteArray::fromHex("4000000000000000")
                                     << QByteArray::fromHex("DD7F121CA5015619");
    // NIST SP 800-17, Table A.2 (variable key known answer test), rounds 1 and 2.
    QTest::newRow("SP800-17 A.2 #1") << QByteArray::fromHex("8001010101010101")
                                     << QByteArray::fromHex("0000000000000000")
                                     << QByteArray::fromHex("95A8D72813DAA94D");
    // The first key byte is 40, a plain "@", so this row doesn't need the euro mapping in keyText.
    // If only the row above fails, look at that mapping or at how the code page encodes the euro
    // sign.
    QTest::newRow("SP800-17 A.2 #2") << QByteArray::fromHex("4001010101010101")
                                     << QByteArray::fromHex("0000000000000000")
                                     << QByteArray::fromHex("0EEC1487DD8C26D5");
    // Codebook mode: two equal blocks give two equal cipher blocks.
    QTest::newRow("two blocks, no chaining")
        << QByteArray::fromHex("0101010101010101") << QByteArray::fromHex("80000000000000008000000000000000")
        << QByteArray::fromHex("95F8A5E5DD31D90095F8A5E5DD31D900");
}

void TestCipher::desKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    FieldCipher c;
    // EncryptByte and DecryptByte work in place, so the buffer is a copy and plain stays intact
    // for the last comparison. Decryption starts from the cipher bytes just checked.
    QByteArray bytes = plain;
    c.EncryptByte(bytes, keyText(key));
    QCOMPARE(bytes.toHex(), cipher.toHex());
    QVERIFY(c.DecryptByte(bytes, keyText(key)));
    QCOMPARE(bytes.toHex(), plain.toHex());
}

void TestCipher::stringKnownAnswers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("cipher");
    // Computed independently with another DES implementation over the code page bytes, zero padded.
    QTest::newRow("one full block") << QStringLiteral("12345678") << QStringLiteral("abcdefgh")
                                    << QStringLiteral("IcYNpTQki84=");
    // Nine bytes are padded to 16. The first block encrypts as in the row above, so the first ten
    // Base64 characters agree. The eleventh changes from 4 to 5 because its two low bits already
    // belong to the second block.
    QTest::newRow("second block padded") << QStringLiteral("123456789") << QStringLiteral("abcdefgh")
                                         << QStringLiteral("IcYNpTQki85cCvXF9oD8hw==");
    QTest::newRow("empty text is one zero block")
        << QString() << QStringLiteral("kv3rmpzq") << QStringLiteral("/Cr/lUUztZs=");
    // The key "中文" has 4 code page bytes but 2 characters, so only D6 D0 and six zero bytes are used.
    QTest::newRow("chinese text and key")
        << QStringLiteral("中文") << QStringLiteral("中文") << QStringLiteral("Su2d8emjyMA=");
    // The three characters take 1, 2 and 4 bytes (80, A3A4, 81308436). That makes 7 bytes and one
    // zero byte of padding, so a single block.
    QTest::newRow("euro, fullwidth yen, yen sign")
        << QStringLiteral("€￥¥") << QStringLiteral("kv3rmpzq") << QStringLiteral("pw1tQLIH6CY=");
}

void TestCipher::stringKnownAnswers()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, cipher);
    FieldCipher c;
    QCOMPARE(c.EncryptString(text, key), cipher);
    // The fallback text keeps a failed decryption apart from an empty result, which is the correct
    // answer for the empty row.
    QCOMPARE(c.DecryptString(cipher, key).value_or(QStringLiteral("<error>")), text);
}

void TestCipher::cipherTextLength_data()
{
    // The length is that of the Base64 form of the padded bytes: n bytes give 4 * ceil(n / 3)
    // characters, so 8, 16 and 24 bytes give 12, 24 and 32.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << QString() << 12;
    QTest::newRow("1 byte") << QStringLiteral("a") << 12;
    // A text that fills its block exactly gets no extra padding block, otherwise this would be 24.
    QTest::newRow("8 ascii") << QStringLiteral("abcdefgh") << 12;
    QTest::newRow("9 ascii") << QStringLiteral("abcdefghi") << 24;
    // Blocks are filled by code page bytes, not characters: these 8 characters are 16 bytes and
    // fill two blocks. One more letter, in the next row, starts a third.
    QTest::newRow("16 bytes") << QStringLiteral("中文中文中文中文") << 24;
    QTest::newRow("17 bytes") << QStringLiteral("中文中文中文中文a") << 32;
    QTest::newRow("24 bytes") << QString(24, u'x') << 32;
}

void TestCipher::cipherTextLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    FieldCipher c;
    const QString cipher = c.EncryptString(text, QStringLiteral("key"));
    QCOMPARE(cipher.size(), length);
    // This picks two rows, as size() counts characters: 8 ASCII letters (8 bytes, one "=") and 8
    // Chinese characters (16 bytes, two "="). The 24-byte row divides evenly by 3 and has no "="
    // at all.
    if (text.size() == 8)
        QVERIFY(cipher.endsWith(u'='));
}

void TestCipher::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("ascii") << QStringLiteral("admin@10.0.0.1:8291") << QStringLiteral("Adm1n#24");
    QTest::newRow("quotes and blanks") << QStringLiteral(" it's \"quoted\" %_ ") << QStringLiteral("k");
    // Four characters allow four key bytes, so only the first two characters of this key take
    // part.
    QTest::newRow("chinese key") << QStringLiteral("路由器密码") << QStringLiteral("中文密钥");
    QTest::newRow("outside the code page") << QStringLiteral("¥𝄞 and é") << QStringLiteral("kv3rmpzq");
    // 1000 double-byte characters and 3 letters are 2003 bytes, padded to 2008. The result is 2680
    // Base64 characters, long enough to show whether the encoder would wrap its output.
    QTest::newRow("long") << QString(1000, u'长') + QStringLiteral("end") << QStringLiteral("12345678");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\n") << QStringLiteral("12345678");
}

void TestCipher::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    FieldCipher c;
    const QString cipher = c.EncryptString(text, key);
    // The cipher text must stay on one line, even though DecryptString accepts line breaks.
    QVERIFY(!cipher.contains(u'\n'));
    QCOMPARE(c.DecryptString(cipher, key).value_or(QStringLiteral("<error>")), text);
}

void TestCipher::keyBytes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray::fromHex("0000000000000000");
    QTest::newRow("3 characters, zero-filled") << QStringLiteral("abc") << QByteArray::fromHex("6162630000000000");
    QTest::newRow("10 characters, first 8") << QStringLiteral("abcdefghij") << QByteArray("abcdefgh");
    // The number of bytes taken is the number of characters, at most 8, although the bytes come
    // from the code page form. Here 8 bytes are available but 4 characters allow only 4, and the
    // rest stays zero. Counting bytes instead would change the key, and existing cipher texts
    // under such keys would no longer decrypt.
    QTest::newRow("4 double-byte characters use 4 bytes")
        << QStringLiteral("中文中文") << QByteArray::fromHex("D6D0CEC400000000");
    QTest::newRow("8 double-byte characters use 8 bytes")
        << QStringLiteral("中文中文中文中文") << QByteArray::fromHex("D6D0CEC4D6D0CEC4");
}

void TestCipher::keyBytes()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    const auto k = FieldCipher::keyBytes(key);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(k.data()), 8).toHex(), bytes.toHex());
}

void TestCipher::onlyEightKeyBytesCount()
{
    FieldCipher c;
    const QString a = c.EncryptString(QStringLiteral("secret"), QStringLiteral("12345678abc"));
    const QString b = c.EncryptString(QStringLiteral("secret"), QStringLiteral("12345678xyz"));
    QCOMPARE(a, b);
    // A 3-character key is those bytes and five zero bytes.
    QCOMPARE(c.EncryptString(QStringLiteral("secret"), QStringLiteral("abc")),
             c.EncryptString(QStringLiteral("secret"), QStringLiteral("abc\u0000\u0000\u0000\u0000\u0000")));
}

void TestCipher::emptyKeyMeansLastKey()
{
    FieldCipher c;
    const QString underK = c.EncryptString(QStringLiteral("text"), QStringLiteral("KKKKKKKK"));
    // The text differs but the key is the same, so the empty key below must recall the key and not
    // anything tied to the earlier text.
    c.EncryptString(QStringLiteral("other"), QStringLiteral("KKKKKKKK"));
    QCOMPARE(c.EncryptString(QStringLiteral("text"), QString()), underK);
    QCOMPARE(c.DecryptString(underK, QString()).value_or(QString()), QStringLiteral("text"));

    // Before any key was set, the empty key is eight zero bytes.
    FieldCipher fresh;
    QCOMPARE(fresh.EncryptString(QStringLiteral("text"), QString()),
             fresh.EncryptString(QStringLiteral("text"), QStringLiteral("\u0000")));
}

void TestCipher::scheduleCacheFollowsKeyChanges()
{
    // More keys in turn than the cache holds: each cipher text must still be that of its own key.
    FieldCipher shared;
    QStringList keys;
    for (int i = 0; i < 7; ++i)
        keys << QStringLiteral("key%1abc").arg(i);
    // The second and third rounds return to keys used before, so a schedule stored under the wrong
    // key or not replaced properly would show up as a mismatch.
    for (int round = 0; round < 3; ++round) {
        for (const QString &k : keys) {
            // A new object has no earlier key and nothing cached, which makes its result the
            // reference for the shared one.
            FieldCipher alone;
            QCOMPARE(shared.EncryptString(QStringLiteral("value"), k), alone.EncryptString(QStringLiteral("value"), k));
        }
    }
    // The empty key follows the last key used, also when that one came from the cache.
    shared.EncryptString(QStringLiteral("x"), keys[2]);
    // The loops ended with key6abc, and the call above switched back to key2abc. If a cache hit
    // did not update the last key, the empty key would still mean key6abc.
    FieldCipher alone;
    QCOMPARE(shared.EncryptString(QStringLiteral("value"), QString()),
             alone.EncryptString(QStringLiteral("value"), keys[2]));
}

void TestCipher::wrongKeyGivesTextNotError()
{
    FieldCipher c;
    const QString cipher = c.EncryptString(QStringLiteral("路由器密码 secret"), QStringLiteral("rightkey"));
    // The format carries no checksum: whole blocks decrypt under any key, and the code page
    // decoder replaces bad bytes instead of failing. A returned value therefore doesn't prove that
    // the key was right.
    const std::optional<QString> wrong = c.DecryptString(cipher, QStringLiteral("wrongkey"));
    QVERIFY(wrong.has_value());
    QVERIFY(*wrong != QStringLiteral("路由器密码 secret"));
}

void TestCipher::notBase64_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("length not a multiple of 4") << QStringLiteral("abcde");
    // Twelve characters, so the length check alone would let it through. A decoder that skipped
    // the "*" would get 8 bytes from the other 11 characters and accept them as a block.
    QTest::newRow("character outside the alphabet") << QStringLiteral("abc*defghijk");
    // Blanks must be refused, unlike line breaks, which are skipped.
    QTest::newRow("typed password") << QStringLiteral("my pass word");
    QTest::newRow("padding in the middle") << QStringLiteral("ab==cdefghij");
    QTest::newRow("three padding characters") << QStringLiteral("a===");
    QTest::newRow("chinese") << QStringLiteral("中文中文");
    // Valid Base64 for the 3 bytes "ABC", but DES needs a multiple of 8.
    QTest::newRow("base64 but not whole blocks") << QStringLiteral("QUJD");
}

void TestCipher::notBase64()
{
    QFETCH(QString, text);
    FieldCipher c;
    QVERIFY(!c.DecryptString(text, QStringLiteral("12345678")).has_value());
}

void TestCipher::lineBreaksAreSkipped()
{
    FieldCipher c;
    const QString text = QStringLiteral("a text long enough for several lines of Base64 output");
    QString cipher = c.EncryptString(text, QStringLiteral("12345678"));
    // Goes from the back so that an insertion doesn't move the positions still to come. The 76
    // characters get 9 breaks of each kind and grow to 103, which is not a multiple of 4, so
    // DecryptString must drop the breaks before it judges the length.
    for (qsizetype i = cipher.size() - 4; i > 0; i -= 4)
        cipher.insert(i, i % 8 ? QStringLiteral("\n") : QStringLiteral("\r\n"));
    QCOMPARE(c.DecryptString(cipher, QStringLiteral("12345678")).value_or(QString()), text);
}

void TestCipher::nulCharactersAreRemoved()
{
    FieldCipher c;
    // Six bytes, 61 00 62 D6 D0 00, padded with two more zeros. The zero in the middle disappears
    // as well as those at the end, so a text with NUL characters doesn't come back unchanged.
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b中") + QChar(u'\0');
    QCOMPARE(c.DecryptString(c.EncryptString(withNul, QStringLiteral("k")), QStringLiteral("k")).value_or(QString()),
             QStringLiteral("ab中"));
}

void TestCipher::shuffles_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("name") << "name"
                          << "ABCDEFGHIJ"
                          << "BACFEDGHIJ";
    // Places 0, 6, 7, 1 and 2 form a cycle of five, so applying this twice doesn't restore the
    // input and a separate undo function is needed. The name shuffle only swaps pairs (0 with 1, 3
    // with 5) and is its own inverse.
    QTest::newRow("password") << "password"
                              << "ABCDEFGHIJ"
                              << "GCAFEDHBIJ";
    QTest::newRow("password undo") << "unshuffle"
                                   << "GCAFEDHBIJ"
                                   << "ABCDEFGHIJ";
    QTest::newRow("key") << "key"
                         << "12345678"
                         << "53827416";
    // Inputs shorter than the permutation: missing positions contribute nothing, nothing is read past the end.
    QTest::newRow("name, short") << "name"
                                 << "abc"
                                 << "bac";
    // The output takes input places 6, 2, 0, 5, 4, 3, 7, 1. With five characters, places 6, 5 and
    // 7 are missing, which leaves c, a, e, d, b.
    QTest::newRow("password, short") << "password"
                                     << "abcde"
                                     << "caedb";
    QTest::newRow("key, empty") << "key"
                                << ""
                                << "";
}

void TestCipher::shuffles()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(QString, output);
    // Any function name not matched below runs KeyShuffle, so a new shuffle needs its own branch
    // as well as its rows.
    QString got;
    if (function == QLatin1String("name"))
        got = NameShuffle(input);
    else if (function == QLatin1String("password"))
        got = PasswordShuffle(input);
    else if (function == QLatin1String("unshuffle"))
        got = PasswordUnshuffle(input);
    else
        got = KeyShuffle(input);
    QCOMPARE(got, output);
}

void TestCipher::shufflesUndoThemselves()
{
    FieldCipher c;
    for (const QString &text :
         {QStringLiteral(""), QStringLiteral("short"), QStringLiteral("路由器的很长的密码文字")}) {
        // Even the empty text gives 12 characters, so the eight places that the shuffles move are
        // filled in all three cases.
        const QString cipher = c.EncryptString(text, QStringLiteral("12345678"));
        QCOMPARE(NameShuffle(NameShuffle(cipher)), cipher);
        QCOMPARE(PasswordUnshuffle(PasswordShuffle(cipher)), cipher);
    }
}

// Creates a main without a GUI application, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
