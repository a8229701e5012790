#pragma once

#include <QString>

#include <functional>

namespace createword {

// Builds the Word document that the report model in `jsonPath` describes and
// writes it to the model's output path, replacing an existing file only once
// the new one is complete. `progress(done, total)` runs after each page.
bool buildDocument(const QString& jsonPath, const std::function<void(int, int)>& progress, QString* error);

} // namespace createword
