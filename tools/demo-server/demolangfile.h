#pragma once

#include <QString>

// The translation table the app imports: an SQL script that creates VYAPPLANG (GER and one column
// per language code) and fills it with every text the app looks up.
class DemoLangFile {
public:
    // The script: statements ended by ";" and a line break, tokens separated by blanks, so that it
    // still runs when the app deletes the escaped line breaks. Only DROP TABLE IF EXISTS, CREATE
    // TABLE and INSERT, all on VYAPPLANG.
    [[nodiscard]] static QString script();
};
