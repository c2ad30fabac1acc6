// mkdist: lays out a distribution folder from a setup program, a product folder and the
// folder of the listed text files.
//   mkdist --setup SETUP_EXE --product DIR --texts DIR --out DIR [--store] [--password PW]
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkdist_layout.h"

namespace {

int Usage() {
    std::fputs("usage: mkdist --setup SETUP_EXE --product DIR --texts DIR --out DIR [--store] "
               "[--password PW]\n",
               stderr);
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    DistributionRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (option == "--setup")
            ok = value(request.SetupExe);
        else if (option == "--product")
            ok = value(request.ProductDir);
        else if (option == "--texts")
            ok = value(request.TextsDir);
        else if (option == "--out")
            ok = value(request.OutDir);
        else if (option == "--store")
            request.Store = true;
        else if (option == "--password")
            ok = request.HasPassword = value(request.Password);
        else
            ok = false;
        if (!ok) return Usage();
    }
    if (request.SetupExe.empty() || request.ProductDir.empty() || request.TextsDir.empty() ||
        request.OutDir.empty())
        return Usage();
    std::string error;
    if (!MakeDistribution(request, error)) {
        std::fprintf(stderr, "mkdist: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
