#pragma once

// A write that is no edit: what a record computes from its files (rates,
// costs, the kept point, a shown unit) is written while one of these lives,
// and the record's change watchers, which look at the depth, mark nothing.
class QALDerivedWrites {
public:
    explicit QALDerivedWrites(int& depth) : m_depth(depth) { ++m_depth; }
    ~QALDerivedWrites() { --m_depth; }
    QALDerivedWrites(const QALDerivedWrites&) = delete;
    QALDerivedWrites& operator=(const QALDerivedWrites&) = delete;

private:
    int& m_depth;
};
