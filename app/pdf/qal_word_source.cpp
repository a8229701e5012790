#include "pdf/qal_word_source.h"

#include "utils/qal_logger.h"

// The data centre's controllers; the builders compile without them so that
// they can be built and tested over a fixture.
#if __has_include("data/qal_data_centre.h")
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#define QAL_WORD_HAS_DATA_CENTRE 1
#endif

#ifdef QAL_WORD_HAS_DATA_CENTRE
namespace {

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
#endif

QALWordSource qalWordSourceFromController()
{
    QALWordSource src;
#ifdef QAL_WORD_HAS_DATA_CENTRE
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
    src.gasTotals = {c->getRealtimeGasLeakSum(), sum.lossSum, sum.co2Sum};
#else
    QALLoggerManager::warning(QStringLiteral("数据中心不可用"));
#endif
    return src;
}

QALWordSourceV0 qalWordSourceV0FromController()
{
    QALWordSourceV0 src;
#ifdef QAL_WORD_HAS_DATA_CENTRE
    const QALDataControllerV0* c = QALDataControllerV0::to();
    if (!c)
        return src;
    const QALDataList& s = c->selectedDataList;
    src.base = collect<QALDataImageV0>(*c, s.baseList(), src.hold);
    src.power = collect<QALDataImageV0>(*c, s.powerList(), src.hold);
    src.gas = collect<QALDataImageV0>(*c, s.gasList(), src.hold);
    const QALGasSum sum = c->getGasSum();
    src.gasTotals = {c->getRealtimeGasLeakSum(), sum.lossSum, sum.co2Sum};
#else
    QALLoggerManager::warning(QStringLiteral("数据中心不可用"));
#endif
    return src;
}
