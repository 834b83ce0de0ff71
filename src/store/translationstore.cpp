/*
 * Reads every VYAPPLANG row, or inserts a German text with only GER set, bound as a parameter.
 */
#include "store/translationstore.h"

namespace TranslationStore {

SqlResult readAll(Database &db)
{
    return db.run(QStringLiteral("select * from VYAPPLANG"));
}

SqlResult addGerman(Database &db, const QString &text)
{
    return db.run(QStringLiteral("insert into VYAPPLANG (GER) values (?)"), {text});
}

} // namespace TranslationStore
