/*
 * Plays a YubiKey whose whole state is a text file, parsed into a map of names and values. The
 * reading calls go through readAll, which loads the file afresh; ykProgram loads it too, checks
 * the request that the base class holds in m_writes, and writes a complete new state. Nothing of
 * the key is cached between calls, only the last error and the count of opens.
 */
#include "platform/SimulatedYubiKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QStringList>

namespace {

const QString Inserted = QStringLiteral("inserted");
const QString Serial = QStringLiteral("serial");
const QString Configured = QStringLiteral("configured");
const QString AccessCode = QStringLiteral("accesscode");
const QString StaticId = QStringLiteral("staticid");
const QString Key = QStringLiteral("key");
const QString Flags = QStringLiteral("flags");
const QString Output = QStringLiteral("output");

int number(const QString &text)
{
    // Ten or more characters give 0 instead of overflowing: nine digits, at most 999999999, still
    // fit an int.
    const QString n = YubiKeyClient::numericReading(text);
    return n.size() > 9 ? 0 : n.toInt();
}

// Access codes compare as the key would see them: as their six bytes.
bool sameAccessCode(const QString &a, const QString &b)
{
    // An unprotected key matches only when no code is given. Beyond that, a code that cannot be
    // turned into bytes matches nothing, not even the same text.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    const auto x = YubiKeyClient::accessCodeBytes(a);
    return x && x == YubiKeyClient::accessCodeBytes(b);
}

} // namespace

SimulatedYubiKey::SimulatedYubiKey(const QString &stateFile) : m_path(stateFile) {}

std::optional<SimulatedYubiKey::State> SimulatedYubiKey::read()
{
    // Counted before the file is looked at, so an attempt without a key counts as well. Clearing
    // the error here lets callers tell a missing file (no error) from an unreadable one.
    ++m_opens;
    m_error.clear();
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt; // no file: no key
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QCoreApplication::translate("SimulatedYubiKey", "无法读取模拟YubiKey的状态文件！");
        return std::nullopt;
    }
    State state;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Splits at the first "=", so a value such as the typed output may contain more of them. "
        // Serial = 4711001" becomes serial with 4711001; a line without "=" or without a name is
        // skipped, and a repeated name keeps its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (line.startsWith(u'#') || eq <= 0)
            continue;
        state.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return state;
}

bool SimulatedYubiKey::write(const State &state)
{
    // QSaveFile writes beside the target and replaces it only in commit, so a failed write leaves
    // the old state whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // It holds the secret the key types.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString text = QStringLiteral("# Kestrova simulated YubiKey\n");
    // Only these names are written: comments and other entries of a hand-edited file are lost, and
    // a missing value becomes an empty one.
    for (const QString &name : {Inserted, Serial, Configured, AccessCode, StaticId, Key, Flags, Output})
        text += name + u'=' + state.value(name) + u'\n';
    file.write(text.toUtf8());
    return file.commit();
}

YubiKeyReadings SimulatedYubiKey::readAll()
{
    const std::optional<State> s = read();
    if (!s || number(s->value(Inserted)) != 1)
        return {};
    // All three values come from one read and so belong to the same moment; the single getters
    // below open the file once per call.
    return {1, s->value(Serial), number(s->value(Configured)) == 1 ? 1 : 0};
}

int SimulatedYubiKey::ykIsInserted()
{
    return readAll().inserted;
}

QString SimulatedYubiKey::ykSerialNumber()
{
    return readAll().serial;
}

int SimulatedYubiKey::ykIsConfigured()
{
    return readAll().configured;
}

bool SimulatedYubiKey::ykProgram()
{
    std::optional<State> s = read();
    // Every check comes before the write, so a refused request leaves the file as it was. These
    // refusals set no error text of their own; only a failed read or write does.
    if (!s || number(s->value(Inserted)) != 1)
        return false;
    // A protected key takes a new configuration only with its access code.
    if (!sameAccessCode(s->value(AccessCode), m_writes.currentAccessCode))
        return false;
    const std::optional<QByteArray> first = codeBytes(m_writes.staticId);
    const std::optional<QByteArray> second = codeBytes(m_writes.key);
    if (!first || !second || first->size() > 16 || second->size() > 16)
        return false;
    if (m_writes.newAccessCode && !accessCodeBytes(*m_writes.newAccessCode))
        return false;

    QStringList flags;
    for (const auto &[flag, value] : m_writes.flags)
        flags << QStringLiteral("%1:%2").arg(flag).arg(value ? 1 : 0);
    State next = *s;
    next[Configured] = QStringLiteral("1");
    // Without a new code the entry becomes empty, and the next programming must then give an empty
    // current code.
    next[AccessCode] = m_writes.newAccessCode.value_or(QString());
    next[StaticId] = m_writes.staticId.toLower();
    next[Key] = m_writes.key.toLower();
    next[Flags] = flags.join(u',');
    next[Output] = typedText(m_writes.staticId) + typedText(m_writes.key);
    if (!write(next)) {
        m_error = QCoreApplication::translate("SimulatedYubiKey", "无法写入模拟YubiKey的状态文件！");
        return false;
    }
    return true;
}

QString SimulatedYubiKey::typedText(QStringView hex)
{
    // US layout: 0x04.. letters, 0x1e.. digits 1-9 and 0, 0x2d.. punctuation (0x31 is not on it).
    static const char16_t Digits[] = u"1234567890";
    static const char16_t ShiftedDigits[] = u"!@#$%^&*()";
    // The \0 holds the place of 0x31 so that later codes keep their index: 0x33 - 0x2d = 6 gives
    // ";".
    static const char16_t Punctuation[] = u"-=[]\0\\;'`,./";
    static const char16_t ShiftedPunctuation[] = u"_+{}\0|:\"~<>?";
    const std::optional<QByteArray> bytes = codeBytes(hex);
    QString text;
    if (!bytes)
        return text;
    for (const char byte : *bytes) {
        // The low seven bits select the key, the top bit is Shift: the bytes 04 84 1e 9e give
        // "aA1!".
        const int code = byte & 0x7f;
        const bool shift = byte & 0x80;
        if (code >= 0x04 && code <= 0x1d)
            text += QChar((shift ? u'A' : u'a') + (code - 0x04));
        else if (code >= 0x1e && code <= 0x27)
            text += QChar((shift ? ShiftedDigits : Digits)[code - 0x1e]);
        else if (code >= 0x2d && code <= 0x38 && code != 0x31)
            text += QChar((shift ? ShiftedPunctuation : Punctuation)[code - 0x2d]);
    }
    return text;
}
