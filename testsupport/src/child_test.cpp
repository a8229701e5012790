/*
 * Copies the parent's environment without GoogleTest's sharding and output variables, so a child
 * neither skips tests nor overwrites the parent's report.
 */
#include "testsupport/child_test.h"

namespace testsupport {

QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace testsupport
