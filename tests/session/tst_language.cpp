/*
 * Checks which of Chinese and English gets picked from locale variables, an ini file and
 * KESTROVA_LANG, first by calling Language::choose directly and then by starting both built
 * programs. The two table-driven tests split a text column of NAME=value pairs. choice() hands the
 * pairs over through a lookup function, while programs() builds a child environment with a home
 * directory of its own and reads the first line the child prints. Two further tests cover a
 * sign-in message in English and the translation file in the resources.
 */
#include "core/session/Language.h"
#include "core/signin/SignInFlow.h"
#include "support/EnglishTranslation.h"
#include "support/MemoryTrustStore.h"
#include "support/SettingsFile.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Which language the programs speak, from the environment, the settings file and KESTROVA_LANG.
class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("variables"); // NAME=value, separated by blanks
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("expected");
        const QByteArray none;
        QTest::newRow("nothing set") << QString() << none << u"en"_s;
        QTest::newRow("Chinese LANG") << u"LANG=zh_CN.UTF-8"_s << none << u"zh"_s;
        QTest::newRow("Chinese of Taiwan") << u"LANG=zh_TW.UTF-8"_s << none << u"zh"_s;
        QTest::newRow("bare zh") << u"LANG=zh"_s << none << u"zh"_s;
        QTest::newRow("English LANG") << u"LANG=en_US.UTF-8"_s << none << u"en"_s;
        QTest::newRow("German LANG") << u"LANG=de_DE.UTF-8"_s << none << u"en"_s;
        QTest::newRow("the C locale") << u"LANG=C"_s << none << u"en"_s;
        // The language part has to match as a whole: zha_CN begins with the letters zh, so a plain
        // prefix test would wrongly give Chinese here.
        QTest::newRow("a language that only starts like zh") << u"LANG=zha_CN.UTF-8"_s << none << u"en"_s;
        QTest::newRow("LC_ALL before LANG") << u"LC_ALL=zh_CN.UTF-8 LANG=en_US.UTF-8"_s << none << u"zh"_s;
        QTest::newRow("LC_MESSAGES before LANG") << u"LC_MESSAGES=en_US.UTF-8 LANG=zh_CN.UTF-8"_s << none << u"en"_s;
        QTest::newRow("LC_ALL before LC_MESSAGES")
            << u"LC_ALL=en_GB.UTF-8 LC_MESSAGES=zh_CN.UTF-8"_s << none << u"en"_s;
        // LANGUAGE is a list separated by colons. Its first entry, en_GB, decides, although zh
        // follows it and LANG is Chinese.
        QTest::newRow("LANGUAGE's first entry first") << u"LANGUAGE=en_GB:zh LANG=zh_CN.UTF-8"_s << none << u"en"_s;
        // GNU gettext ignores LANGUAGE when the locale is C; the choice tested here does not, and
        // zh_CN wins.
        QTest::newRow("LANGUAGE Chinese over C") << u"LANGUAGE=zh_CN:en LANG=C"_s << none << u"zh"_s;
        QTest::newRow("setting en over a Chinese system")
            << u"LANG=zh_CN.UTF-8"_s << "[ui]\nlanguage=en\n"_ba << u"en"_s;
        // The blanks around the equals sign and after the value, and the capitals in ZH, must not
        // keep the setting from being recognised.
        QTest::newRow("setting zh over an English system")
            << u"LANG=en_US.UTF-8"_s << "[ui]\nlanguage = ZH \n"_ba << u"zh"_s;
        QTest::newRow("a setting neither zh nor en is not given")
            << u"LANG=zh_CN.UTF-8"_s << "[ui]\nlanguage=fr\n"_ba << u"zh"_s;
        QTest::newRow("KESTROVA_LANG over the setting")
            << u"KESTROVA_LANG=en LANG=zh_CN.UTF-8"_s << "[ui]\nlanguage=zh\n"_ba << u"en"_s;
        QTest::newRow("KESTROVA_LANG zh") << u"KESTROVA_LANG=zh LANG=en_US.UTF-8"_s << none << u"zh"_s;
        // An unknown value counts as not given, so the search goes on to LANG and ends at zh
        // rather than at the English default.
        QTest::newRow("KESTROVA_LANG neither zh nor en")
            << u"KESTROVA_LANG=klingon LANG=zh_CN.UTF-8"_s << none << u"zh"_s;
    }

    void choice()
    {
        QFETCH(QString, variables);
        QFETCH(QByteArray, settings);
        QFETCH(QString, expected);
        QMap<QString, QString> environment;
        // For "LC_ALL=zh_CN.UTF-8 LANG=en_US.UTF-8" this inserts two pairs. The value is
        // everything after the first equals sign, and an empty column inserts nothing.
        for (const QString &v : variables.split(u' ', Qt::SkipEmptyParts))
            environment.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        const SettingsFile file(settings);
        QVERIFY(file.isValid());
        // The lookup reads the map instead of the process environment, so the locale of the
        // machine running the test cannot change the result. A name that is not in the map gives a
        // null string, which stands for an unset variable.
        const Language::Choice choice = Language::choose(
            [&environment](const char *name) { return environment.value(QString::fromLatin1(name)); }, file.path());
        QCOMPARE(Language::code(choice), expected);
    }

    // Both programs choose alike: the locale's variables, the settings file, KESTROVA_LANG; what they say first.
    void programs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variables");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("firstLine");
        const QString cli = QStringLiteral(KESTROVA_CLI_PATH);
        const QString window = QStringLiteral(KESTROVA_PROGRAM_PATH);
        const QStringList help{u"--help"_s};
        const QByteArray none;
        const QString cliEnglish = u"Usage: kestrova-cli [--app-dir DIR] [--password-stdin] COMMAND [ARGS]"_s;
        const QString cliChinese = u"用法：kestrova-cli [--app-dir 目录] [--password-stdin] 命令 [参数]"_s;
        const QString windowEnglish = u"Usage: kestrova [--app-dir DIR]"_s;
        const QString windowChinese = u"用法：kestrova [--app-dir 目录]"_s;
        QTest::newRow("cli, English locale") << cli << help << u"LANG=en_US.UTF-8"_s << none << cliEnglish;
        QTest::newRow("cli, Chinese locale") << cli << help << u"LANG=zh_CN.UTF-8"_s << none << cliChinese;
        QTest::newRow("cli, C locale") << cli << help << u"LANG=C"_s << none << cliEnglish;
        QTest::newRow("cli, LC_ALL before LANG")
            << cli << help << u"LC_ALL=zh_CN.UTF-8 LANG=en_US.UTF-8"_s << none << cliChinese;
        QTest::newRow("cli, setting en") << cli << help << u"LANG=zh_CN.UTF-8"_s << "[ui]\nlanguage=en\n"_ba
                                         << cliEnglish;
        QTest::newRow("cli, KESTROVA_LANG over the setting")
            << cli << help << u"KESTROVA_LANG=zh LANG=en_US.UTF-8"_s << "[ui]\nlanguage=en\n"_ba << cliChinese;
        QTest::newRow("cli, an error in English") << cli << QStringList{u"frobnicate"_s} << u"LANG=en_GB.UTF-8"_s
                                                  << none << u"Unknown command frobnicate. See --help for usage."_s;
        QTest::newRow("window, English locale") << window << help << u"LANG=de_DE.UTF-8"_s << none << windowEnglish;
        QTest::newRow("window, Chinese locale") << window << help << u"LANG=zh_TW.UTF-8"_s << none << windowChinese;
        QTest::newRow("window, setting zh")
            << window << help << u"LANG=en_US.UTF-8"_s << "[ui]\nlanguage=zh\n"_ba << windowChinese;
        QTest::newRow("window, KESTROVA_LANG en")
            << window << help << u"KESTROVA_LANG=en LANG=zh_CN.UTF-8"_s << none << windowEnglish;
    }

    void programs()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, variables);
        QFETCH(QByteArray, settings);
        QFETCH(QString, firstLine);
        // A fresh directory for each row, removed when the function returns, so that no settings
        // file of one row is seen by the next.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child starts from the environment of the test run. These five names are taken out
        // first, as an inherited LANG or LC_ALL would otherwise decide in a row that does not set
        // it.
        for (const char *name : {"KESTROVA_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env.remove(QString::fromLatin1(name));
        for (const QString &v : variables.split(u' ', Qt::SkipEmptyParts))
            env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        // Both variables point to the temporary directory, which keeps the settings of whoever
        // runs the test out of the result.
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.path());
        // A row without settings leaves the file missing altogether, so it also covers a start
        // with no settings file.
        if (!settings.isEmpty()) {
            QVERIFY(QDir(home.path()).mkpath(u"quorvel"_s));
            // The file object ends with this block, and its destructor flushes and closes it. The
            // child started below therefore finds the complete content.
            QFile file(home.filePath(u"quorvel/kestrova.ini"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        QProcess run;
        run.setProcessEnvironment(env);
        // Help and error messages may go to different channels; merged, the first line can be read
        // in the same way for both.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(program, arguments);
        // This also fails when the program could not be started at all. The exit code is not
        // compared, as the rows include a command that is an error.
        QVERIFY(run.waitForFinished(60000));
        const QString output = QString::fromUtf8(run.readAll());
        // What follows the first line is not compared, so the help text can grow without changing
        // these rows.
        QCOMPARE(output.section(u'\n', 0, 0), firstLine);
    }

    // A message box of the sign-in in English, once the translation is installed.
    void messageInEnglish()
    {
        // Installed before the flow below produces its message. The same wrong password gives the
        // Chinese text when no translation is installed.
        const EnglishTranslation english;
        QVERIFY(english.isInstalled());
        TempAppDir dir;
        TestVault::make(dir.dbPath(), SecurityLevel::Level4, u"Adm1n#Kestrova"_s, {});
        MemoryTrustStore trust;
        SignInRun run(dir.path(), trust);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        run.flow.signIn(u"not it"_s);
        QCOMPARE(run.dialogs.texts(), QStringList{u"Wrong password!"_s});
    }

    // The translation the build makes is in the programs' resources, where both programs load it from.
    void translationIsBuiltIn()
    {
        QVERIFY(QFile::exists(u":/i18n/kestrova_en.qm"_s));
        QVERIFY(Language::installTranslator(Language::Choice::Chinese));
    }
};

// The tests here show no window, so a core application without a display connection is enough.
QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
