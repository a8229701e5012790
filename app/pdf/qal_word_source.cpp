/*
 * Turns the user's selection in the data controllers into the plain input of the report builders.
 * For each generation it takes the controller's selected keys scene by scene, resolves them to
 * records and adds the gas totals. The scene lists hold bare pointers, while the owning pointers
 * go into the source's hold list, so the records stay alive as long as the source does.
 */
#include "pdf/qal_word_source.h"

#include "utils/qal_logger.h"

#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

namespace {

// Keeps the order of the keys and drops a key with no record, so the result can be shorter than
// the selection; a key listed twice yields its record twice.
template <class Record, class Controller>
QList<Record*> collect(const Controller& c, const QStringList& keys, QList<std::shared_ptr<QObject>>& hold)
{
    QList<Record*> out;
    for (const QString& key : keys) {
        if (auto r = c.recordOf(key)) {
            hold.append(r);
            out.append(r.get());
        }
    }
    return out;
}

} // namespace

QALWordSource qalWordSourceFromController()
{
    QALWordSource src;
    const QALDataController* c = QALDataController::to();
    if (!c)
        return src;
    const QALDataList& s = c->selectedDataList;
    // The sound-level-meter list is never exported.
    src.base = collect<QALDataImageV1>(*c, s.baseList(), src.hold);
    src.power = collect<QALDataImageV1>(*c, s.powerList(), src.hold);
    src.gas = collect<QALDataImageV1>(*c, s.gasList(), src.hold);
    src.mechanical = collect<QALDataImageV1>(*c, s.mechanicalList(), src.hold);
    src.valve = collect<QALDataImageV1>(*c, s.valveList(), src.hold);
    const QALGasSum sum = c->getGasSum();
    // Filled by position: leak, loss, then CO2.
    src.gasTotals = {c->getRealtimeGasLeakSum(), sum.lossSum, sum.co2Sum};
    return src;
}

QALWordSourceV0 qalWordSourceV0FromController()
{
    QALWordSourceV0 src;
    const QALDataControllerV0* c = QALDataControllerV0::to();
    if (!c)
        return src;
    const QALDataList& s = c->selectedDataList;
    src.base = collect<QALDataImageV0>(*c, s.baseList(), src.hold);
    src.power = collect<QALDataImageV0>(*c, s.powerList(), src.hold);
    src.gas = collect<QALDataImageV0>(*c, s.gasList(), src.hold);
    const QALGasSum sum = c->getGasSum();
    src.gasTotals = {c->getRealtimeGasLeakSum(), sum.lossSum, sum.co2Sum};
    return src;
}
