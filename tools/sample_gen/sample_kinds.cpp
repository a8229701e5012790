/*
 * Keeps the table of sample kinds that the command line and generateAll() both walk. Each entry
 * pairs a name with a function that writes into its own subfolder of `outDir`, so the kinds cannot
 * overwrite each other's files.
 */
#include "samplegen/sample_gen.h"
#include "samplegen/sample_infrared.h"
#include "v0_exports.h"

#include <QDir>

namespace samplegen {

// A new kind of sample adds its source file and one entry here.
const std::vector<SampleKind>& sampleKinds()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<SampleKind> kinds = {
        {QStringLiteral("second-generation"),
         [](const QString& outDir) { return generateSecondGenerationSet(outDir + "/second-generation"); }},
        {QStringLiteral("infrared"), [](const QString& outDir) { return generateInfraredSet(outDir + "/infrared"); }},
        {QStringLiteral("first-generation"), [](const QString& outDir) { return writeFirstGenerationExports(outDir + "/first-generation"); }},
    };
    return kinds;
}

QStringList generateAll(const QString& outDir)
{
    QStringList out;
    for (const SampleKind& kind : sampleKinds())
        out << kind.generate(outDir);
    return out;
}

} // namespace samplegen
