/*
 * Checks that the host name and IPv4 address come from the root's registry, set through
 * set_machine_identity, and fall back to the real host name and no address.
 */
#include "platform/system/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/system/registry.h"
#include "tests/platform/system/temp_root.h"

TEST(MachineIdentity, DefaultsToTheRealHostAndAllAddresses) {
    rs::test::TempRoot root;
    char real[256] = {};
    // The buffer is zeroed and one byte is kept back, so the name stays terminated even if it is
    // cut.
    ASSERT_EQ(gethostname(real, sizeof real - 1), 0);
    EXPECT_EQ(rs::sys::machine_host_name(), real);
    // An empty result is the default, with no address chosen.
    EXPECT_FALSE(rs::sys::machine_address());
}

TEST(MachineIdentity, ReadFromTheRootsRegistry) {
    rs::test::TempRoot root;
    ASSERT_EQ(rs::sys::set_machine_identity("ALPHA", "127.0.2.30"), ERROR_SUCCESS);
    EXPECT_EQ(rs::sys::machine_host_name(), "ALPHA");
    ASSERT_TRUE(rs::sys::machine_address());
    EXPECT_EQ(rs::sys::format_ipv4(*rs::sys::machine_address()), "127.0.2.30");
    EXPECT_EQ(rs::sys::set_machine_identity("ALPHA", "not an address"), static_cast<LONG>(ERROR_INVALID_PARAMETER));

    // An address kept as Windows does, a multi-string, counts by its first entry.
    rs::sys::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, rs::sys::kTcpipParametersKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    const char addresses[] = "127.0.2.31\0" "127.0.2.32\0";  // and the array's own NUL
    ASSERT_EQ(RegSetValueEx(key.get(), "IPAddress", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(addresses),
                            sizeof addresses),
              ERROR_SUCCESS);
    EXPECT_EQ(rs::sys::format_ipv4(*rs::sys::machine_address()), "127.0.2.31");
    // Empty values are the defaults.
    ASSERT_EQ(rs::sys::set_machine_identity("", ""), ERROR_SUCCESS);
    // Empty strings clear the address again.
    EXPECT_FALSE(rs::sys::machine_address());
}
