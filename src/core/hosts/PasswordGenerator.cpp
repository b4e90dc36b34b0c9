/*
 * Turns a typed request such as "32,H" into a random password and reports how copying it went. The
 * prompt loop passes each answer to the parser, then either asks again, gives up or draws the
 * characters one by one from the system's random generator. Placing the result on the clipboard is
 * a separate step, done through a callback the caller supplies.
 */
#include "core/hosts/PasswordGenerator.h"

#include "core/session/Dialogs.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <limits>

namespace PasswordGenerator {

namespace {

// The title of its messages.
QString attention()
{
    return QCoreApplication::translate("PasswordGenerator", "注意：");
}

// Uniform over [0, n): values from the top partial range are drawn again, so no index is favoured.
quint32 uniform(quint32 n)
{
    // The limit is a multiple of n: for n = 10 it is 4294967290, so the six values from there up
    // are redrawn. n must not be 0.
    const quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % n;
    quint32 v;
    do
        v = QRandomGenerator::system()->generate();
    while (v >= limit);
    return v % n;
}

} // namespace

Request parse(const QString &answer)
{
    QString lengthText = answer;
    Request r;
    const qsizetype comma = answer.indexOf(u',');
    if (comma >= 0) {
        const QString option = answer.mid(comma + 1);
        // "32,H" leaves "32" and sets extended; "32,h" also gives 32 but keeps the base set, since
        // the match is exact.
        lengthText.remove(u',' + option);
        r.extended = option == QStringLiteral("H");
    }
    bool ok = false;
    const double n = lengthText.trimmed().toDouble(&ok);
    r.isNumber = ok && std::isfinite(n);
    // Clamped before the cast, as a huge double does not fit an int: 128.9 gives 128, 0.5 gives 0,
    // 1e300 gives 129.
    if (r.isNumber)
        r.length = n >= 1 && n < 129 ? int(std::floor(n)) : (n < 1 ? 0 : 129);
    return r;
}

QString generate(int length, bool extended)
{
    const QString &set = extended ? ExtendedSet : BaseSet;
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out += set[uniform(quint32(set.size()))];
    return out;
}

std::optional<QString> ask(Dialogs &dialogs)
{
    bool cancelledOnce = false;
    for (;;) {
        const QString answer =
            dialogs.input(QCoreApplication::translate("PasswordGenerator",
                                                      "请输入生成密码长度，如果随机字符需要加入特殊字符可输入(32,H)。"),
                          QCoreApplication::translate("PasswordGenerator", "生成随机密码"), QStringLiteral("32"));
        if (answer.isNull()) {
            // The prompt comes back once; a second Cancel means the user wants out.
            if (cancelledOnce)
                return std::nullopt;
            // Never reset, so a cancel still counts after an unreadable answer in between.
            cancelledOnce = true;
            continue;
        }
        const Request r = parse(answer);
        if (!r.isNumber)
            continue;
        if (!r.inRange()) {
            dialogs.message(QCoreApplication::translate("PasswordGenerator", "密码合法长度为1-128，请勿超出范围！"),
                            Dialogs::Icon::Information, attention());
            return std::nullopt;
        }
        return generate(r.length, r.extended);
    }
}

void placeOnClipboard(Dialogs &dialogs, const std::function<bool()> &tryPlace, int attempts, int waitMs)
{
    for (int i = 0; i < attempts; ++i) {
        if (tryPlace()) {
            dialogs.message(QCoreApplication::translate("PasswordGenerator",
                                                        "生成的密码已经复制到剪切板，可以直接到设置密码的地方粘贴！"),
                            Dialogs::Icon::Information, attention());
            return;
        }
        // Blocks the calling thread, after the last failed attempt too: up to attempts × waitMs in
        // all.
        QThread::msleep(ulong(waitMs));
    }
    dialogs.message(QCoreApplication::translate("PasswordGenerator", "剪切板被外部程序独占，请关闭部分程序后重试！"),
                    Dialogs::Icon::Information, attention());
}

} // namespace PasswordGenerator
