#include "base/privatelibrary.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

void *openPrivateLibrary(const QString &name, QString *error)
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&openPrivateLibrary), &self) && self.dli_fname) {
        const QString beside
            = QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath() + QLatin1Char('/') + name;
        if (QFileInfo::exists(beside)) {
            dlerror();
            if (void *handle = dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL))
                return handle;
            const char *why = dlerror();
            *error = why ? QString::fromLocal8Bit(why) : beside;
            return nullptr;
        }
    }
    dlerror();
    if (void *handle = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    const char *why = dlerror();
    *error = why ? QString::fromLocal8Bit(why) : name;
    return nullptr;
}
