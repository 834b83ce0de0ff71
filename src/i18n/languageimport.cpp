#include "i18n/languageimport.h"

#include "app/dialogs.h"
#include "app/log.h"
#include "i18n/translator.h"
#include "store/database.h"

#include <sqlite3.h>

#include <array>

namespace {

// Decodes every "\u" + four hexadecimal digits into that UTF-16 unit, so that a pair of
// escaped surrogates becomes one character. An escape whose digits are not hexadecimal
// (or that is cut short at the end) becomes a blank, as in UnescapeReply of the server link;
// a surrogate without its partner becomes U+FFFD, since it cannot be stored as text.
// TODO(server link): use UnescapeReply here once it is in the library.
QString decodeUnicodeEscapes(const QString &text)
{
    auto hexValue = [](QStringView digits, char16_t *out) {
        if (digits.size() != 4)
            return false;
        char16_t v = 0;
        for (QChar c : digits) {
            int d = -1;
            if (c >= u'0' && c <= u'9')
                d = c.unicode() - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c.unicode() - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c.unicode() - u'A' + 10;
            if (d < 0)
                return false;
            v = char16_t(v * 16 + d);
        }
        *out = v;
        return true;
    };

    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text.at(i) != u'\\' || i + 1 >= n || text.at(i + 1) != u'u') {
            out.append(text.at(i++));
            continue;
        }
        const QStringView digits = QStringView(text).mid(i + 2, 4);
        i += 2 + digits.size();
        char16_t unit = 0;
        if (!hexValue(digits, &unit)) {
            out.append(u' ');
            continue;
        }
        if (QChar::isHighSurrogate(unit)) {
            char16_t low = 0;
            if (i + 6 <= n && text.at(i) == u'\\' && text.at(i + 1) == u'u'
                && hexValue(QStringView(text).mid(i + 2, 4), &low) && QChar::isLowSurrogate(low)) {
                out.append(QChar(unit));
                out.append(QChar(low));
                i += 6;
            } else {
                out.append(QChar(QChar::ReplacementCharacter));
            }
            continue;
        }
        out.append(QChar::isLowSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit));
    }
    return out;
}

// What the script may do, judged statement by statement by SQLite's authorizer.
struct ScriptGuard
{
    // Set by the statement being prepared: dropping an AUTOINCREMENT VYAPPLANG clears its
    // sqlite_sequence row, creating an index on it fills the index.
    bool dropsLang = false;
    bool indexesLang = false;
    QString refused; // the first action refused, for the log
};

bool named(const char *name, const char *wanted)
{
    return name && sqlite3_stricmp(name, wanted) == 0;
}

bool isLang(const char *table)
{
    return named(table, "VYAPPLANG");
}

bool isSchemaTable(const char *table)
{
    // Creating and dropping a table writes its catalogue row; SQLite itself refuses direct
    // writes to the catalogue.
    return named(table, "sqlite_master") || named(table, "sqlite_schema");
}

QString describe(int action, const char *a1, const char *a2)
{
    static const std::array<const char *, 34> words{
            "copy", "create index", "create table", "create temp index", "create temp table",
            "create temp trigger", "create temp view", "create trigger", "create view",
            "delete from", "drop index", "drop table", "drop temp index", "drop temp table",
            "drop temp trigger", "drop temp view", "drop trigger", "drop view", "insert into",
            "pragma", "read", "select", "transaction", "update", "attach", "detach",
            "alter table", "reindex", "analyze", "create virtual table", "drop virtual table",
            "function", "savepoint", "recursive"};
    QString text = action >= 0 && action < int(words.size()) ? QString::fromLatin1(words[action])
                                                             : QString::number(action);
    if (a1)
        text += QLatin1Char(' ') + QString::fromUtf8(a1);
    if (a2)
        text += QLatin1Char(' ') + QString::fromUtf8(a2);
    return text;
}

