#pragma once
// The size of the X display's screen, read before the application object is
// made (for work that starts while it is made); invalid when the programs do
// not run on an X display.
#include <QSize>

QSize DisplaySizeBeforeApplication();
