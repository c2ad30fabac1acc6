// Laying out a distribution folder: the setup program with its time kept exactly, the payload
// archive setup.cx made from a product folder, and the listed text files stamped with the
// setup program's time. mkdist is a thin command line over this; the Wine tests build their
// distributions with the same code.
#pragma once

#include <string>

struct DistributionRequest {
    std::string SetupExe;   // the setup program to copy
    std::string ProductDir; // every regular file in it goes into setup.cx
    std::string TextsDir;   // holds the listed text files
    std::string OutDir;     // created when missing
    bool Store = false;     // store the entries instead of deflating them
    bool HasPassword = false;
    std::string Password; // with HasPassword; otherwise the build's ArchivePassword setting
};

// Writes the distribution. False with a reason in error when an input is missing or a file
// cannot be written. The same inputs always give the same bytes.
bool MakeDistribution(const DistributionRequest& request, std::string& error);

// The name under which a product file is stored in setup.cx (CORVEX32.EXE is delivered as
// CORVEX32.EX_, which the setup moves to its final name after the extraction).
std::string DeliveredName(const std::string& fileName);
