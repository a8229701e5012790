#pragma once

// Strict readers for the members of "ir_list_data.json": a present member of
// the wrong JSON kind (a whole number where a real belongs, null, ...) throws
// std::runtime_error; a missing member gives the default.

#include "utils/qal_json_fwd.h"

#include <QString>

namespace qal_infrared_json {

QString text(const QALJson& object, const char* key, const QString& fallback = {});
double real(const QALJson& object, const char* key, double fallback = 0.0);
int whole(const QALJson& object, const char* key, int fallback = 0);
// Throws unless `value` is an object.
void requireObject(const QALJson& value, const char* what);

} // namespace qal_infrared_json
