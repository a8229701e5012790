#pragma once

#include "app/app_export.h"

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

// Services looked up by type. A service registered with lazyPut is created on
// its first lookup. Services are never disposed while the program runs.
class APP_EXPORT QALServices {
public:
    template <typename T>
    static T* put(std::shared_ptr<T> instance)
    {
        T* raw = instance.get();
        entries()[std::type_index(typeid(T))] = Entry{std::static_pointer_cast<void>(std::move(instance)), {}};
        return raw;
    }

    template <typename T>
    static void lazyPut(std::function<std::shared_ptr<T>()> factory)
    {
        auto& e = entries()[std::type_index(typeid(T))];
        if (e.instance)
            return;
        e.factory = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
    }

    // Null when nothing is registered for T.
    template <typename T>
    static T* find()
    {
        auto it = entries().find(std::type_index(typeid(T)));
        if (it == entries().end())
            return nullptr;
        Entry& e = it->second;
        if (!e.instance && e.factory)
            e.instance = std::exchange(e.factory, {})();
        return static_cast<T*>(e.instance.get());
    }

    template <typename T>
    static bool isRegistered()
    {
        return entries().count(std::type_index(typeid(T))) != 0;
    }

    // Disposes every service. The program does so as it quits, while the
    // libraries the services call into are still loaded.
    static void releaseAll() { entries().clear(); }
    // Tests only: forget every service.
    static void resetForTesting() { releaseAll(); }

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };
    static std::unordered_map<std::type_index, Entry>& entries();
};
