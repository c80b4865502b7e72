#include "viewer/uView.h"

#include "viewer/tools/uScreenCapture.h"
#include "viewer/uViewHost.h"

void TfmView::MenuCaptureScreenClick()
{
    if (Host)
        ToggleScreenCapture(*Host);
}
