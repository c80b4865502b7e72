#include "processing/effects/ui/uEffFilterUI.h"

#include "core/ui/MyZyImage.h"

#include <QMessageBox>

void ShowEffectMessage(const QString &Text)
{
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
