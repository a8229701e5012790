/*
 * Exports marked symbols while QALDOA5_BUILDING is defined; otherwise expands to nothing.
 */
#pragma once

#if defined(QALDOA5_BUILDING)
#define QALDOA5_EXPORT __attribute__((visibility("default")))
#else
#define QALDOA5_EXPORT
#endif
