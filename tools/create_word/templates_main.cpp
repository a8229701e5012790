// Writes our Word page templates into the folder given (build step).
#include "templates.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: create_word_templates <folder>\n");
        return 2;
    }
    QString error;
    if (!createword::writeTemplates(app.arguments()[1], &error)) {
        std::fprintf(stderr, "create_word_templates: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