int authorize(void *user, int action, const char *a1, const char *a2, const char *dbName,
              const char *)
{
    auto *guard = static_cast<ScriptGuard *>(user);
    auto refuse = [&] {
        if (guard->refused.isEmpty())
            guard->refused = describe(action, a1, a2);
        return SQLITE_DENY;
    };
    if (dbName && !named(dbName, "main"))
        return refuse();

    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_SAVEPOINT: // nests inside our transaction, cannot end it
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return named(a2, "load_extension") ? refuse() : SQLITE_OK;
    case SQLITE_TRANSACTION:
        // The script runs inside our transaction: its own BEGIN and COMMIT become no-ops,
        // a ROLLBACK of its own is a failure of the script.
        return named(a1, "ROLLBACK") ? refuse() : SQLITE_IGNORE;
    case SQLITE_CREATE_TABLE:
        return isLang(a1) ? SQLITE_OK : refuse();
    case SQLITE_DROP_TABLE:
        if (!isLang(a1))
            return refuse();
        guard->dropsLang = true;
        return SQLITE_OK;
    case SQLITE_CREATE_INDEX:
        if (!isLang(a2))
            return refuse();
        guard->indexesLang = true;
        return SQLITE_OK;
    case SQLITE_DROP_INDEX:
        return isLang(a2) ? SQLITE_OK : refuse();
    case SQLITE_REINDEX:
        return guard->indexesLang ? SQLITE_OK : refuse();
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (isLang(a1) || isSchemaTable(a1))
            return SQLITE_OK;
        if (named(a1, "sqlite_sequence") && guard->dropsLang
            && (action == SQLITE_READ || action == SQLITE_DELETE))
            return SQLITE_OK;
        return refuse();
    default:
        return refuse();
    }
}

// Runs the script statement by statement inside one transaction under the guard.
// On any failure everything the script did is rolled back.
bool runGuarded(sqlite3 *db, const QString &script, QString *error)
{
    if (!db) {
        *error = QStringLiteral("database not open");
        return false;
    }
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }

    ScriptGuard guard;
    sqlite3_set_authorizer(db, authorize, &guard);
    const QByteArray utf8 = script.toUtf8();
    const char *tail = utf8.constData();
    bool ok = true;
    while (ok && *tail) {
        guard.dropsLang = false;
        guard.indexesLang = false;
        sqlite3_stmt *stmt = nullptr;
        const char *next = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &stmt, &next) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            ok = false;
            break;
        }
        tail = next;
        if (!stmt)
            continue; // only blanks or a comment were left
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            ok = false;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (!ok && !guard.refused.isEmpty())
        *error += QStringLiteral(" (") + guard.refused + QLatin1Char(')');

    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        ok = false;
    }
    if (!ok && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

} // namespace

QString LanguageImport::unescape(const QString &reply)
{
    QString s = reply;
    s.remove(QStringLiteral("\\n"), Qt::CaseInsensitive);
    s.remove(QStringLiteral("\\d"), Qt::CaseInsensitive);
    s.remove(QStringLiteral("\\t"), Qt::CaseSensitive);
    s.remove(QStringLiteral("\\r"), Qt::CaseSensitive);
    s.replace(QStringLiteral("\\\""), QStringLiteral("\""), Qt::CaseSensitive);
    return decodeUnicodeEscapes(s);
}

bool LanguageImport::importPayload(const QString &payload)
{
    const QString script = unescape(payload);
    m_translator.close();
    m_lastError.clear();
    const bool ok = runGuarded(m_db.handle(), script, &m_lastError);
    // After a failure the old table is back as it was; either way it is read again.
    m_translator.open();
    if (!ok) {
        m_log.MemoAdd(QStringLiteral("Error@BtnSpracheClick ") + m_lastError);
        m_dialogs.showMessage(
                m_translator.getSprache(QStringLiteral("Sprachdatei konnte nicht übernommen werden")));
    }
    return ok;
}
