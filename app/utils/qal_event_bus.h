/*
 * Queues each published event to the application object's thread and passes it there to a shared
 * watcher list. Queued events and subscriptions hold that list weakly, so those that outlive the
 * bus do nothing.
 */
#pragma once

#include "utils/qal_hand_off.h"
#include "utils/qal_observable.h"

#include <QCoreApplication>
#include <QMetaObject>

// A typed broadcast. publish() returns at once; every subscriber receives
// the event later, on the event loop, in subscription order.
template <typename T>
class QALEventBus {
public:
    QALEventBus() : m_state(std::make_shared<State>()) {}
    QALEventBus(const QALEventBus&) = delete;
    QALEventBus& operator=(const QALEventBus&) = delete;

    void publish(T event)
    {
        std::weak_ptr<State> weak = m_state;
        // Without an application object there is nothing to queue on, and the event is dropped.
        QObject* target = QCoreApplication::instance();
        if (!target)
            return;
        // The connection is queued even for a publisher already on that thread, so subscribers
        // never run inside publish(). The list is read at delivery, not at publishing.
        QMetaObject::invokeMethod(
            target,
            [weak, event = std::move(event), handOff = QALHandOff()] {
                handOff.take();
                if (auto s = weak.lock())
                    s->watchers.notify(event);
            },
            Qt::QueuedConnection);
    }

    [[nodiscard]] QALSubscription subscribe(std::function<void(const T&)> fn)
    {
        const int id = m_state->watchers.add(std::move(fn));
        std::weak_ptr<State> weak = m_state;
        return QALSubscription([weak, id] {
            if (auto s = weak.lock())
                s->watchers.remove(id);
        });
    }

private:
    struct State {
        qal_detail::WatcherList<const T&> watchers;
    };
    std::shared_ptr<State> m_state;
};
