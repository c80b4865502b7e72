// The program OvixQView: shows the picture, folder or archive named on the
// command line ("FILE [INDEX]", INDEX the picture inside an archive).
#include "core/uZyGlobal.h"
#include "quickview/uQViewServices.h"

OVIX_FILE_VERSION(OVIX_SUITE_VERSION)

int main(int argc, char **argv) { return OvixQViewMain(argc, argv); }
