#pragma once

#include <QString>

#include <functional>

// Which language the programs speak: Chinese, the source language, or English for everyone else.
namespace Language {

enum class Choice { Chinese, English };

// The value of an environment variable, empty when unset.
using Environment = std::function<QString(const char *name)>;

// KESTROVA_LANG (zh or en) for one run; else language= (zh or en) in [ui] of the settings file; else the system's
// language as Qt reads it: the first entry of LANGUAGE's colon-separated list, or when that is empty the first of
// LC_ALL, LC_MESSAGES and LANG that is set. A Chinese one (zh, zh_CN.UTF-8, zh-Hant, …) is Chinese; any other, and
// none at all, is English. A value that is neither zh nor en counts as not given.
Choice choose(const Environment &environment, const QString &settingsFile);

// The same for this process: its environment and the settings file beside the trust token.
Choice fromEnvironment();

// "zh" or "en".
QString code(Choice choice);

// For English, the translation from the program's resources (:/i18n/kestrova_en.qm) installed in the running
// application; for Chinese nothing, the texts being Chinese already. False when English was chosen and the
// translation did not load.
bool installTranslator(Choice choice);

// The translation of a text marked with QT_TRANSLATE_NOOP(context, …), from the same file loaded on the spot: for
// what a program says before it has an application to install a translator in. The text itself for Chinese, and
// when the translation is missing.
QString translate(Choice choice, const char *context, const char *sourceText);

} // namespace Language
