// l10n_gen: reads the translation table source (see the header of
// app/utils/languages_build/translations.txt for the format) and writes a C++
// file holding the table as UTF-8 literals, so that the program never parses
// the table at run time. Any shape error stops the build with a line number.
//
// usage: l10n_gen <translations.txt> <output.cpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Thrown by unescape() and parse() and caught in main(), which prints it after the input path.
// Lines count from 1; an empty input reports 0.
struct Failure {
    int line;
    std::string message;
};

// Gives one part more than there are tabs, empty parts included, so callers may read parts[0]
// without a check.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

// \n is a line break, \s a blank (so that trailing blanks survive editors),
// \t a tab and \\ a backslash; any other escape is an error.
std::string unescape(const std::string& raw, int lineNo)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        // Tested before the ++i below, which would otherwise step past the last character.
        if (i + 1 == raw.size())
            throw Failure{lineNo, "backslash at end of value"};
        switch (raw[++i]) {
        case 'n': out += '\n'; break;
        case 's': out += ' '; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: throw Failure{lineNo, std::string("unknown escape \\") + raw[i]};
        }
    }
    return out;
}

std::string cLiteral(const std::string& text)
{
    std::string out = "\"";
    // As unsigned char, UTF-8 bytes from 0x80 up cannot turn negative and fall into the c < 0x20
    // branch; they are copied unchanged.
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '?': out += "\\?"; break; // keeps "??" sequences literal
        default:
            if (c < 0x20) {
                char buf[8];
                // An octal escape ends after three digits, so a digit that follows in the text
                // stays separate: byte 0x01 and then "7" become \0017. A hex escape would swallow
                // it.
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The value for locales[i] is row[i + 1]; parse() refuses rows of any other length, and write()
// relies on that.
struct Table {
    std::vector<std::string> locales;
    std::vector<std::vector<std::string>> rows; // key, then one value per locale
};

// Collects one row at a time in `row`: a key line starts it, the values must follow in the order
// of the locales line, and a blank line, the next key or the end of input finishes it. Comment
// lines do not end a row.
Table parse(std::istream& in)
{
    Table table;
    std::set<std::string> keys;
    std::vector<std::string> row;
    int lineNo = 0;
    int rowStart = 0;
    auto finishRow = [&] {
        if (row.empty())
            return;
        // Reported at the key's line, since the gap is noticed only further down.
        if (row.size() != table.locales.size() + 1)
            throw Failure{rowStart, "row has " + std::to_string(row.size() - 1) + " values, expected "
                                        + std::to_string(table.locales.size())};
        table.rows.push_back(row);
        row.clear();
    };
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        // Comes before the blank and comment checks so that Windows line ends are refused on those
        // lines too.
        if (!line.empty() && line.back() == '\r')
            throw Failure{lineNo, "carriage return"};
        if (line.empty()) {
            finishRow();
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line.back() == ' ' || line.back() == '\t')
            throw Failure{lineNo, "raw trailing blank; write it as \\s"};
        const auto parts = splitTabs(line);
        if (parts[0] == "locales") {
            if (!table.locales.empty() || !table.rows.empty())
                throw Failure{lineNo, "locales must be given once, before the rows"};
            table.locales.assign(parts.begin() + 1, parts.end());
            std::set<std::string> seen(table.locales.begin(), table.locales.end());
            if (table.locales.empty() || seen.size() != table.locales.size())
                throw Failure{lineNo, "empty or repeated locale"};
            continue;
        }
        if (parts.size() != 2)
            throw Failure{lineNo, "expected a name, one tab and a value"};
        const std::string value = unescape(parts[1], lineNo);
        if (value.empty())
            throw Failure{lineNo, "empty value"};
        if (parts[0] == "key") {
            // Must run before rowStart and row are reused for the new key; it also makes the blank
            // line between rows optional.
            finishRow();
            if (table.locales.empty())
                throw Failure{lineNo, "row before the locales line"};
            // Keys are compared after unescaping, so "a b" and "a\sb" count as the same key.
            if (!keys.insert(value).second)
                throw Failure{lineNo, "repeated key"};
            rowStart = lineNo;
            row.push_back(value);
            continue;
        }
        if (row.empty())
            throw Failure{lineNo, "value outside a row"};
        // row[0] is the key, so row.size() - 1 is the index of the locale due next, 0 right after
        // the key. The size test comes first to keep that index in range once the row is full.
        if (row.size() > table.locales.size() || parts[0] != table.locales[row.size() - 1])
            throw Failure{lineNo, "expected locale "
                                      + (row.size() > table.locales.size() ? std::string("none")
                                                                           : table.locales[row.size() - 1])
                                      + ", found " + parts[0]};
        row.push_back(value);
    }
    finishRow();
    if (table.rows.empty())
        throw Failure{lineNo, "no rows"};
    return table;
}

// The cells form one flat array with localeCount + 1 entries per row, so cell c of row r is
// cells[r * (localeCount + 1) + c]; with two locales the second key is cells[3].
void write(const Table& table, std::ostream& out)
{
    out << "// Generated by l10n_gen from translations.txt; edit that file instead.\n"
           "#include \"utils/languages_build/qal_languages_data.h\"\n\n"
           "namespace qal_languages_data {\n\n"
        << "const int localeCount = " << table.locales.size() << ";\n"
        << "const int rowCount = " << table.rows.size() << ";\n\n"
        << "const char* const locales[] = {\n";
    for (const auto& locale : table.locales)
        out << "    " << cLiteral(locale) << ",\n";
    out << "};\n\n// Row by row: the key, then one value per locale.\nconst char* const cells[] = {\n";
    for (const auto& row : table.rows) {
        for (const auto& cell : row)
            out << "    " << cLiteral(cell) << ",\n";
        out << "\n";
    }
    out << "};\n\n} // namespace qal_languages_data\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: l10n_gen <translations.txt> <output.cpp>\n";
        return 2;
    }
    // Binary mode keeps carriage returns in the data on every platform, so parse() can refuse
    // them.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    try {
        const Table table = parse(in);
        // The output is opened only after parsing and formatting are done, so a bad table leaves
        // an existing output file as it was.
        std::ostringstream text;
        write(table, text);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << text.str();
        if (!out) {
            std::cerr << argv[2] << ": cannot write\n";
            return 1;
        }
    } catch (const Failure& f) {
        std::cerr << argv[1] << ":" << f.line << ": " << f.message << "\n";
        return 1;
    }
    return 0;
}
