#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// The two folders a test hands the real program under one temporary folder: the documents
// folder (--documents, VYAPP.INI) and the working folder (--workdir, VYAPP.s3db). renew()
// makes both afresh, so no test function sees another's files.
class ProgramFolders {
public:
    [[nodiscard]] QString path(const QString &name) const { return m_dir.filePath(name); }
    [[nodiscard]] QString work() const { return path(QStringLiteral("work")); }
    [[nodiscard]] QString documents() const { return path(QStringLiteral("documents")); }
    [[nodiscard]] QString dbPath() const { return work() + QStringLiteral("/VYAPP.s3db"); }

    [[nodiscard]] bool renew() const
    {
        if (!m_dir.isValid())
            return false;
        QDir(work()).removeRecursively();
        QDir(documents()).removeRecursively();
        return QDir().mkpath(work()) && QDir().mkpath(documents());
    }

private:
    QTemporaryDir m_dir;
};
