// zeb-host: takes images through the camera plug-in exactly as the imaging
// host does.  It loads the plug-in module at run time, finds its entry points
// by their exported names, and calls the object's operations in the host's
// order (host_run.cpp).  Each image is written as a FITS file.
#include <cstdio>

#include "tools/zeb-host/frame_names.h"
#include "tools/zeb-host/host_options.h"
#include "tools/zeb-host/host_run.h"

int main(int argc, char** argv)
{
    host::Options o;
    switch (host::parse(argc, argv, &o)) {
    case host::Parsed::help:
        std::printf("%s", host::help_text);
        return 0;
    case host::Parsed::wrong:
        return 2;
    default:
        break;
    }
    const int conversions = host::pattern_conversions(o.out);
    if (conversions < 0 || conversions > 1)
        return host::usage_error("--out may hold one %d and nothing else of printf's");
    return host::run(o);
}
