#pragma once

#include "platform/TrustStore.h"

// A trust store in memory, for tests that are not about where the token lives.
class MemoryTrustStore : public TrustStore
{
public:
    QString readToken() override { return token; }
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
    int deletions = 0;
};
