#pragma once

#include "app/app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

class QALDataImageV0;

// The money of first-generation gas records. A camera works out a loss in
// the currency it is set to and keeps the amount as it is, with that
// currency's label: an amount is shown only beside its own record's label,
// and amounts of different currencies are never added together. The
// screen's contents and both documents take their rows and totals from here.
namespace qal_loss_v0 {

struct APP_EXPORT Total {
    QString currency;
    double amount = 0.0;
    bool operator==(const Total&) const = default;
};

// "224.46EUR €" followed by `per` (such as "/Year").
APP_EXPORT QString amountText(double amount, const QString& currency, const QString& per);
// A record's yearly loss in its own currency.
APP_EXPORT QString lossText(const QALDataImageV0& record, const QString& per);
// The losses of `records` summed per currency, in the order in which each
// currency first comes; null entries are skipped.
APP_EXPORT QList<Total> totals(const QList<const QALDataImageV0*>& records);
// One text per currency of totals(), each as amountText() writes it.
APP_EXPORT QStringList totalTexts(const QList<const QALDataImageV0*>& records, const QString& per);

} // namespace qal_loss_v0
