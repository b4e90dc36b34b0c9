#pragma once

#include <QString>

#include <stdexcept>

// A file an import cannot take: thrown by every reader (another tool's file, our own export) at the first thing it
// cannot read, before anything reaches the vault. The text names the file (and the line) and says why, for the
// user to see as it is.
class ImportError : public std::runtime_error
{
public:
    explicit ImportError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
