#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// Every secret the program copies goes through here: the clipboard gets it marked for clipboard managers (so
// they keep no history of it), and it is taken off again after a delay, at clearNow() and when the program ends,
// but only while the clipboard still holds exactly that text: what the user copied since is never touched.
//
// One object lives for the whole run (made in main); windows reach it through put(). Without one (windows
// driven by themselves, as in tests) put() still marks the text, and nothing clears it.
class SecretClipboard : public QObject
{
    Q_OBJECT

public:
    // Starts a single-shot that calls `fire` after `delay`; tests pass their own and fire it themselves.
    using StartTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    // The MIME type clipboard managers look at, and the value that tells them not to keep the content.
    static constexpr const char *HintFormat = "x-kde-passwordManagerHint";
    static constexpr const char *HintValue = "secret";

    // delay 0: cleared only by clearNow() and at the end.
    explicit SecretClipboard(std::chrono::seconds delay, StartTimer startTimer = {}, QObject *parent = nullptr);
    ~SecretClipboard() override;

    // The process-wide instance if one exists, else a plain marked copy. True when the clipboard holds the text.
    static bool put(const QString &text);
    // clearNow() of the process-wide instance, if one exists (a lock).
    static void clearCurrent();

    bool copy(const QString &text);
    // Takes our text off the clipboard now if it is still there, and forgets it.
    void clearNow();

    std::chrono::seconds delay() const { return m_delay; }

private:
    static bool place(const QString &text);

    std::chrono::seconds m_delay;
    StartTimer m_startTimer;
    QString m_text;
    // Each copy starts its own timer; only the one of the latest copy may clear.
    quint64 m_generation = 0;
};
