#pragma once

#include <QString>

#include <functional>

namespace createword {

// Vets a file the build is about to read (`write` false) or write: the model
// names every path it touches. A refused file counts as missing or unwritable.
using PathFilter = std::function<bool(const QString& path, bool write)>;

// Builds the Word document that the report model in `jsonPath` describes and
// writes it to the model's output path, replacing an existing file only once
// the new one is complete. `progress(done, total)` runs after each page.
// `osError` receives the errno of a failed write of the document, which the
// application words in its user's language (0 for any other failure).
bool buildDocument(const QString& jsonPath, const std::function<void(int, int)>& progress, QString* error,
                   const PathFilter& mayUse = {}, int* osError = nullptr);

} // namespace createword
