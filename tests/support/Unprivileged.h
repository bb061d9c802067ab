// SPDX-License-Identifier: MIT
// Root without the capabilities that pass over file permissions, for tests of
// what a permission refuses.
#ifndef NALOUT_UNPRIVILEGED_H
#define NALOUT_UNPRIVILEGED_H

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nalout_test {

// Gives up CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, for this process and every
// program it runs: root then meets each file's mode bits as its owner, so that a
// file of mode 0 cannot be read nor a directory of mode 0555 written in, and the
// descriptor of an unnamed file cannot be linked by it, while the tree the tests
// were built in stays reachable (a user such as nobody cannot reach a checkout
// in a directory of mode 0700). For a child process; false where it cannot be done.
inline bool dropPermissionOverrides() {
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            return false;
        }
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const __u32 kept = ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    data[0].effective &= kept;
    data[0].permitted &= kept;
    data[0].inheritable &= kept;
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace nalout_test

#endif
