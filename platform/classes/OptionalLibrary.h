#pragma once
// Libraries opened on first use (dlopen) and the words that name one the
// machine lacks. A feature whose library cannot be opened fails with
// MissingLibraryText, so the user reads which component to install instead
// of a fault of the file, the network or the server.
//
// Threads: any thread may call.
#include <QString>

// dlopen(FileName, RTLD_NOW | RTLD_LOCAL); null when it cannot be opened.
// A binding opens its library once and keeps its table.
void *OpenLibrary(const char *FileName);

// True while FileName is held back. A binding asks at each use, so the
// features that need it act as on a machine without it, whether or not the
// library was opened before.
bool LibraryHeldBack(const char *FileName);

// Holds FileName back (Held) or lets it be found again. For the tests of the
// features' failures without the library.
void HoldBackLibrary(const char *FileName, bool Held);

// "无法" + Action + "：缺少组件 " + the component (FileName, or the library it
// needs that stopped its opening) + "，请安装后再试。"
// Action says what could not be done ("读取压缩包").
QString MissingLibraryText(const char *FileName, const QString &Action);
