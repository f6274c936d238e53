/*
 * Strips two read-override capabilities from the calling thread's effective, permitted and
 * inheritable sets during the application's construction, and records whether that worked so that
 * tests can ask through restricted().
 */
#include "ReadRestrictedApplication.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Written once by restrictRead and stays false when capget or capset fails.
bool readRestricted = false;

bool dropReadOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Clears the capability's bit within its 32-bit word; both capabilities are below 32, so
        // both land in word 0.
        const __u32 kept = ~(1u << (capability % 32));
        __user_cap_data_struct &word = data[capability / 32];
        word.effective &= kept;
        word.permitted &= kept;
        word.inheritable &= kept;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ReadRestrictedApplication::ReadRestrictedApplication(int &argc, char **argv)
    : QApplication(restrictRead(argc), argv)
{
}

int &ReadRestrictedApplication::restrictRead(int &argc)
{
    readRestricted = dropReadOverride();
    return argc;
}

bool ReadRestrictedApplication::restricted()
{
    return readRestricted;
}
