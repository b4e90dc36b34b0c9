/*
 * Checks the knock password from its text form to its use in the main window. The first tests
 * compare the generated router script and the escaped pattern with literal text, then undo the
 * router's string escapes and run the result as a regular expression over the encoded payload. The
 * later ones drive a MainWindow with queued dialog answers on a temporary vault, then look at the
 * messages, the stored value, the session and the button colour. The window tests need the vault
 * made and signed in to before the window is built, and the answers queued before the click.
 */
#include "BuildSettings.h"
#include "core/security/KnockPassword.h"
#include "core/session/Session.h"
#include "core/vault/CodePage936.h"
#include "gui/hosts/MainWindow.h"
#include "support/MemoryTrustStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TestVault.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString Master = QStringLiteral("Adm1n#2024pass");
// The messages are compared whole, apart from the script notice, so a changed word or punctuation
// mark in the program must be changed here too.
const QString Done = QStringLiteral("喵口令修改成功！");
const QString LengthRule = QStringLiteral("喵口令长度必须大于等于8位,不大于32位！");
const QString NotSet = QStringLiteral("您还没有设置喵口令！");

// What RouterOS makes of a quoted string: \\, \", \$ and \XX (a byte).
QByteArray unquote(const QString &text)
{
    // Works on plain ASCII text, since each character is narrowed to one byte. A backslash must
    // have a character after it, because the fallback branch reads that character without a check.
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += static_cast<char>(text[i].unicode());
            continue;
        }
        const QString next = text.mid(i + 1, 2);
        bool hex = false;
        const int byte = next.toInt(&hex, 16);
        // Two upper-case hex digits make a byte: \DF gives 0xDF and skips both digits. For \"c the
        // two characters are not a number, so the quote alone is taken and c is read on the next
        // turn. Lower-case digits do not count as hex.
        if (hex && next.size() == 2 && next.toUpper() == next) {
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += static_cast<char>(text[i + 1].unicode());
            ++i;
        }
    }
    return out;
}

