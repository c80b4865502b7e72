#include "browser/MainSeams.h"

TOvixLibCalls OvixLibCalls;
TOnlineCalls OnlineCalls;
TViewWindowCalls ViewWindowCalls;
int ExitMode = 0;
TAssociationCalls AssociationCalls;
