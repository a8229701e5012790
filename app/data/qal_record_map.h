#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

// Records by key in insertion order. Records are shared: a view, a queued
// event or a player may still hold one for a while after it left the map.
template <class Record>
class QALRecordMap {
public:
    using Ptr = std::shared_ptr<Record>;

    bool contains(const QString& key) const { return m_records.contains(key); }
    Ptr value(const QString& key) const { return m_records.value(key); }
    int size() const { return int(m_keys.size()); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    const QStringList& keys() const { return m_keys; }
    QList<Ptr> records() const
    {
        QList<Ptr> list;
        list.reserve(m_keys.size());
        for (const QString& key : m_keys)
            list.append(m_records.value(key));
        return list;
    }
    // False (and nothing changes) when the key is present.
    bool insert(const QString& key, Ptr record)
    {
        if (m_records.contains(key))
            return false;
        m_keys.append(key);
        m_records.insert(key, std::move(record));
        return true;
    }
    Ptr take(const QString& key)
    {
        if (!m_records.contains(key))
            return nullptr;
        m_keys.removeOne(key);
        return m_records.take(key);
    }
    void clear()
    {
        m_keys.clear();
        m_records.clear();
    }
    bool operator==(const QALRecordMap& o) const { return m_keys == o.m_keys && m_records == o.m_records; }

private:
    QStringList m_keys;
    QHash<QString, Ptr> m_records;
};
