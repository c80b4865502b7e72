#include "viewer/uViewHost.h"

#include "core/uZyImageProc.h"
#include "platform/graphics/Bitmap.h"

#include <QByteArray>
#include <QList>
#include <memory>

TViewHostCalls ViewHostCalls;

int32_t HostImageCommand(TGraphic *Graphic, const char *Command)
{
    const QList<QByteArray> Fields = QByteArray(Command ? Command : "").split(',');
    if (Fields.isEmpty() || Fields[0].trimmed().isEmpty())
        return -1;
    auto Field = [&](int Index, int Default) {
        bool Ok = false;
        const int Value = Index < Fields.size() ? Fields[Index].trimmed().toInt(&Ok) : 0;
        return Ok ? Value : Default;
    };
    try {
        switch (Field(0, 0)) {
        case 14: {
            auto *Bitmap = dynamic_cast<TBitmap *>(Graphic);
            // Without the component's wave operation nothing can run.
            if (!Bitmap || !ZyProcOperations().Wave)
                return 0;
            std::unique_ptr<TZyImageProc> Local;
            TZyImageProc *Proc = ImageProc;
            if (!Proc) {
                Local = std::make_unique<TZyImageProc>();
                Proc = Local.get();
            }
            Proc->Wave(*Bitmap, Field(1, 10), Field(2, 5), Field(3, 0), Field(4, 0) == 1);
            return -1;
        }
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}
