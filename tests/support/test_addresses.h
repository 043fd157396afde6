// The loopback addresses of the tests' machines and servers, all taken from one table.
// ctest runs each test in a network namespace of its own where the machine allows it
// (tests/support/test_launcher.cpp); where it does not, the tests of all suites on the machine
// share one network, each test on an address range of its own. Tests of one program may run at
// once either way, and two serving one address and port would get each other's servers: the
// table is checked when it is compiled, no two names alike, and no two rows sharing an address.
#pragma once

#include <string>
#include <string_view>

namespace rs::test {

// The environment variable that gives a test its address range (1 to kAddressRanges), the
// second number of its addresses; without it the range is 0, the test's own network's.
inline constexpr char kAddressRangeVariable[] = "RAIDSUITE_TEST_ADDRESS_RANGE";
inline constexpr int kAddressRanges = 254;

// 127.<range>.<net>.<host>
struct TestAddress {
  int net = 0;
  int host = 0;
  std::string text() const;
};

// 127.<range>.<net>.<first host> and the count - 1 addresses after it.
struct TestAddressBlock {
  int net = 0;
  int first_host = 0;
  int count = 0;
  TestAddress at(int index) const { return {net, first_host + index}; }
};

// The address of a row of the table; throws std::invalid_argument for a name it lacks.
TestAddress test_address(std::string_view name);
// The addresses of a row that names a block of them; throws as test_address does.
TestAddressBlock test_address_block(std::string_view name);

}  // namespace rs::test
