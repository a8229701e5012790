// create_word: builds the Word report from the report model.
//   create_word <word_info.json>
// Prints "mergeTemplates <done> <total>" after each page; exits 0 on success
// and -1 (255) on failure, with the reason on standard error: a last line
// "create_word: <reason>", after "create_word-errno: <n>" when writing the
// document failed (the application tells that in its user's language).

#include "docx_writer.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Fonts measure the tables' texts; no window is ever shown, so the
    // builder needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: create_word <word_info.json>\n");
        return -1;
    }
    QString error;
    int osError = 0;
    const bool ok = createword::buildDocument(args[1], [](int done, int total) {
        std::printf("mergeTemplates %d %d\n", done, total);
        std::fflush(stdout);
    }, &error, {}, &osError);
    if (!ok) {
        if (osError)
            std::fprintf(stderr, "create_word-errno: %d\n", osError);
        std::fprintf(stderr, "create_word: %s\n", qPrintable(error));
        return -1;
    }
    return 0;
}
