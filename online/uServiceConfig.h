#pragma once
// Inside Ovix: whether an online service is configured, with the settings the
// program loaded from "Ovix.ini" [WebAlbum] (and the album service's base
// address as start-up or a login moved it) and the other files of the program
// folder. Every online command, page, store panel and menu item asks here
// before it makes a request.
#include "core/uServiceConfig.h"

bool OnlineServiceConfigured(TOnlineService Service);
// True when configured; otherwise shows ServiceNotConfiguredText in an
// information box and gives false.
bool RequireOnlineService(TOnlineService Service);
