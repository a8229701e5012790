#pragma once

#include <QALDoa5/qal_doa5_export.h>

#include <sstream>
#include <string>

class QALDOA5_EXPORT QALDoaLoggingPrivate {
public:
    // Hands file, line, function and the whole text to the installed
    // callback, if any.
    void doPrint();

    int ref = 1;
    std::ostringstream stream;
    std::string separator = " ";
    std::string file;
    std::string function;
    int line = -1;
    bool spaceOn = true;
    bool enterOn = true;
    bool quoteOn = true;
};
