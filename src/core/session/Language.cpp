/*
 * Picks Chinese or English for the run and supplies the English texts. choose() gets the
 * environment as a function, so its answer depends on that and the settings file alone;
 * fromEnvironment() hands it the real ones. installTranslator() serves a running application,
 * while translate() looks up one text without it.
 */
#include "core/session/Language.h"

#include "platform/TrustStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>

#include <optional>

namespace Language {

namespace {

// No value for an unknown or empty code lets choose() go on to its next source.
std::optional<Choice> fromCode(const QString &value)
{
    const QString v = value.trimmed().toLower();
    if (v == u"zh")
        return Choice::Chinese;
    if (v == u"en")
        return Choice::English;
    return std::nullopt;
}

} // namespace

Choice choose(const Environment &environment, const QString &settingsFile)
{
    if (const std::optional<Choice> forThisRun = fromCode(environment("KESTROVA_LANG")))
        return *forThisRun;
    if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile)) {
        const QSettings settings(settingsFile, QSettings::IniFormat);
        if (const std::optional<Choice> set = fromCode(settings.value(QStringLiteral("ui/language")).toString()))
            return *set;
    }
    // Later entries are not consulted: en_US:zh_CN gives English.
    QString system = environment("LANGUAGE").section(u':', 0, 0);
    // The first non-empty variable decides even when it names no real language: LC_ALL=C with
    // LANG=zh_CN.UTF-8 gives English.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!system.isEmpty())
            break;
        system = environment(name);
    }
    // zh, zh_CN, zh_TW.UTF-8, zh-Hans: the language part before any region, script, code set or modifier.
    const QString language = system.section(u'_', 0, 0).section(u'-', 0, 0).section(u'.', 0, 0).section(u'@', 0, 0);
    return language.compare(u"zh", Qt::CaseInsensitive) == 0 ? Choice::Chinese : Choice::English;
}

Choice fromEnvironment()
{
    return choose([](const char *name) { return QString::fromLocal8Bit(qgetenv(name)); },
                  SettingsTrustStore::filePath());
}

bool installTranslator(Choice choice)
{
    if (choice == Choice::Chinese)
        return true;
    // Qt keeps only a pointer to an installed translator, so one on the stack would be gone once
    // this returns.
    static QTranslator translator; // for the whole run
    if (!translator.load(QStringLiteral(":/i18n/kestrova_en.qm")))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

QString translate(Choice choice, const char *context, const char *sourceText)
{
    if (choice == Choice::English) {
        QTranslator translator;
        if (translator.load(QStringLiteral(":/i18n/kestrova_en.qm"))) {
            // An empty result means the text has no translation, so the source text below is used.
            if (const QString text = translator.translate(context, sourceText); !text.isEmpty())
                return text;
        }
    }
    return QString::fromUtf8(sourceText);
}

QString code(Choice choice)
{
    return choice == Choice::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

} // namespace Language
