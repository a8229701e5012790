#pragma once

// A device reply body as the HTTP layer hands it on: parsed JSON, or nothing
// when the body is no JSON at all (the reply is then dropped before any reader).

#include "utils/qal_json.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

inline std::optional<QALJson> fuzzJsonReply(const uint8_t* data, size_t size)
{
    try {
        return QALJson::parse(data, data + size);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
