// SPDX-License-Identifier: MIT
// The fixed places of the system's type database. No setting changes them.
#ifndef NALOUT_PATHS_H
#define NALOUT_PATHS_H

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr char kDefaultDeclarationFile[] = "/usr/nalo/share/nalotalven/uttype.xml";
// Where packages install declaration files of their own, beside the default file.
constexpr char kDropInDirectory[] = "/usr/nalo/share/nalotalven/uttype.d";
// The platform's MIME database: shared-mime-info's package directories, in the
// order read.
constexpr const char* kMimePackageDirectories[] = {"/usr/share/mime/packages", "/usr/local/share/mime/packages"};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_PATHS_H
