#include "browser/MainSeams.h"

TOnlineCalls OnlineCalls;
