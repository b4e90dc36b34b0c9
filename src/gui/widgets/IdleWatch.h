#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

// Says idle() once no key was pressed and no mouse moved or clicked in any window of the program for `limit`.
// Installed on the whole application; the clock is steady time in milliseconds (tests give their own and call
// check() themselves). A limit of 0 never says it.
class IdleWatch : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;

    explicit IdleWatch(std::chrono::minutes limit, Clock clock = {}, QObject *parent = nullptr);

    // How often the time is looked at.
    static constexpr int CheckMs = 5000;

    // From now on (after a sign-in) the time counts afresh; until then nothing is said again.
    void restart();
    // Looks at the time now: idle() when the limit has passed since the last input.
    void check();

signals:
    void idle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::chrono::minutes m_limit;
    Clock m_clock;
    QTimer *m_timer = nullptr;
    qint64 m_lastInput = 0;
    bool m_said = false;
};
