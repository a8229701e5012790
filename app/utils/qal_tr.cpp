/*
 * Passes source texts through one replaceable process-wide function, and reapplies texts that
 * widgets hold when a language change reaches a small child object of their owner.
 */
#include "utils/qal_tr.h"

#include <QEvent>
#include <QObject>

namespace {
std::function<QString(const QString&)>& translator()
{
    // Built on first use, so a call during static initialisation finds it ready.
    static std::function<QString(const QString&)> fn;
    return fn;
}

// Widgets hand the language change on to their children, this one included.
class Retranslator : public QObject {
public:
    Retranslator(QObject* owner, std::function<void()> apply) : QObject(owner), m_apply(std::move(apply)) {}
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::LanguageChange) {
            m_apply();
            return true;
        }
        return QObject::event(e);
    }

private:
    std::function<void()> m_apply;
};
} // namespace

QString qalTr(const QString& source)
{
    const auto& fn = translator();
    return fn ? fn(source) : source;
}

void qalSetTranslator(std::function<QString(const QString&)> fn) { translator() = std::move(fn); }

void qalRetranslated(QObject* owner, std::function<void()> apply)
{
    if (!owner || !apply)
        return;
    // Runs before the move below, which empties `apply`.
    apply();
    // The owner deletes it as its child, which ends the updates.
    new Retranslator(owner, std::move(apply));
}
