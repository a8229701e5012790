/*
 * Keeps the entries in a list, which gives the order, and a hash from each key to its position
 * there, which gives the look-up. There is no removal, so a stored position stays right for the
 * life of the map.
 */
#pragma once

#include <QHash>
#include <QList>
#include <utility>

// A map that iterates in insertion order, with hashed look-ups. Inserting an
// existing key replaces its value in place.
template <typename K, typename V>
class QALOrderedMap {
public:
    using Entry = std::pair<K, V>;

    void insert(const K& key, const V& value)
    {
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd()) {
            m_entries[*it].second = value;
            return;
        }
        // The size before the append is the position of the new entry; swapping these two steps
        // would store an index one too high.
        m_index.insert(key, m_entries.size());
        m_entries.append(Entry(key, value));
    }

    bool contains(const K& key) const { return m_index.contains(key); }
    // Null when the key is missing. Use the pointer before the next insert, which may move or
    // overwrite the entry.
    const V* find(const K& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    V value(const K& key, const V& fallback = V()) const
    {
        const V* found = find(key);
        return found ? *found : fallback;
    }

    QList<K> keys() const
    {
        QList<K> out;
        out.reserve(m_entries.size());
        for (const auto& e : m_entries)
            out.append(e.first);
        return out;
    }
    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void reserve(int n)
    {
        m_entries.reserve(n);
        m_index.reserve(n);
    }

    typename QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    typename QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    // Order counts: the same pairs inserted in another order compare unequal. The index follows
    // from the entries and needs no comparison.
    bool operator==(const QALOrderedMap& other) const { return m_entries == other.m_entries; }
    bool operator!=(const QALOrderedMap& other) const { return !(*this == other); }

private:
    QList<Entry> m_entries;
    QHash<K, int> m_index;
};

using QALTextMap = QALOrderedMap<QString, QString>;
// Locale key ("zh_CN") to the texts of that locale.
using QALTranslationTable = QALOrderedMap<QString, QALTextMap>;
