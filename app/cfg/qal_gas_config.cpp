/*
 * Builds the settings of each gas and converts them to JSON and back. Defaults come from the gas
 * type table, apart from the CO2 coefficient, which is one constant for all gases. toJson() and
 * fromJson() share the same keys and must change together. The list text serves both the log and
 * the registry.
 */
#include "cfg/qal_gas_config.h"

#include "utils/qal_json.h"
#include "utils/qal_logger.h"

QALGasConfig QALGasConfig::defaultFor(QALScenarioSceneGasType type)
{
    const QALGasTypeInfo& info = qalGasTypeInfo(type);
    return QALGasConfig{type, info.defaultSpecificPower, info.defaultEnergyCost, qalDefaultGasCo2Coefficient,
                        info.defaultPrice};
}

QList<QALGasConfig> QALGasConfig::defaults()
{
    QList<QALGasConfig> out;
    // The position in the list equals the type index, and loadGasConfigList relies on this when it
    // places entries.
    for (QALScenarioSceneGasType t : qalEnumValues<QALScenarioSceneGasType>())
        out.append(defaultFor(t));
    return out;
}

QALJson QALGasConfig::toJson() const
{
    QALJson j = QALJson::object();
    j["type"] = qalIndex(type);
    j["gasSpecificPower"] = gasSpecificPower;
    j["gasEnergyCost"] = gasEnergyCost;
    j["gasCo2Coefficient"] = gasCo2Coefficient;
    j["gasPrice"] = gasPrice;
    return j;
}

std::optional<QALGasConfig> QALGasConfig::fromJson(const QALJson& map)
{
    if (!map.is_object())
        return std::nullopt;
    // The fallback stands in only for an absent key. A key that is present with a null goes to asT
    // as it is.
    const auto value = [&map](const char* key, QALJson fallback) {
        const auto it = map.find(key);
        return it == map.end() ? fallback : *it;
    };

    QALGasConfig out;
    const auto index = asT<long long>(value("type", 0));
    if (!index)
        return std::nullopt;
    if (const auto t = qalEnumFromIndex<QALScenarioSceneGasType>(*index)) {
        out.type = *t;
    } else {
        QALLoggerManager::warning(QStringLiteral("气体类型索引 %1 超出范围，使用默认类型 air").arg(*index));
        out.type = QALScenarioSceneGasType::air;
    }

    const std::pair<const char*, double*> fields[] = {{"gasSpecificPower", &out.gasSpecificPower},
                                                      {"gasEnergyCost", &out.gasEnergyCost},
                                                      {"gasCo2Coefficient", &out.gasCo2Coefficient},
                                                      {"gasPrice", &out.gasPrice}};
    // The first value that does not convert drops the whole entry, so a half-filled one is never
    // returned.
    for (const auto& [key, field] : fields) {
        const auto d = asT<double>(value(key, 0.0));
        if (!d)
            return std::nullopt;
        *field = *d;
    }
    return out;
}

QString QALGasConfig::toString() const { return QString::fromStdString(toJson().dump()); }

QString qalGasConfigListText(const QList<QALGasConfig>& list)
{
    QALJson arr = QALJson::array();
    for (const QALGasConfig& g : list)
        arr.push_back(g.toJson());
    return QString::fromStdString(arr.dump());
}