QColor buttonColour(MainWindow &w)
{
    // Read from the palette, so no painting is needed. The button is found by its object name and
    // must exist, as the result is used without a null check.
    return w.findChild<QPushButton *>(QStringLiteral("暗门连接"))->palette().color(QPalette::Button);
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. The class has no
// fields: each test builds what it needs, so no row depends on an earlier one.
class TestKnockPassword : public QObject
{
    Q_OBJECT

private slots:
    void scriptForAPlainPassword();
    void patternMatchesExactlyTheKnock_data();
    void patternMatchesExactlyTheKnock();
    void setUpRefusals_data();
    void setUpRefusals();
    void setUpThenSwitchOnAndScript();
};

void TestKnockPassword::scriptForAPlainPassword()
{
    const QString script =
        KnockPassword::routerScript(QStringLiteral("miao1234"), QStringLiteral("10.1.1.1"), QStringLiteral("10.2.2.2"));
    // In the regexp the dollar is escaped, so the router's string keeps it as the end anchor:
    // ^miao1234$. The one in $mywinbox stays bare because there the script variable is meant to be
    // expanded.
    QCOMPARE(script,
             QStringLiteral(":global mywinbox [/ip service get [find name=winbox] port]\r\n"
                            "/ip firewall layer7-protocol\r\n"
                            "add name=miao regexp=\"^miao1234\\$\"\r\n"
                            "/ip firewall address-list add address=10.1.1.1 list=cat\r\n"
                            "/ip firewall address-list add address=10.2.2.2 list=cat\r\n"
                            "/ip firewall filter\r\n"
                            "add action=add-src-to-address-list address-list=cat address-list-timeout=12h "
                            "chain=input comment=\"check_miao\" dst-port=1618 layer7-protocol=miao protocol=udp\r\n"
                            "add action=drop chain=input comment=\"miao_winbox\" dst-address-type=local "
                            "dst-port=$mywinbox protocol=tcp src-address-list=!cat\r\n"));
}

void TestKnockPassword::patternMatchesExactlyTheKnock_data()
{
    QTest::addColumn<QString>("knock");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("plain") << "Miao2024x"
                           << "Miao2024x";
    // Two escape layers: the regular expression needs \. for a literal dot, and the router's
    // string needs that backslash doubled, giving \\. in the script and four backslashes in this
    // literal.
    QTest::newRow("regex characters") << "a.b*c+d?(e)[f]{g}|h^"
                                      << "a\\\\.b\\\\*c\\\\+d\\\\?\\\\(e\\\\)\\\\[f\\\\]\\\\{g\\\\}\\\\|h\\\\^";
    QTest::newRow("quote") << "ab\"cdefg"
                           << "ab\\\"cdefg";
    // The dollar is special in both layers. The pattern holds \\\$, which unquote turns into \$, a
    // literal dollar for the regular expression.
    QTest::newRow("dollar") << "ab$cdefg"
                            << "ab\\\\\\$cdefg";
    QTest::newRow("backslash") << "ab\\cdefg"
                               << "ab\\\\\\\\cdefg";
    // The literal is split after \x7f because e and f are hex digits too and would otherwise be
    // read as part of the escape.
    QTest::newRow("control characters") << "ab\tcd\x7f"
                                           "efg"
                                        << "ab\\09cd\\7Fefg";
    // Eight characters become sixteen bytes, each written as \XX; 喵 for instance is \DF\F7.
    QTest::newRow("chinese") << "喵口令喵口令喵口"
                             << "\\DF\\F7\\BF\\DA\\C1\\EE\\DF\\F7\\BF\\DA\\C1\\EE\\DF\\F7\\BF\\DA";
}

void TestKnockPassword::patternMatchesExactlyTheKnock()
{
    QFETCH(QString, knock);
    QFETCH(QString, pattern);
    QCOMPARE(KnockPassword::patternText(knock), pattern);
    // What the router's pattern is after its string escapes, and what it matches: the payload, nothing else.
    const QByteArray payload = CodePage936::encode(knock);
    // fromLatin1 maps each byte to one character, on the pattern and the payload alike, so the
    // match is made byte by byte even for Chinese text.
    const QRegularExpression re(QStringLiteral("^") + QString::fromLatin1(unquote(pattern)) + QStringLiteral("$"));
    QVERIFY2(re.isValid(), qPrintable(re.errorString()));
    QVERIFY(re.match(QString::fromLatin1(payload)).hasMatch());
    QVERIFY(!re.match(QString::fromLatin1(payload + "x")).hasMatch());
    // Same length with a different last byte; none of the payloads ends in #. Together with the
    // longer text above, this covers both the end anchor and the last character.
    QVERIFY(!re.match(QString::fromLatin1(payload.chopped(1) + "#")).hasMatch());
}

void TestKnockPassword::setUpRefusals_data()
{
    // The first answer is the current password, the next two are the knock password and its
    // repetition. A null text stands for Cancel. "stored" is what the vault must hold afterwards,
    // empty after a refusal.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("stored");
    QTest::newRow("cancel") << QStringList{QString()} << QStringList{} << "";
    QTest::newRow("short current password")
        << QStringList{"Adm 1n#"} << QStringList{"喵口令长度必须大于等于8位！"} << "";
    QTest::newRow("wrong current password") << QStringList{"Adm1n#2024pasS"} << QStringList{"旧密码输入错误！"} << "";
    QTest::newRow("answers differ") << QStringList{Master, "knock1234", "knock12345"}
                                    << QStringList{"喵口令2次输入不相同，修改喵口令失败！"} << "";
    QTest::newRow("7 characters") << QStringList{Master, "knock12", "knock12"} << QStringList{LengthRule} << "";
    QTest::newRow("33 characters") << QStringList{Master, QString(33, u'k'), QString(33, u'k')}
                                   << QStringList{LengthRule} << "";
    // Two cancelled boxes give equal texts, so they pass the comparison and are stopped by the
    // length rule instead.
    QTest::newRow("cancelled knock") << QStringList{Master, QString(), QString()} << QStringList{LengthRule} << "";
    // Nine characters are typed but seven remain once the two blanks are gone, one below the
    // minimum.
    QTest::newRow("blanks do not count") << QStringList{Master, "kno ck 12", "kno ck 12"} << QStringList{LengthRule}
                                         << "";
    QTest::newRow("8 characters") << QStringList{Master, "knock123", "knock123"} << QStringList{Done} << "knock123";
    // Each knock answer has 33 characters with its blank and 32 without, so it is accepted at the
    // upper limit and stored without the blank. The blank before the current password is ignored
    // as well.
    QTest::newRow("32 characters, blanks removed")
        << QStringList{" " + Master, QString(16, u'k') + " " + QString(16, u'n'),
                       QString(16, u'k') + " " + QString(16, u'n')}
        << QStringList{Done} << QString(16, u'k') + QString(16, u'n');
}

void TestKnockPassword::setUpRefusals()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    QFETCH(QString, stored);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Master, {});
    Session session;
    QVERIFY(TestVault::signIn(session, dir.path(), Master, SecurityLevel::Level3));
    ScriptedDialogs dialogs;
    MemoryTrustStore trust;
    MainWindow window(session, dialogs, trust);
    // The master password goes into a masked box, the knock password into plain ones.
    dialogs.secretAnswers = answers.mid(0, 1);
    dialogs.inputAnswers = answers.mid(1);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("暗门连接")), Qt::LeftButton);
    QStringList shown;
    // Input boxes are recorded in the same list, so they are left out here to compare the messages
    // alone.
    for (const auto &s : dialogs.shown)
        if (s.kind == ScriptedDialogs::Kind::Message)
            shown << s.text;
    QCOMPARE(shown, messages);
    // value(0) gives a default entry when nothing was shown, so a missing prompt fails the
    // comparison instead of indexing an empty list.
    QCOMPARE(dialogs.shown.value(0).kind, ScriptedDialogs::Kind::SecretInput);
    QCOMPARE(dialogs.shown.value(0).text, QStringLiteral("输入当前密码"));
    // Read back from the vault, so this checks what was really written, not what the window holds
    // in memory.
    QCOMPARE(session.vault->readLogin()->miao, stored);
    // Setting it up never switches knocking on.
    QVERIFY(session.KnockPassword.isEmpty());
}

