// The program OvixQView: shows the picture, folder or archive named on the
// command line ("FILE [INDEX]", INDEX the picture inside an archive).
#include "core/uZyGlobal.h"
#include "quickview/uQViewServices.h"

OVIX_FILE_VERSION("1.0.0.1")

int main(int argc, char **argv) { return OvixQViewMain(argc, argv); }
