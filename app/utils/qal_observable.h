#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <utility>

// A watcher registration. Destroying (or resetting) the handle removes the
// watcher; the handle may outlive the observable it came from.
class QALSubscription {
public:
    QALSubscription() = default;
    explicit QALSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    QALSubscription(const QALSubscription&) = delete;
    QALSubscription& operator=(const QALSubscription&) = delete;
    QALSubscription(QALSubscription&& o) noexcept : m_cancel(std::exchange(o.m_cancel, {})) {}
    QALSubscription& operator=(QALSubscription&& o) noexcept
    {
        if (this != &o) {
            reset();
            m_cancel = std::exchange(o.m_cancel, {});
        }
        return *this;
    }
    ~QALSubscription() { reset(); }

    void reset()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    // Keeps the watcher for the life of the observable.
    void release() { m_cancel = {}; }
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

namespace qal_detail {

template <typename Arg>
class WatcherList {
public:
    using Fn = std::function<void(Arg)>;

    int add(Fn fn)
    {
        const int id = m_next++;
        m_watchers.emplace(id, std::move(fn));
        return id;
    }
    void remove(int id) { m_watchers.erase(id); }
    bool empty() const { return m_watchers.empty(); }

    // Watchers run synchronously in registration order. A watcher removed by
    // an earlier one during the same notification is not called.
    void notify(Arg value)
    {
        std::vector<int> ids;
        ids.reserve(m_watchers.size());
        for (const auto& [id, fn] : m_watchers)
            ids.push_back(id);
        for (int id : ids) {
            auto it = m_watchers.find(id);
            if (it == m_watchers.end())
                continue;
            Fn fn = it->second; // a watcher may remove itself while running
            fn(value);
        }
    }

private:
    std::map<int, Fn> m_watchers;
    int m_next = 0;
};

} // namespace qal_detail

// A value that tells its watchers when it changes. Setting an equal value
// notifies nobody. Lists and other containers change in place through
// update(), which always notifies.
template <typename T>
class Observable {
public:
    using Watcher = std::function<void(const T&)>;

    Observable() : m_state(std::make_shared<State>()) {}
    explicit Observable(T initial) : m_state(std::make_shared<State>())
    {
        m_state->value = std::move(initial);
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return m_state->value; }
    const T& operator()() const { return get(); }

    // Returns true when the value changed (and watchers were told).
    bool set(const T& value)
    {
        if (m_state->value == value)
            return false;
        m_state->value = value;
        m_state->watchers.notify(m_state->value);
        return true;
    }

    template <typename Fn>
    void update(Fn&& fn)
    {
        fn(m_state->value);
        m_state->watchers.notify(m_state->value);
    }

    // Re-sends the current value to every watcher.
    void refresh() { m_state->watchers.notify(m_state->value); }

    [[nodiscard]] QALSubscription watch(Watcher fn)
    {
        const int id = m_state->watchers.add(std::move(fn));
        std::weak_ptr<State> weak = m_state;
        return QALSubscription([weak, id] {
            if (auto s = weak.lock())
                s->watchers.remove(id);
        });
    }

    // The watcher lives as long as `owner`; for process-wide watchers pass
    // nullptr and it lives as long as the observable.
    void watch(QObject* owner, Watcher fn)
    {
        if (!owner) {
            watch(std::move(fn)).release();
            return;
        }
        QPointer<QObject> guard(owner);
        const int id = m_state->watchers.add([guard, fn = std::move(fn)](const T& v) {
            if (guard)
                fn(v);
        });
        std::weak_ptr<State> weak = m_state;
        QObject::connect(owner, &QObject::destroyed, [weak, id] {
            if (auto s = weak.lock())
                s->watchers.remove(id);
        });
    }

private:
    struct State {
        T value{};
        qal_detail::WatcherList<const T&> watchers;
    };
    std::shared_ptr<State> m_state;
};
