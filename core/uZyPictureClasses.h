#pragma once
// The picture classes every program that opens pictures registers at start:
// GIF, PNG and WBMP with the picture class, and the extra readers of the
// program's set (TRareReaderSet). Counted like the readers' registration: the
// first call registers, further calls only count, and the last matching
// UnregisterPictureClasses removes them again.
#include "readers/RareReaderSet.h"

void RegisterPictureClasses(TRareReaderSet Set = TRareReaderSet::Viewer);
void UnregisterPictureClasses();
