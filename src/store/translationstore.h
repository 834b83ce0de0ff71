#pragma once

#include "store/database.h"

// VYAPPLANG: the translation table, one column per language code beside GER.
namespace TranslationStore {

// Every row with every column.
[[nodiscard]] SqlResult readAll(Database &db);
// A German text seen for the first time, with no translation yet.
SqlResult addGerman(Database &db, const QString &text);

} // namespace TranslationStore
