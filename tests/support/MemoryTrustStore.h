#pragma once

#include "platform/TrustStore.h"

// A trust store in memory, for tests that are not about where the token lives. It counts as a keyring (which a
// level-4 token needs) unless told otherwise.
class MemoryTrustStore : public TrustStore
{
public:
    QString readToken() override { return token; }
    bool keyringAnswers() const override { return keyring; }
    bool writeToken(const QString &t) override
    {
        if (failWrites)
            return false;
        token = t;
        return true;
    }
    bool deleteToken() override
    {
        token.clear();
        ++deletions;
        return true;
    }

    QString token;
    bool failWrites = false;
    bool keyring = true;
    int deletions = 0;
};
