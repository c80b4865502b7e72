// A module with its own copy of the alias code: it makes its run folder in a base.
#include "platform/rtl/PathAlias.h"

#include <QByteArray>
#include <QFile>

extern "C" __attribute__((visibility("default"))) const char *AliasModuleRunFolder(const char *Base)
{
    static QByteArray Folder;
    Folder = QFile::encodeName(AliasRunFolder(QFile::decodeName(Base)));
    return Folder.constData();
}
