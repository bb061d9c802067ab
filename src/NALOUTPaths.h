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
// The local administrator's declaration files, read last so that they override
// every package's.
constexpr char kLocalDirectory[] = "/etc/nalotalven/uttype.d";

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_PATHS_H
