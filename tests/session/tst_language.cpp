#include "core/session/Language.h"
#include "support/SettingsFile.h"

#include <QFile>
#include <QMap>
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
        QTest::newRow("a language that only starts like zh") << u"LANG=zha_CN.UTF-8"_s << none << u"en"_s;
        QTest::newRow("LC_ALL before LANG") << u"LC_ALL=zh_CN.UTF-8 LANG=en_US.UTF-8"_s << none << u"zh"_s;
        QTest::newRow("LC_MESSAGES before LANG") << u"LC_MESSAGES=en_US.UTF-8 LANG=zh_CN.UTF-8"_s << none << u"en"_s;
        QTest::newRow("LC_ALL before LC_MESSAGES")
            << u"LC_ALL=en_GB.UTF-8 LC_MESSAGES=zh_CN.UTF-8"_s << none << u"en"_s;
        QTest::newRow("LANGUAGE's first entry first") << u"LANGUAGE=en_GB:zh LANG=zh_CN.UTF-8"_s << none << u"en"_s;
        QTest::newRow("LANGUAGE Chinese over C") << u"LANGUAGE=zh_CN:en LANG=C"_s << none << u"zh"_s;
        QTest::newRow("setting en over a Chinese system")
            << u"LANG=zh_CN.UTF-8"_s << "[ui]\nlanguage=en\n"_ba << u"en"_s;
        QTest::newRow("setting zh over an English system")
            << u"LANG=en_US.UTF-8"_s << "[ui]\nlanguage = ZH \n"_ba << u"zh"_s;
        QTest::newRow("a setting neither zh nor en is not given")
            << u"LANG=zh_CN.UTF-8"_s << "[ui]\nlanguage=fr\n"_ba << u"zh"_s;
        QTest::newRow("KESTROVA_LANG over the setting")
            << u"KESTROVA_LANG=en LANG=zh_CN.UTF-8"_s << "[ui]\nlanguage=zh\n"_ba << u"en"_s;
        QTest::newRow("KESTROVA_LANG zh") << u"KESTROVA_LANG=zh LANG=en_US.UTF-8"_s << none << u"zh"_s;
        QTest::newRow("KESTROVA_LANG neither zh nor en")
            << u"KESTROVA_LANG=klingon LANG=zh_CN.UTF-8"_s << none << u"zh"_s;
    }

    void choice()
    {
        QFETCH(QString, variables);
        QFETCH(QByteArray, settings);
        QFETCH(QString, expected);
        QMap<QString, QString> environment;
        for (const QString &v : variables.split(u' ', Qt::SkipEmptyParts))
            environment.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        const SettingsFile file(settings);
        QVERIFY(file.isValid());
        const Language::Choice choice = Language::choose(
            [&environment](const char *name) { return environment.value(QString::fromLatin1(name)); }, file.path());
        QCOMPARE(Language::code(choice), expected);
    }

    // The translation the build makes is in the programs' resources, where both programs load it from.
    void translationIsBuiltIn()
    {
        QVERIFY(QFile::exists(u":/i18n/kestrova_en.qm"_s));
        QVERIFY(Language::installTranslator(Language::Choice::Chinese));
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
