/*
 * Passes the user's configured currency and rate list to the explicit overload.
 */
#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"

double QALScenarioTypeConvert::display(double usd)
{
    return display(usd, QALConfig::currency().get(), QALConfig::currencyList().get());
}
