#include "viewer/uView.h"

#include "viewer/tools/uScreenCapture.h"

void TfmView::MenuCaptureScreenClick()
{
    ToggleScreenCapture();
}
