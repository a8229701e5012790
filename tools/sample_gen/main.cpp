// sample_gen --out DIR [--kind NAME]: writes synthetic measurements to open
// in the application.

#include "samplegen/sample_gen.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Returns 2 for a bad command line, 1 when no kind returned a path and 0 otherwise. A sample that
// failed is just absent from the list, so 0 does not mean that everything was written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes synthetic measurements."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder to write into."), QStringLiteral("DIR")});
    // Gathered before parsing because the names serve twice: in the help text of --kind and in the
    // check of its value below.
    QStringList kindNames;
    for (const auto& k : samplegen::sampleKinds())
        kindNames << k.name;
    parser.addOption({QStringLiteral("kind"), QStringLiteral("Only this kind: ") + kindNames.join(", "),
                      QStringLiteral("NAME")});
    // Handles --help and unknown options by ending the program itself, so the lines below see
    // parsed options.
    parser.process(app);
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "sample_gen: --out DIR is required\n");
        return 2;
    }
    const QString out = parser.value(QStringLiteral("out"));
    const QString only = parser.value(QStringLiteral("kind"));
    if (!only.isEmpty() && !kindNames.contains(only)) {
        std::fprintf(stderr, "sample_gen: unknown kind %s\n", qPrintable(only));
        return 2;
    }
    QStringList written;
    for (const auto& k : samplegen::sampleKinds())
        if (only.isEmpty() || k.name == only)
            written << k.generate(out);
    for (const QString& path : written)
        std::printf("%s\n", qPrintable(path));
    return written.isEmpty() ? 1 : 0;
}
