#include "core/signin/YubiKeyProgramming.h"

#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/signin/YkMap.h"
#include "core/signin/YubiKeySecret.h"
#include "platform/Logging.h"
#include "platform/YubiKeyClient.h"

#include <QCoreApplication>

namespace {

// A static password in scan-code mode that ends with Enter (the client maps the numbers onto the key's flags).
constexpr struct
{
    int flag;
    bool value;
} StaticPasswordFlags[] = {{28, false}, {29, false}, {30, true},  {33, true}, {5, true},  {11, false}, {10, false},
                           {13, false}, {14, false}, {15, false}, {6, false}, {12, true}, {32, true}};

} // namespace

YubiKeyProgramming::YubiKeyProgramming(Session &session, Dialogs &dialogs, YubiKeyClient &yubiKey)
    : m_session(session), m_dialogs(dialogs), m_yubiKey(yubiKey)
{
}

void YubiKeyProgramming::run(bool signedInWithYubiKey)
{
    // Both counters live for the click: after the access code is asked for, exactly one more attempt follows.
    int attempts = 0;
    int prompts = 0;
    while (attemptAll(signedInWithYubiKey, attempts, prompts) == Step::AskedForAccessCode) {
    }
}

YubiKeyProgramming::Step YubiKeyProgramming::attemptAll(bool signedInWithYubiKey, int &attempts, int &prompts)
{
    m_yubiKey.ykClear();
    m_yubiKey.ykEnableNotifications(true);
    if (m_yubiKey.ykIsInserted() != 1) {
        // A key that is there but cannot be reached says so, rather than asking for it to be inserted.
        const QString error = m_yubiKey.lastError();
        qCInfo(logYubiKey).noquote() << "nothing to program: no key" << error;
        m_dialogs.message(error.isEmpty()
                              ? QCoreApplication::translate("YubiKeyProgramming", "请将插入YubiKey后再生成密匙！")
                              : error);
        return Step::Done;
    }
    // Refused before the session hears of the inserted key: after a YubiKey sign-in the watchdog watches the
    // session's serial, and another key's serial there would keep the program running with it.
    if (signedInWithYubiKey) {
        m_dialogs.message(QCoreApplication::translate("YubiKeyProgramming",
                                                      "当前使用YubiKey登录，如需更换YubiKey请拔出后再生成密匙。"));
        return Step::Done;
    }
    m_session.YubiKeySerial = m_yubiKey.ykSerialNumber();
    m_session.YubiKeyKey = YubiKeySecret::keyFor(m_session.YubiKeySerial);

    std::optional<QString> password;
    std::optional<LoginRow> login;
    if (!runShowingError(m_dialogs, [&] { login = m_session.vault->readLogin(); }))
        return Step::Done;
    if (login && SealedLogin::isSealed(login->passwd)) {
        // Level 4 keeps no form of the password: the key is given it as typed, once it proves to be the right one.
        const QString typed = m_dialogs.secretInput(QCoreApplication::translate("YubiKeyProgramming", "输入当前密码"),
                                                    QCoreApplication::translate("YubiKeyProgramming", "输入框"));
        if (typed.isNull())
            return Step::Done;
        if (!m_session.keys.isMasterPassword(typed, login->passwd)) {
            m_dialogs.message(QCoreApplication::translate("YubiKeyProgramming", "旧密码输入错误！"));
            return Step::Done;
        }
        password = typed;
    } else if (login) {
        password = m_session.keys.DecryptCheckValue(login->passwd);
    }
    if (!password || password->isEmpty()) {
        m_dialogs.message(QCoreApplication::translate("YubiKeyProgramming", "数据异常，无法生成YubiKey静态密匙！"));
        return Step::Done;
    }
    const QString secret =
        YubiKeySecret::staticSecret(m_session.cipher, *password, m_session.YubiKeySerial, m_session.YubiKeyKey);

    for (;;) {
        ++attempts;
        if (secret.size() > YubiKeySecret::MaxLength) {
            m_dialogs.message(QCoreApplication::translate(
                "YubiKeyProgramming", "您的密码长度大于32位，操作失败，请修改密码为不大于32位再试！"));
            return Step::Done;
        }
        // Asked before anything is written: while the question is open the watchdog may use the same client,
        // and its ykClear must not take half a configuration with it.
        const QString current = m_session.YubiKeyAccessCode;
        bool keepAccessCode = false;
        if (!current.isEmpty()) {
            keepAccessCode = m_dialogs.question(
                QCoreApplication::translate("YubiKeyProgramming", "是否保留YubiKey安全码？选否则会清除安全码保护！"));
            if (!keepAccessCode)
                m_session.YubiKeyAccessCode.clear(); // the key ends up without one
        }
        m_yubiKey.ykClear();
        m_yubiKey.ykEnableNotifications(true);
        m_yubiKey.ykStaticID(ykmap::ScanCodeHex(secret.left(16)));
        if (secret.size() > 16)
            m_yubiKey.ykKey(ykmap::ScanCodeHex(secret.mid(16)));
        m_yubiKey.ykCurPWD(current);
        if (keepAccessCode)
            m_yubiKey.ykNewPWD(current);
        for (const auto &f : StaticPasswordFlags)
            m_yubiKey.ykFlagProperty(f.flag, f.value);
        const bool programmed = m_yubiKey.ykProgram();
        qCInfo(logYubiKey).noquote() << "programming key" << m_session.YubiKeySerial << "attempt" << attempts
                                     << (current.isEmpty() ? "without" : "with")
                                     << "an access code:" << (programmed ? "written" : "refused")
                                     << m_yubiKey.lastError();
        if (programmed) {
            m_dialogs.message(QCoreApplication::translate(
                "YubiKeyProgramming", "写入YubiKey静态密匙成功，请重新插入YubiKey以确保输出更新生效！"));
            return Step::Done;
        }

        if (attempts < 3)
            continue;
        if (++prompts == 1) {
            m_dialogs.message(QCoreApplication::translate("YubiKeyProgramming",
                                                          "写入YubiKey静态密匙失败，您的YubiKey可能已设定保护密码！"));
            const QString code =
                m_dialogs.input(QCoreApplication::translate("YubiKeyProgramming", "输入YubiKey保护密码"),
                                QCoreApplication::translate("YubiKeyProgramming", "YubiKey保护密码"), QString());
            if (code.size() < 1 || code.size() > 12) {
                m_dialogs.message(QCoreApplication::translate(
                    "YubiKeyProgramming", "输入的保护密码有误，正确的保护密码长度应该在1-12位之间！"));
                return Step::Done;
            }
            m_session.YubiKeyAccessCode = code;
            return Step::AskedForAccessCode;
        }
        m_dialogs.message(QCoreApplication::translate(
            "YubiKeyProgramming", "写入YubiKey静态密匙失败！可能是保护密码输入不正确或者YubiKey硬件不兼容！"));
        return Step::Done;
    }
}
