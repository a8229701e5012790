/*
 * Formats losses and sums them per currency label; totalTexts builds on totals, and every text
 * goes through amountText, so the number format is set in one place.
 */
#include "devices/imager/data/v0/qal_loss_v0.h"

#include "devices/imager/data/v0/qal_data_image_v0.h"

#include <algorithm>

namespace qal_loss_v0 {

QString amountText(double amount, const QString& currency, const QString& per)
{
    return QString::number(amount, 'f', 2) + currency + per;
}

QString lossText(const QALDataImageV0& record, const QString& per)
{
    return amountText(record.economicLoss.get(), record.currencyLabel.get(), per);
}

QList<Total> totals(const QList<const QALDataImageV0*>& records)
{
    QList<Total> out;
    for (const QALDataImageV0* r : records) {
        if (!r)
            continue;
        const QString& currency = r->currencyLabel.get();
        // A linear search keeps the order of first appearance, which a sorted map would lose: EUR
        // 10, USD 5, EUR 2.5 gives EUR 12.5, then USD 5.
        auto it = std::find_if(out.begin(), out.end(), [&](const Total& t) { return t.currency == currency; });
        if (it == out.end())
            out.append({currency, r->economicLoss.get()});
        else
            it->amount += r->economicLoss.get();
    }
    return out;
}

QStringList totalTexts(const QList<const QALDataImageV0*>& records, const QString& per)
{
    QStringList out;
    for (const Total& t : totals(records))
        out.append(amountText(t.amount, t.currency, per));
    return out;
}

} // namespace qal_loss_v0
