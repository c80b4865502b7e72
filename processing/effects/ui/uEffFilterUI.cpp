#include "processing/effects/ui/uEffFilterUI.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"

#include <QMessageBox>

void ShowEffectMessage(const QString &Text)
{
    // A host without a user (tests) answers through the program's box hook.
    if (const TMessageBoxHook Hook = MessageBoxHook()) {
        Hook(QMessageBox::Information, Text, QMessageBox::Ok);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Ovix 消息"), Text, QMessageBox::Ok, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void RepaintZyImage(TZyImage &Image)
{
    Image.InvalidateCache();
    Image.repaint();
}
