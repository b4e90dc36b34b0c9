#pragma once

#include <QString>

// Where the trusted-machine token lives: the current user's settings, never the vault.
class TrustStore
{
public:
    virtual ~TrustStore() = default;
    virtual QString readToken() = 0;                   // empty: not trusted
    virtual bool writeToken(const QString &token) = 0; // false when the store cannot be written
    virtual bool deleteToken() = 0;
};

// Windows: value "token" under HKEY_CURRENT_USER\Software\quorvel. Elsewhere: an ini file in the user's
// config folder (XDG_CONFIG_HOME), readable by its owner only.
class SettingsTrustStore : public TrustStore
{
public:
    QString readToken() override;
    bool writeToken(const QString &token) override;
    bool deleteToken() override;

    static QString filePath(); // the ini file (empty on Windows)
};