void TestKnockPassword::setUpThenSwitchOnAndScript()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level1, Master, {});
    Session session;
    QVERIFY(TestVault::signIn(session, dir.path(), Master, SecurityLevel::Level1));
    ScriptedDialogs dialogs;
    MemoryTrustStore trust;
    // Held by pointer so that it can be destroyed before a second window is built on the same
    // session.
    auto window = std::make_unique<MainWindow>(session, dialogs, trust);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("暗门连接"));
    const QColor face = buttonColour(*window);
    window->show();
    window->activateWindow();
    // Qt triggers window shortcuts only in an active window, so the F1 presses below wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Nothing is stored yet, so this first click asks for the passwords. Once one is stored, the
    // same button switches knocking on and off without asking.
    dialogs.secretAnswers = {Master};
    dialogs.inputAnswers = {QStringLiteral("miao2024"), QStringLiteral("miao2024")};
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(dialogs.texts().last(), Done);
    QCOMPARE(buttonColour(*window), face);

    // A marker text: if F1 wrote to the clipboard while knocking is off, it would be lost. The
    // password is already in the vault here, yet F1 still reports it as not set.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    QTest::keyClick(window.get(), Qt::Key_F1);
    QCOMPARE(dialogs.texts().last(), NotSet);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));

    // A click switches knocking on; F1 then puts the script on the clipboard.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(session.KnockPassword, QStringLiteral("miao2024"));
    QCOMPARE(buttonColour(*window), QColor(0, 192, 0));
    dialogs.clear();
    QTest::keyClick(window.get(), Qt::Key_F1);
    // The expected text comes from the same generator, so this checks the password and the two
    // built-in addresses passed to it; the wording is pinned by scriptForAPlainPassword.
    QCOMPARE(QApplication::clipboard()->text(),
             KnockPassword::routerScript(QStringLiteral("miao2024"), QString::fromUtf16(BuildSettings::RosKeepAddress1),
                                         QString::fromUtf16(BuildSettings::RosKeepAddress2)));
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
    QCOMPARE(dialogs.shown[0].title, QStringLiteral("注意："));
    QVERIFY(dialogs.shown[0].text.startsWith(QStringLiteral("喵口令脚本已生成，请到ROS执行！")));

    // Off again, and on by itself at the next start.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(session.KnockPassword.isEmpty());
    QCOMPARE(buttonColour(*window), face);
    // The button belongs to this window and is gone after this line, so the pointer must not be
    // used again.
    window.reset();
    MainWindow next(session, dialogs, trust);
    // The session value was empty just before, so building the window must have filled it from the
    // vault. Switching off therefore lasts only until the next start.
    QCOMPARE(session.KnockPassword, QStringLiteral("miao2024"));
    QCOMPARE(buttonColour(next), QColor(0, 192, 0));
}

// Creates the application object that widgets and the clipboard need, then runs the slots. The moc
// file is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestKnockPassword)
#include "tst_knockpassword.moc"
