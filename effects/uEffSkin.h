#pragma once
// The skin every dialog of the effects library takes when it is created: the
// skin file named in the host's "Ovix.ini" and the label colour that suits its
// panels. Kept in a namespace of its own beside the shared dialogs library's
// routines of the same names, whose colours differ.
#include "core/ui/uZySkin.h"
#include "platform/graphics/Graphics.h"

#include <QString>

class QWidget;

namespace OvixEff {

// The skin file the dialogs load (set by LoadSkinSetting, cleared at unload).
QString &SkinFile();
// Picks the skin file from [Browser] Skin2 of "Ovix.ini" in the host folder:
// "SkinQ/<name>.skn" when it exists, else "SkinQ/default.dskn".
void LoadSkinSetting();
// Dark labels (1052688) on a light panel (channel mean 128 or more), light
// labels (15790320) on a dark one; the panel colour is the centre pixel of the
// skin's "panel" element, 14670811 when it has none.
TColor GetSkinPanelColor(const TSkinData &SkinData);
// LoadSkinSetting, SkinData loads the file, every label takes the colour.
void ApplyEffSkin(QWidget *Form, TSkinData &SkinData);

} // namespace OvixEff
