#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A settings file for the readers of the settings file: kestrova.ini in a temporary folder of its own, holding
// `content`, or no file at all when the content is empty.
class SettingsFile
{
public:
    explicit SettingsFile(const QByteArray &content) : m_path(m_dir.filePath(QStringLiteral("kestrova.ini")))
    {
        QFile file(m_path);
        m_written = m_dir.isValid() &&
                    (content.isEmpty() || (file.open(QIODevice::WriteOnly) && file.write(content) == content.size()));
    }
    bool isValid() const { return m_written; }
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_written = false;
};
