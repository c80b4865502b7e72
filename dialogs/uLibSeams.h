#pragma once
// Services of the library's other dialogs (slideshow and screen saver, slides
// into AVI, plug-in manager, album moving) that the exports hand over to. Each
// serving unit installs its entry; until then an export does nothing and gives
// the table's "refused" result.
#include <QString>
#include <functional>

#include "platform/rtl/StringList.h"

struct TLibPartServices {
    std::function<void()> ShowSlideSetup;
    std::function<void(TStringList &Files, const QString &StartFile)> SlideShow;
    std::function<void()> RunScreenSaver;
    std::function<void()> ShowPluginManage;
    std::function<void(const QString &JobFile)> ShowCreateSlideAvi;
    std::function<bool(int Mode)> ShowMoveFolder;
};

TLibPartServices &LibPartServices();
