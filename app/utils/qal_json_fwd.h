#pragma once

// The JSON value by name only. Headers that declare readers and writers of it
// include this; the library's definition, one of the heaviest headers of the
// build, is left to the sources that use the values (utils/qal_json.h).

#include <nlohmann/json_fwd.hpp>

using QALJson = nlohmann::ordered_json;
