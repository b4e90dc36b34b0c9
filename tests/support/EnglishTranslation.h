#pragma once

#include <QCoreApplication>
#include <QTranslator>

// The English translation installed, as the programs install it for an English locale, for as long as this lives.
class EnglishTranslation
{
public:
    EnglishTranslation()
    {
        m_installed = m_translator.load(QStringLiteral(":/i18n/kestrova_en.qm")) &&
                      QCoreApplication::installTranslator(&m_translator);
    }
    ~EnglishTranslation() { QCoreApplication::removeTranslator(&m_translator); }
    EnglishTranslation(const EnglishTranslation &) = delete;
    EnglishTranslation &operator=(const EnglishTranslation &) = delete;

    bool isInstalled() const { return m_installed; }

private:
    QTranslator m_translator;
    bool m_installed = false;
};
