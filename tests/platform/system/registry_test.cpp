/*
 * Checks the registry kept as a text file in the selected root: Windows size and case rules for
 * keys and values, enumeration order and end, deletion rules, every value type surviving the file
 * and a fresh reader, refusal to touch a corrupt file, and two processes writing at once. Each
 * test gets a fresh root from the fixture.
 */
#include "platform/system/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/system/machine_root.h"
#include "tests/platform/system/temp_root.h"

using rs::sys::RegKey;

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Registry : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so every test works in its own root.
    rs::test::TempRoot root;
};

}  // namespace

TEST_F(Registry, CreateSetQueryWithSizeRules) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    char cls[] = "longbyte";
    // The class string is stored with the key and comes back through RegEnumKeyEx below.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov\\ChkConSchedule", 0, cls,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // sizeof counts the terminating NUL, so the value holds 11 bytes.
    const char date[] = "12/14/2026";
    ASSERT_EQ(RegSetValueEx(key, "DateOfYear", 0, REG_SZ, reinterpret_cast<const BYTE*>(date), sizeof date),
              ERROR_SUCCESS);
    DWORD hour = 18;
    ASSERT_EQ(RegSetValueEx(key, "HourOfDay", 0, REG_DWORD, reinterpret_cast<BYTE*>(&hour), 4), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // Null data with a size asks only for type and size; the lowercase name still matches.
    EXPECT_EQ(RegQueryValueEx(key, "dateofyear", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof date);
    char small[4];
    size = sizeof small;
    // A 4-byte buffer is too small: the call fails with ERROR_MORE_DATA and sets size to the 11
    // bytes needed.
    EXPECT_EQ(RegQueryValueEx(key, "DateOfYear", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, sizeof date);
    char buf[32];
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "DateOfYear", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, date);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The handle is gone after the first close, so a second close is refused.
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));

    // Reopened in another case; the class and the second create's disposition.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\rovodizidov\\CHKCONSCHEDULE", 0, nullptr, 0, KEY_READ,
                             nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov", 0, KEY_READ, &parent), ERROR_SUCCESS);
    char sub[32], cls_out[32];
    DWORD sub_size = sizeof sub, cls_size = sizeof cls_out;
    // Enumeration gives the name in the case it was created with, not the later spelling.
    EXPECT_EQ(RegEnumKeyEx(parent, 0, sub, &sub_size, nullptr, cls_out, &cls_size, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(sub, "ChkConSchedule");
    EXPECT_STREQ(cls_out, "longbyte");
    RegCloseKey(parent);
    // A read-only handle may not write.
    EXPECT_EQ(RegSetValueEx(key, "HourOfDay", 0, REG_DWORD, reinterpret_cast<BYTE*>(&hour), 4),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    RegCloseKey(key);
    // Opening, unlike creating, never makes a missing key.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, EnumerationOrderAndEnd) {
    RegKey k;
    ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZEL\\GatewayServer"), ERROR_SUCCESS);
    // Created out of order; subkeys() gives them back in name order.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        RegKey sub;
        ASSERT_EQ(sub.create(k.get(), name), ERROR_SUCCESS);
    }
    // Values are added z before a, and index 0 below gives z, so values keep the order they were
    // set in.
    k.set_dword("z", 1);
    k.set_dword("a", 2);
    EXPECT_EQ(k.subkeys(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    char name[256];
    DWORD size = sizeof name;
    // Index 3 is one past the three subkeys.
    EXPECT_EQ(RegEnumKeyEx(k.get(), 3, name, &size, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    size = 3;
    // A size of 3 cannot hold Alpha and its NUL, so the call returns ERROR_MORE_DATA.
    EXPECT_EQ(RegEnumKeyEx(k.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_MORE_DATA));
    DWORD type = 0, data_size = 0;
    size = sizeof name;
    ASSERT_EQ(RegEnumValue(k.get(), 0, name, &size, nullptr, &type, nullptr, &data_size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "z");
    EXPECT_EQ(data_size, 4u);
    size = sizeof name;
    EXPECT_EQ(RegEnumValue(k.get(), 2, name, &size, nullptr, &type, nullptr, &data_size),
              static_cast<LONG>(ERROR_NO_MORE_ITEMS));
}

TEST_F(Registry, DeleteValueKeyAndTree) {
    RegKey k;
    ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C"), ERROR_SUCCESS);
    ASSERT_EQ(k.set_string("v", "x"), ERROR_SUCCESS);
    // Value names match in any case; once the value is gone, the second delete finds nothing.
    EXPECT_EQ(RegDeleteValue(k.get(), "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(k.get(), "V"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A key that still has subkeys cannot be deleted alone; only its leaf C can.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C"), ERROR_SUCCESS);
    // The open handle now names a deleted key.
    EXPECT_EQ(k.set_string("v", "x"), static_cast<LONG>(ERROR_KEY_DELETED));
    // RegDeleteTree removes A with the B left below it, in any case of the path.
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "software\\a"), ERROR_SUCCESS);
    // The root itself holds no values and cannot be emptied or deleted.
    DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, nullptr), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), static_cast<LONG>(ERROR_ACCESS_DENIED));
    RegKey gone;
    EXPECT_EQ(gone.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\A"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, EveryTypeSurvivesTheTextFile) {
    {
        RegKey k;
        ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, "SYSTEM\\Test"), ERROR_SUCCESS);
        k.set_string("Sz", "quote \" back\\slash\ttab");
        k.set_string("Path", "%SystemRoot%\\system32\\raidwatch.exe", REG_EXPAND_SZ);
        // Two NULs end the multi-string: one for "two" and one closing the list.
        const BYTE multi[] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0};
        RegSetValueEx(k.get(), "Multi", 0, REG_MULTI_SZ, multi, sizeof multi);
        const BYTE binary[] = {0x00, 0xff, 0x10};
        RegSetValueEx(k.get(), "Bin", 0, REG_BINARY, binary, sizeof binary);
        // Written to the file as lowercase hex, which the search below expects.
        k.set_dword("Dw", 0xC000008Cu);
        const BYTE unterminated[] = {'a', 'b'};
        // Two bytes with no NUL must come back as exactly those two bytes.
        RegSetValueEx(k.get(), "Raw", 0, REG_SZ, unterminated, 2);
        // The empty name is the key's default value; the 8 bytes include its NUL.
        RegSetValueEx(k.get(), "", 0, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8);
    }
    std::string text = file_text(rs::sys::registry_file());
    EXPECT_NE(text.find("[SYSTEM\\Test]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Dw\"=dword:c000008c"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Multi\"=multi_sz:\"one\",\"two\""), std::string::npos) << text;

    // Another process reads the same file from scratch.
    pid_t pid = fork();
    if (pid == 0) {
        RegKey k;
        // The child uses other cases for key and value names and reports through its exit code.
        bool ok = k.open(HKEY_LOCAL_MACHINE, "system\\test") == ERROR_SUCCESS &&
                  k.get_string("SZ") == std::optional<std::string>("quote \" back\\slash\ttab") &&
                  k.get_value("Path")->type == REG_EXPAND_SZ && k.get_dword("dw") == 0xC000008Cu &&
                  k.get_value("Multi")->data == std::vector<BYTE>({'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0}) &&
                  k.get_value("Bin")->data == std::vector<BYTE>({0x00, 0xff, 0x10}) &&
                  k.get_value("Raw")->data == std::vector<BYTE>({'a', 'b'}) && k.get_string("") == "default";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Registry, CorruptFileIsReportedAndNeverOverwritten) {
    RegKey k;
    ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\X"), ERROR_SUCCESS);
    { std::ofstream(rs::sys::registry_file(), std::ios::app) << "\"broken\n"; }
    std::string before = file_text(rs::sys::registry_file());
    // Even a key opened before the damage may not write, and the file's bytes stay as they were.
    EXPECT_EQ(k.set_dword("v", 1), static_cast<LONG>(ERROR_REGISTRY_CORRUPT));
    RegKey other;
    EXPECT_EQ(other.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\X"), static_cast<LONG>(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(file_text(rs::sys::registry_file()), before);
}

TEST_F(Registry, TwoProcessesWritingLoseNothing) {
    constexpr int kWrites = 60;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) {
            RegKey k;
            // Each child writes 60 names of its own, p0_ or p1_ followed by the index; exit code 2
            // means the create failed and 1 a write.
            if (k.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared") != ERROR_SUCCESS) _exit(2);
            for (int i = 0; i < kWrites; ++i) {
                if (k.set_dword("p" + std::to_string(c) + "_" + std::to_string(i), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                    _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegKey k;
    ASSERT_EQ(k.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared"), ERROR_SUCCESS);
    // 120 values mean neither child's writes displaced the other's.
    EXPECT_EQ(k.values().size(), 2u * kWrites);
    // The last value of the second child, index 59, holds 59.
    EXPECT_EQ(k.get_dword("p1_59"), 59u);
}
