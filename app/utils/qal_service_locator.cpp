/*
 * Holds the one service map that the header's templates share.
 */
#include "utils/qal_service_locator.h"

std::unordered_map<std::type_index, QALServices::Entry>& QALServices::entries()
{
    static std::unordered_map<std::type_index, Entry> map;
    return map;
}
