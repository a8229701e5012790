/*
 * Gives marked symbols default visibility while the module itself is built.
 */
#pragma once

#if defined(APP_BUILDING)
#define APP_EXPORT __attribute__((visibility("default")))
#else
#define APP_EXPORT
#endif
