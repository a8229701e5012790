// The readers log every refused line; a fuzzer feeding millions of inputs
// would spend its time writing them. Every category is silenced.
#include <QLoggingCategory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}
