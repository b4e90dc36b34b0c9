/*
 * The application-wide event filter stamps m_lastInput on input, and check() compares that stamp
 * with the clock. With the built-in clock a timer calls check(). Once idle() was emitted, later
 * input only moves the stamp; restart() alone lets it be emitted again.
 */
#include "gui/widgets/IdleWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

IdleWatch::IdleWatch(std::chrono::minutes limit, Clock clock, QObject *parent)
    : QObject(parent), m_limit(limit), m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            static QElapsedTimer started;
            if (!started.isValid())
                started.start();
            return started.elapsed();
        };
        m_timer = new QTimer(this);
        m_timer->setInterval(CheckMs);
        connect(m_timer, &QTimer::timeout, this, &IdleWatch::check);
    }
    if (m_limit.count() <= 0)
        return;
    QCoreApplication::instance()->installEventFilter(this);
    restart();
    if (m_timer)
        m_timer->start();
}

void IdleWatch::restart()
{
    m_lastInput = m_clock();
    m_said = false;
}

void IdleWatch::check()
{
    if (m_limit.count() <= 0 || m_said)
        return;
    // A limit of 5 minutes is 300000 ms; with a look every 5000 ms, idle() can come about 5
    // seconds late.
    if (m_clock() - m_lastInput < std::chrono::milliseconds(m_limit).count())
        return;
    m_said = true;
    emit idle();
}

bool IdleWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        m_lastInput = m_clock();
        break;
    default:
        break;
    }
    // The base returns false, so the input still reaches its receiver.
    return QObject::eventFilter(watched, event);
}
