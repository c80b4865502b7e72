#include "core/uZyConfigRecords.h"

TOvixConfig OvixConfig;
TActiveWallPaper ActiveWallPaper;
