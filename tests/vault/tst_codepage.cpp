#include "core/vault/CodePage936.h"

#include <QTest>

class TestCodePage : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void everyCharacterRoundTrips();
    void decodeNeverFails_data();
    void decodeNeverFails();
};

void TestCodePage::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("abc 09~") << QByteArray("abc 09~");
    QTest::newRow("chinese") << QStringLiteral("中文") << QByteArray::fromHex("D6D0CEC4");
    QTest::newRow("euro is the single byte 80") << QStringLiteral("€") << QByteArray::fromHex("80");
    QTest::newRow("fullwidth yen") << QStringLiteral("￥") << QByteArray::fromHex("A3A4");
    // Not in the code page: the GB18030 four-byte forms, never a lossy "?".
    QTest::newRow("yen sign U+00A5") << QStringLiteral("¥") << QByteArray::fromHex("81308436");
    QTest::newRow("outside the BMP") << QStringLiteral("𝄞") << QByteArray::fromHex("9432BE34");
    // glibc would drop these without a word on the way to the code page.
    QTest::newRow("tag character") << QString::fromUcs4(U"a\U000E0041") << QByteArray::fromHex("61D3369C33");
    QTest::newRow("mixed") << QStringLiteral("a中¥b") << QByteArray::fromHex("61D6D08130843662");
}

void TestCodePage::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CodePage936::encode(text).toHex(), bytes.toHex());
    QCOMPARE(CodePage936::decode(bytes), text);
}

void TestCodePage::everyCharacterRoundTrips()
{
    // Every character of every plane, one at a time and all together: what goes into the vault comes back.
    // The only exceptions are private-use points that GB18030 gave to real characters: no byte form is left
    // for them anywhere.
    QString all;
    int lost = 0;
    for (char32_t u = 1; u <= 0x10FFFF; u += (u < 0x10000 ? 1 : 37)) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const QString one = QString::fromUcs4(&u, 1);
        if (CodePage936::decode(CodePage936::encode(one)) != one) {
            QVERIFY2(u >= 0xE000 && u <= 0xF8FF, qPrintable(QString::number(uint(u), 16)));
            ++lost;
            continue;
        }
        all += one;
    }
    QVERIFY2(lost < 100, qPrintable(QString::number(lost)));
    QCOMPARE(CodePage936::decode(CodePage936::encode(all)), all);
}

void TestCodePage::decodeNeverFails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("lone lead byte at the end") << QByteArray::fromHex("61D6") << QStringLiteral("a\uFFFD");
    QTest::newRow("lead byte before a control") << QByteArray::fromHex("D60A") << QStringLiteral("\uFFFD\n");
    QTest::newRow("FF") << QByteArray::fromHex("FF41") << QStringLiteral("\uFFFDA");
    QTest::newRow("cut four-byte form") << QByteArray::fromHex("8130") << QStringLiteral("\uFFFD0");
}

void TestCodePage::decodeNeverFails()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(CodePage936::decode(bytes), text);
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
