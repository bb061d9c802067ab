// SPDX-License-Identifier: MIT
// The fixed places of the system's type database. Only the build sets them.
#ifndef NALOUT_PATHS_H
#define NALOUT_PATHS_H

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr char kDefaultDeclarationFile[] = NALOUT_DATA_DIR "/uttype.xml";
// Where packages install declaration files of their own, beside the default file.
constexpr char kDropInDirectory[] = NALOUT_DATA_DIR "/uttype.d";
// NALOUT_DATA_DIR, a string literal, comes from the build: the CMake option of the
// same name, by default "/usr/nalo/share/nalotalven", which is also where the data
// is installed. Nothing at run time changes it.

// The local administrator's declaration files, read last so that they override
// every package's. A fixed path, whatever NALOUT_DATA_DIR is.
constexpr char kLocalDirectory[] = "/etc/nalotalven/uttype.d";
// The platform's MIME database: shared-mime-info's package directories, in the
// order read.
constexpr const char* kMimePackageDirectories[] = {"/usr/share/mime/packages", "/usr/local/share/mime/packages"};
// The compiled database of the system's sources: regenerable data, rebuilt by the
// tool's compile command (the packages run it when the sources change). A fixed
// path, whatever NALOUT_DATA_DIR is.
constexpr char kSystemDatabase[] = "/var/cache/nalotalven/uttype.db";

// Every place of the system's sources, in the order read, whether it exists or not.
constexpr const char* kSystemSourcePlaces[] = {kMimePackageDirectories[0], kMimePackageDirectories[1],
                                               kDefaultDeclarationFile, kDropInDirectory, kLocalDirectory};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_PATHS_H
